/*
 * Caps how far each band's peak may stand above its mean in the working records, which start at
 * index 3. Apply takes the noise's own peak ratio from the block measurements, multiplies it by a
 * room chosen from compression or neighbour correlation, and scales down the bands that exceed it.
 * RaiseExcess makes a similar comparison for one band but only returns the factor.
 */
#include "noise/autoprofile/PeakShapeLimit.h"

#include <algorithm>

#include "core/image/ColourSpace.h"
#include "noise/profile/BandStatistics.h"

float PeakShapeLimit::Tolerance(float neighbour) {
  // An unmeasured correlation of -1 clamps to 0 and gives 1.1; 0.15 gives 1.175, and 0.3 or more
  // gives 1.25.
  const float mixed = std::clamp(neighbour / kMixedCorrelation, 0.0f, 1.0f);
  return kWhitePeakTolerance + (kPeakTolerance - kWhitePeakTolerance) * mixed;
}

float PeakShapeLimit::RaiseExcess(const BandStatistics& stats, int k, float noisePeak) {
  const float mean = stats[BandStatistics::Mean(k)], peak = stats[BandStatistics::Threshold(k)];
  // Written as negated comparisons so that NaN counts as not measured too.
  if (!(noisePeak > 0.0f) || !(mean > 0.0f) || !(peak > 0.0f)) return 1.0f;
  return std::max(1.0f, peak / (mean * noisePeak * kRaisePeakRoom));
}

bool PeakShapeLimit::Apply(const WeakTextureNoise& blocks, const bool (&skip)[kRecords], bool compressed,
                           NoiseProfile& target) {
  constexpr int kBands = WeakTextureNoise::kBands;
  // The fallback keeps the flag table's index in range.
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 1;
  float noise[kBands];
  for (int k = 0; k < kBands; ++k) noise[k] = blocks.WidestPeakRatio(k);
  float correlation = -1.0f;
  for (float n : blocks.neighbourCorrelation) correlation = std::max(correlation, n);
  const float finer = compressed ? kCompressedPeakTolerance : Tolerance(correlation);
  const float coarsest = compressed ? kCompressedPeakTolerance : kPeakTolerance;
  bool lowered = false;
  for (int r = 3; r < kRecords; ++r) {
    if (skip[r] || (ColourSpaceChannelFlags[space][r - 3] == 0 && compressed)) continue;
    BandStatistics& stats = target.bandStats[r];
    for (int k = 0; k < kBands; ++k) {
      const float mean = stats[BandStatistics::Mean(k)], peak = stats[BandStatistics::Threshold(k)];
      if (!(noise[k] > 0.0f) || !(mean > 0.0f) || !(peak > 0.0f)) continue;
      // With mean 2, ratio 1.5 and room 1.1 the limit is 3.3, so a peak of 4 is scaled by 0.825.
      const float allowed = mean * noise[k] * (k < kBands - 1 ? finer : coarsest);
      if (!(peak > allowed)) continue;
      stats.ScalePeaks(k, allowed / peak);
      lowered = true;
    }
  }
  return lowered;
}
