/*
 * Judges a block by multiplying soft tests of its band statistics against a profile's, and moves
 * equalizer points to the medians of collected ratios. The block tests read directional entries of
 * bands 0 and 1, which MeasureBandStatistics fills only in direction mode 2 or -1. The point
 * fitting is separate: it first sets the bins with enough ratios, then carries their mean change
 * over to the others.
 */
#include "noise/measure/BlockNoiseLikeness.h"

#include "noise/autoprofile/FineTuneWorkArea.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMath.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/BlockDispersion.h"
#include "noise/profile/EqPoint.h"
#include "noise/profile/ProfileEqualizer.h"

namespace {

float S(float x, float c) { return SoftThreshold(x, c, -0.25f); }

}  // namespace

float BlockNoiseLikeness(const BandStatistics& blk, const BandStatistics& prof, const BlockDispersion& disp,
                         float lo, float hi) {
  float u = S(blk[4] / prof[4], lo) * S(blk[5] / prof[5], lo);
  // Taking band 1 over band 0 on each side cancels the overall strength: levels 0.02 and 0.01
  // match 0.04 and 0.02, as both give 0.5.
  u *= S(RatioMismatch(blk[5] / blk[4], prof[5] / prof[4]), disp[0] * hi);
  for (int d = 0; d < 8; ++d) {
    u *= S(RatioMismatch(blk[120 + d] / prof[120 + d], blk[152] / prof[152]), disp[1 + d] * hi);
    u *= S(RatioMismatch(blk[128 + d] / prof[128 + d], blk[153] / prof[153]), disp[9 + d] * hi);
  }
  for (int b = 0; b < 2; ++b) {
    for (int k = 1; k <= 7; ++k) {
      const float x = blk[8 + 8 * b + k];
      const float y = prof[8 + 8 * b + k];
      if (x < 0.0f || y < 0.0f) break;
      const float tolerance = disp[17 + 8 * b + k];
      if (tolerance == 0.0f) continue;
      u *= S(RatioMismatch(x, y), tolerance * hi);
    }
  }
  for (int b = 0; b < 2; ++b) u *= S(RatioMismatch(blk[b] / blk[4 + b], prof[b] / prof[4 + b]), disp[33 + b] * hi);
  return u;
}

float BlockWithinProfile(const BandStatistics& blk, const BandStatistics& prof) {
  if (blk[4] > prof[4] || blk[5] > prof[5]) return 0.0f;
  for (int d = 0; d < 8; ++d)
    if (blk[120 + d] > prof[120 + d] || blk[128 + d] > prof[128 + d]) return 0.0f;
  return 1.0f;
}

void FitBlockRatios(const FineTuneBinList* lists, EqPoint* points, int32_t mode) {
  const int64_t minimum = mode == 0 ? 4 : (mode == 1 ? 8 : 0);
  float median[ProfileEqualizer::PointCount];
  bool has[ProfileEqualizer::PointCount];
  for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
    has[j] = lists[j].count > 0 && lists[j].count >= minimum;
    median[j] = has[j] ? FindQuantile(lists[j].values, lists[j].count, 0.5f) : 0.0f;
  }
  double sum = 0.0;
  int64_t n = 0;
  for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
    if (!has[j]) continue;
    EqPoint& p = points[j];
    // A measured point of scale 0 says nothing about the change.
    if (p.measureCount > 0 && p.scale != 0.0f) {
      // The old scale must be read before it is overwritten below. Going from 2.0 to a median of
      // 3.0 adds 1.5 to the sum.
      sum += double(median[j]) / double(p.scale);
      ++n;
    }
    p.scale = median[j];
    for (float& f : p.bandFactor) f = 1.0f;
    p.measureCount = 1;
    p.autoFilled = 0;
    p.clipped = 0;
    p.suspect = median[j] > 3.0f ? 1 : 0;
  }
  if (n == 0) return;
  const float factor = static_cast<float>(sum / static_cast<double>(n));
  for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
    EqPoint& p = points[j];
    // Points rescaled here end with measureCount 0 and autoFilled 1, so a later call rescales them
    // again but leaves them out of the mean change.
    if (has[j] || (p.measureCount <= 0 && p.autoFilled != 1)) continue;
    p.scale = p.scale * factor;
    for (float& f : p.bandFactor) f = 1.0f;
    p.measureCount = 0;
    p.autoFilled = 1;
    p.suspect = p.scale > 3.0f ? 1 : 0;
  }
}
