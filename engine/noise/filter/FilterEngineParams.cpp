// Turning the user's preset and the profile into the working data the filter
// stages read: per-channel parameters and the noise curves.

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/preset/FilterPreset.h"

void FilterEngine::ComputeFilterParams(float residualNoiseCap) {
  const int32_t space = IsValidColourSpace(profile->colourSpace) ? profile->colourSpace : 1;
  for (int c = 0; c < 3; ++c) {
    FilterParams& p = params[c];
    p = *baseParams;
    for (int i = 0; i < 4; ++i) {
      p.noiseLevel[i] = preset->bandNoiseLevel[i] * preset->channelNoiseLevel[c] * baseParams->noiseLevel[i];
      p.reduction[i] = preset->channelReduction[c] * preset->bandReduction[i] * baseParams->reduction[i];
      p.sharpening[i] = static_cast<float>(static_cast<int8_t>(preset->channelSharpen[c])) *
                        preset->bandSharpening[i] * baseParams->sharpening[i];
    }
    p.sharpenUnlimited = preset->sharpenUnlimited;
    p.softDetailGate = preset->smoothEdges;
    p.wideEnergyGate = preset->wideEnergyGate;
    p.carryDirections = preset->highResolution;
    p.bandCount = preset->veryLowFreq == 1 ? 4 : 3;
    // Luminance-like channels always get the full eight-direction analysis;
    // colour-difference channels four directions with "High quality" on and
    // none with it off.
    p.directionMode = ColourSpaceChannelFlags[space][c] ? 2 : 1 - static_cast<int64_t>(preset->reducedQuality);
    p.directionMode = std::clamp<int64_t>(p.directionMode, 0, 2);
    p.residualNoiseCap = residualNoiseCap;
  }
}

void FilterEngine::BuildNoiseCurves(float factor0, float factor1, float factor2) {
  const float factors[3] = {factor0, factor1, factor2};
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 4; ++b) {
      for (int l = 0; l <= 256; ++l) {
        const float value = EqualizerBandLevel(profile->equalizer, c, b, static_cast<float>(l)) * factors[c];
        noiseCurves[c][b][l] = value * value;
      }
    }
  }
}
