/*
 * Walks each qualifying record from its finest band to its coarsest, carrying the smallest
 * quiet-spot factor forward and scaling the profile in place; the first band that fails a
 * condition ends that record, while bands already raised stay raised.
 */
#include "noise/autoprofile/LuminanceShareRaise.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/profile/BandStatistics.h"

bool LuminanceShareRaise::Apply(const WeakTextureNoise& blocks,
                                const WeakTextureNoise::Estimate (&ratio)[kRecords][kBands],
                                const bool (&shareLowered)[kRecords], const ColourChannelRaise::Built& built,
                                NoiseProfile& target) {
  // The flag table is indexed by this value, so an invalid colour space is read as space 1.
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 1;
  float noisePeak[kBands];
  for (int k = 0; k < kBands; ++k) noisePeak[k] = blocks.WidestPeakRatio(k);
  bool raised = false;
  for (int r = 3; r < kRecords; ++r) {
    if (!shareLowered[r] || ColourSpaceChannelFlags[space][r - 3] == 0) continue;
    BandStatistics& stats = target.bandStats[r];
    float factor = -1.0f;
    for (int k = 0; k < kBands; ++k) {
      const float mean = stats[BandStatistics::Mean(k)], peak = stats[BandStatistics::Threshold(k)];
      const float area = built.records[r][BandStatistics::Threshold(k)];
      if (!(mean > 0.0f) || !(peak > 0.0f) || !std::isfinite(peak) || !(noisePeak[k] > 0.0f)) break;
      // A band without quiet spots of its own follows the finer ones.
      if (ratio[r][k].bound >= 0.0f) {
        // The present threshold cancels out: with bound 3, confidence 1, mean 1, noise peak 2 and
        // threshold 4 the factor is 1.5, which brings the threshold to 6, noise's peak over three
        // times the mean.
        const float quiet = ratio[r][k].bound * blocks.BandConfidence(k) * mean * noisePeak[k] / peak;
        factor = factor < 0.0f ? quiet : std::min(factor, quiet);
      }
      // Still negative only while no band has given a bound.
      if (factor < 0.0f) break;
      const float f = std::min(factor, area / peak);
      if (!(f > EqualizerNoiseLimit::kBlockMargin)) break;
      stats.ScaleBand(k, f);
      raised = true;
    }
  }
  return raised;
}
