/*
 * Keeps the equalizer's points, which lie 32 brightness levels apart from 0 to 256.
 * StoreMeasurement finds one point per channel with BrightnessBin and lets EqPoint::Merge decide
 * what becomes of the old value. AutoComplete then derives the remaining points from those that
 * are Good, and EqualizerBandLevel reads the result back for any brightness. SaveUndo has to run
 * before a change for Undo to bring the earlier points back.
 */
#include "noise/profile/EqualizerOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "noise/measure/ProfileMath.h"
#include "noise/profile/EqMergeMode.h"
#include "noise/profile/EqPoint.h"
#include "noise/profile/ProfileEqualizer.h"

int64_t BrightnessBin(float level) {
  // Adding half a spacing rounds to the nearest point: level 47 gives 63 / 32, bin 1, while 48
  // gives 64 / 32, bin 2.
  const float v = (level + 16.0f) * 0.03125f;
  if (!(v > 0.0f)) return 0;  // also NaN
  // Tested before the cast, because converting a float too large for the integer type is
  // undefined.
  if (v >= 8.0f) return 8;
  const int64_t bin = static_cast<int64_t>(v);
  return bin <= 0 ? 0 : bin;
}

float EqualizerBandLevel(const ProfileEqualizer& eq, int c, int b, float level) {
  const float position = std::clamp(level, 0.0f, 256.0f) * 0.03125f;
  // Capped at 7 so that e + 1 is still a point: level 256 gives e = 7 and t = 1, the last point
  // itself. Level 80 gives position 2.5, halfway between points 2 and 3.
  const int e = std::min(static_cast<int>(position), 7);
  const float t = position - static_cast<float>(e);
  const float lower = eq.points[c][e].BandLevel(b);
  const float upper = eq.points[c][e + 1].BandLevel(b);
  return lower + t * (upper - lower);
}

int64_t FineTuneScaleCount(int64_t width, int64_t height) {
  int64_t count = 0;
  // Counts the sizes 16, 32, 64 and 128 that fit both dimensions: 100 x 50 gives 2, and anything
  // under 16 gives 0.
  for (int64_t size = 16; size <= 128 && width >= size && height >= size; size *= 2) ++count;
  return count;
}

void EqPoint::Init(float newScale) {
  scale = newScale;
  for (float& f : bandFactor) f = 1.0f;
  measureCount = 0;
  autoFilled = 1;
  suspect = newScale > 3.0f ? 1 : 0;
}

float EqPoint::Merge(const float factors[BandCount], uint8_t newClipped, int32_t mode, float newScale) {
  if (mode < KeepHigher || mode > Replace) return newScale;
  // Looser than Good(): a suspect measurement still counts as trusted here and is compared or
  // averaged.
  const bool trusted = measureCount != 0 && autoFilled == 0 && clipped == 0;
  // An untrusted point takes whatever comes, even a clipped measurement. A trusted one accepts a
  // clipped measurement only in Replace mode.
  bool set = mode == Replace || !trusted;
  if (!set) {
    if (mode == KeepHigher) {
      set = newScale > scale && newClipped == 0;
    } else if (mode == KeepLower) {
      set = newScale < scale && newClipped == 0;
    } else if (newClipped == 0) {  // Average
      // Old and new weigh the same whatever measureCount says, so later measurements count more:
      // 1, 2 and 4 give 1.5 and then 2.75, not their mean.
      scale = (scale + newScale) * 0.5f;
      for (int i = 0; i < BandCount; ++i) bandFactor[i] = (bandFactor[i] + factors[i]) * 0.5f;
      ++measureCount;
      autoFilled = 0;
      suspect = scale > 3.0f ? 1 : 0;
    }
  }
  if (set) {
    scale = newScale;
    std::memcpy(bandFactor, factors, sizeof bandFactor);
    measureCount = 1;
    autoFilled = 0;
    clipped = newClipped;
    suspect = newScale > 3.0f ? 1 : 0;
  }
  return newScale;
}

namespace {

void FillPoint(EqPoint& point, double value, uint8_t force) {
  // Without force, points filled earlier keep their values, but clipped or suspect measurements
  // are still replaced.
  if (force == 0 && point.autoFilled == 1) return;
  const float v = static_cast<float>(value);
  // A fitted curve can dip below zero between its points; such a value, or NaN, becomes 0.
  point.scale = v > 0.0f ? v : 0.0f;
  for (float& f : point.bandFactor) f = 1.0f;
  point.measureCount = 0;
  point.autoFilled = 1;
  point.suspect = point.scale > 3.0f ? 1 : 0;
}

}  // namespace

void AutoCompleteChannel(EqPoint* points, uint8_t force) {
  float xs[ProfileEqualizer::PointCount];
  float ys[ProfileEqualizer::PointCount];
  int64_t n = 0;
  for (int64_t b = 0; b < ProfileEqualizer::PointCount; ++b) {
    if (!points[b].Good()) continue;
    xs[n] = static_cast<float>(b);
    ys[n] = points[b].scale;
    ++n;
  }
  // With no good point there is nothing to derive from, so the channel stays as it is, even with
  // force.
  if (n == 0) return;
  const int64_t first = static_cast<int64_t>(xs[0]);
  const int64_t last = static_cast<int64_t>(xs[n - 1]);
  double curve[3] = {ys[0], 0.0, 0.0};
  // One good point gives a constant, two a line, three or more a parabola.
  const int64_t m = n == 1 ? 1 : (n == 2 ? 2 : 3);
  if (n >= 2) FitPolynomial(xs, ys, n, curve, m);
  double below = ys[0];
  double above = ys[0];
  // Outside the measured range the curve could run away, so each end gets a single level fitted to
  // its two nearest good points. With good points 2, 4 and 5, points 0 and 1 use 2 and 4, points 6
  // to 8 use 4 and 5, and only point 3 follows the parabola.
  if (n >= 2) {
    FitPolynomial(xs, ys, 2, &below, 1);
    FitPolynomial(xs + n - 2, ys + n - 2, 2, &above, 1);
  }
  for (int64_t b = 0; b < ProfileEqualizer::PointCount; ++b) {
    EqPoint& point = points[b];
    if (point.Good()) continue;
    double value;
    if (n == 1)
      value = ys[0];
    else if (b < first)
      value = below;
    else if (b > last)
      value = above;
    else
      value = EvalPolynomial(curve, m, static_cast<double>(b));
    FillPoint(point, value, force);
  }
}

void ProfileEqualizer::SaveUndo() {
  // There is one snapshot, so a second call replaces the first.
  std::memcpy(undoPoints, points, sizeof points);
  undoAvailable = 1;
}

void ProfileEqualizer::Undo() {
  // Copies without looking at undoAvailable, so SaveUndo must have run before.
  std::memcpy(points, undoPoints, sizeof points);
  undoAvailable = 0;
}

void ProfileEqualizer::AutoComplete(uint8_t force) {
  for (auto& channel : points) AutoCompleteChannel(channel, force);
}

float ProfileEqualizer::FineTuningScore() const {
  float sum = 0.0f;
  for (const auto& channel : points) {
    for (const EqPoint& p : channel) {
      // Flags are tested first, so a clipped or suspect measurement costs as much as a good one
      // earns. Over three channels of nine points, all measured cleanly gives about 1 and all
      // filled in about a third.
      if (p.clipped != 0 || p.suspect != 0)
        sum -= 0.037037037f;
      else if (p.scale == 0.0f)
        sum -= 0.012345679f;
      else if (p.measureCount != 0)
        sum += 0.037037037f;
      else if (p.autoFilled != 0)
        sum += 0.012345679f;
    }
  }
  return sum > 0.0f ? sum : 0.0f;
}

void ProfileEqualizer::StoreMeasurement(const float factorsR[4], const float factorsG[4], const float factorsB[4],
                                        float scaleR, float scaleG, float scaleB, float meanR, float meanG,
                                        float meanB, uint8_t clippedR, uint8_t clippedG, uint8_t clippedB) {
  // Each channel uses its own mean, so one measurement may land in different bins: means of 100
  // and 20 go to points 3 and 1.
  points[0][BrightnessBin(meanR)].Merge(factorsR, clippedR, mergeMode, scaleR);
  points[1][BrightnessBin(meanG)].Merge(factorsG, clippedG, mergeMode, scaleG);
  points[2][BrightnessBin(meanB)].Merge(factorsB, clippedB, mergeMode, scaleB);
}
