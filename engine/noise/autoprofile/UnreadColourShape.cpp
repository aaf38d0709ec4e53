/*
 * Lowers the coarser band means of colour-difference records that have no reading of their own,
 * using the record's finest band and the picture's neighbour correlation as the measure.
 */
#include "noise/autoprofile/UnreadColourShape.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"

bool UnreadColourShape::Apply(const float (&neighbourCorrelation)[3], const bool (&read)[kRecords][kBands],
                              NoiseProfile& target) {
  if (!IsValidColourSpace(target.colourSpace)) return false;
  float neighbour = -1.0f;
  // Values of -1, 0.2 and 0.35 give 0.35; NaN fails the test and is ignored.
  for (float n : neighbourCorrelation)
    if (n > -1.0f && n <= 1.0f) neighbour = std::max(neighbour, n);
  bool lowered = false;
  for (int r = 3; r < kRecords; ++r) {
    if (ColourSpaceChannelFlags[target.colourSpace][r - 3] != 0) continue;
    BandStatistics& stats = target.bandStats[r];
    const float mean0 = stats[BandStatistics::Mean(0)];
    if (!(mean0 > 0.0f) || !std::isfinite(mean0)) continue;
    for (int k = 1; k < kBands; ++k) {
      if (read[r][k]) continue;
      const float mean = stats[BandStatistics::Mean(k)];
      // With a finest mean of 4 and a band ratio of 0.25 the limit is 2, so a mean of 5 is scaled
      // by 0.4.
      const float allowed = mean0 * WeakTextureNoise::BandRatio(neighbour, k) * kCoarseAllowance;
      if (!(allowed > 0.0f) || !(mean > allowed)) continue;
      stats.ScaleBand(k, allowed / mean);
      lowered = true;
    }
  }
  return lowered;
}
