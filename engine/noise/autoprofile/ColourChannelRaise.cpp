#include "noise/autoprofile/ColourChannelRaise.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/stages/NoiseMaps.h"

ColourChannelRaise::Built ColourChannelRaise::Take(const NoiseProfile& profile) {
  Built built;
  for (int r = 0; r < kRecords; ++r) built.records[r] = profile.bandStats[r];
  return built;
}

float ColourChannelRaise::MixedLevel(const float weights[3], const ProfileEqualizer& eq, int j, int k) {
  const float levels[3] = {eq.points[0][j].BandLevel(k), eq.points[1][j].BandLevel(k), eq.points[2][j].BandLevel(k)};
  return MixNoiseLevels(weights, levels);
}

bool ColourChannelRaise::Apply(const FilterEngine& engine, const WeakTextureNoise& blocks, const Built& built) {
  if (engine.profile == nullptr) return false;
  NoiseProfile& target = *engine.profile;
  WeakTextureNoise::Estimate ratio[kRecords][kBands];
  blocks.RecordRatios(engine, ratio, 3);
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 1;
  bool raised = false;
  for (int r = 3; r < kRecords; ++r) {
    const int channel = r - 3;
    if (ColourSpaceChannelFlags[space][channel] != 0) continue;
    float factor[kBands], back[kBands], own[kBands];
    for (int k = 0; k < kBands; ++k) {
      factor[k] = back[k] = 1.0f;
      const WeakTextureNoise::Estimate& e = ratio[r][k];
      // The doubt the channel's own quiet end carries (1 where it spreads
      // no wider than noise, and where it was not measured).
      own[k] = WeakTextureNoise::WidthConfidence(e.width, k);
      const int t = BandStatistics::Threshold(k);
      const float then = built.records[r][t];
      if (!(e.bound > 0.0f) || !(then > 0.0f) || !std::isfinite(then)) continue;
      // Back to the level the area measured at most, at the brightness bin
      // where the curves now stand highest.
      back[k] = EqualizerNoiseLimit::kMaxRaise;
      for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
        const float now = target.bandStats[r][t] * MixedLevel(weights[k][channel], target.equalizer, j, k);
        if (now > 0.0f && std::isfinite(now)) back[k] = std::min(back[k], then / now);
      }
      const float trusted = blocks.BandConfidence(k) * own[k];
      factor[k] = std::min(e.bound * trusted, back[k]);
    }
    // The finest band decides whether the coarser ones may follow: it must
    // have been taken clearly below the area's level and still stand below
    // its own quiet spots. A coarser band whose own quiet end spreads no
    // wider than noise does follows anyway: the picture's coarser texture
    // has not reached the channel there (grey texture under noise).
    const bool coarse = factor[0] > 1.0f && back[0] > EqualizerNoiseLimit::kBlockMargin;
    for (int k = 0; k < kBands; ++k) {
      const bool noiseAlone = ratio[r][k].width > 0.0f && own[k] >= 1.0f;
      if (!(factor[k] > EqualizerNoiseLimit::kBlockMargin) || (k > 0 && !coarse && !noiseAlone)) continue;
      target.bandStats[r].ScaleBand(k, factor[k]);
      raised = true;
    }
  }
  return raised;
}
