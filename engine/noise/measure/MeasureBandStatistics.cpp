/*
 * Measures the noise of a plane in up to four bands, and finds quantiles by counting. The plane is
 * split into bands first; each band that is big enough then gets its levels and spreads from local
 * RMS maps, and after them its directional percentiles. Bands too small are filled from the band
 * before, so the bands must run in ascending order. The helpers share scratch planes and overwrite
 * them freely; the band slots alone must last through the whole measurement.
 */
#include "noise/measure/MeasureBandStatistics.h"

#include <algorithm>
#include <cmath>

#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdArray.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagBandStatistics = 0x42535441;
constexpr uint32_t kTagBandNoise = 0x424E4F49;
// Added to each measured value so that it stays above zero even for a flat band, which keeps
// divisions such as 1 / q finite.
constexpr float kMeasured = 1e-6f;
// The base band noise factor of the filter parameters: the measurement's
// limiting step matches the filter's at default settings.
constexpr float kBaseNoiseFactor = 1.6f;

struct Planes {
  float* bands;  // bandCount slots of the full plane's size
  float* xa;
  float* xb;
  float* blur;
  float* up;
  float* local;
  float* crop;
  float* t1;
  float* t2;
  float* L;
  float* Rd;
  float* Lm;
  float* Dsel;
  float* D;   // 8 planes
  float* En;  // 8 planes
  uint8_t* index;
  int64_t stride;  // floats between planes of D, En and bands
};

// Squares the samples, averages them along one axis and then the other, and takes the root. t1 and
// t2 are overwritten, so a caller must not keep anything in them.
void LocalRms(const float* src, float* dst, float* t1, float* t2, int64_t w, int64_t h, int64_t r) {
  LineMeanFilter horizontal, vertical;
  horizontal.Setup(w, h, 0.0f);
  vertical.Setup(w, h, 1.5707964f);
  SquareArray(src, t1, w * h);
  horizontal.Apply(t1, t2, r);
  vertical.Apply(t2, dst, r);
  SqrtAbsArray(dst, dst, w * h);
}

// 99th percentile of a map over a region, plus the measured mark.
float RegionQuantile(const float* map, int64_t rowLength, const LevelRegion& region, float* crop) {
  CropRect(map, rowLength, region, crop, 4);
  return FindQuantile(crop, region.columns * region.rows, 0.99f) + kMeasured;
}

// Entries k, 4 + k and the scale spreads of band k from its local RMS.
void MeasureLevel(const float* band, int64_t w, int64_t h, const LevelRegion& inner, int64_t k, Planes& p,
                  BandStatistics& s) {
  LocalRms(band, p.local, p.t1, p.t2, w, h, 1);
  CropRect(p.local, w, inner, p.crop, 4);
  int64_t cols = inner.columns;
  int64_t rows = inner.rows;
  const int64_t n = cols * rows;
  if (n <= 0) return;
  const float mean = MeanOfArray(p.crop, n);
  s[k] = mean + kMeasured;
  s[4 + k] = FindQuantile(p.crop, n, 0.99f) + kMeasured;
  // Spread of the local RMS about its mean at eight scales: how uneven the
  // noise is over larger and larger blocks.
  float* map = p.crop;
  // The halving swaps between crop and t1 and destroys the cropped map, so the mean and the
  // percentile are taken before it. A 28 x 28 region shrinks to 14, 7 and 3 a side and stops at 1,
  // which stores four spreads and leaves the others unmeasured.
  float* half = p.t1;
  for (int64_t i = 0; i < 8 && cols * rows > 3 && mean != 0.0f; ++i) {
    s[8 + 8 * k + i] = RmsAround(map, cols * rows, mean) / mean + kMeasured;
    DownsamplePlane2x2(map, half, cols, rows);
    cols /= 2;
    rows /= 2;
    std::swap(map, half);
  }
}

// For each direction, takes the band's difference from its line mean, limits it and smooths it
// along the line into D, with its local energy in En. The direction with the highest scaled energy
// at each sample is then subtracted from the band and the remainder measured at two radii.
// MeasureLevel must have run for this band, since s[4 + k] sets the limit: 0.01 there gives T =
// 0.8 * 0.01 = 0.008.
void MeasureDirections(const float* band, int64_t w, int64_t h, const LevelRegion& innerA,
                       const LevelRegion& innerB, int64_t k, int64_t d, Planes& p, BandStatistics& s) {
  const DirectionMode& dirs = DirectionSet[d];
  const int64_t n = w * h;
  const float T = 0.5f * kBaseNoiseFactor * s[4 + k];
  LineMeanFilter line[8];
  for (int64_t i = 0; i < dirs.count; ++i) line[i].Setup(w, h, dirs.angle[i]);
  for (int64_t i = 0; i < dirs.count; ++i) {
    float* Di = p.D + i * p.stride;
    float* Ei = p.En + i * p.stride;
    line[i].Apply(band, p.t1, dirs.lineRadius);
    SubtractArrays(band, p.t1, p.Rd, n);
    LimitByMagnitude(band, p.Rd, p.Lm, n, T);
    const int64_t second = dirs.secondPass[i];
    if (second < 0) {
      line[i].Apply(p.Lm, Di, dirs.lineRadius);
    } else {
      line[i].Apply(p.Lm, p.t1, dirs.lineRadius);
      line[second].Apply(p.t1, Di, dirs.secondPassRadius[second]);
    }
    SquareArray(Di, p.t1, n);
    line[dirs.partner[i]].Apply(p.t1, p.t2, 1);
    SqrtAbsArray(p.t2, Ei, n);
    const float q = RegionQuantile(Ei, w, innerB, p.crop);
    s[40 + 40 * d + 8 * k + i] = q;
    // Dividing by its own percentile puts the directions on one scale, so the maximum picks the
    // one that stands out from its usual level and not merely the strongest.
    ScaleArray(Ei, Ei, n, 1.0f / q);
  }
  ArgMaxAcrossPlanes(p.En, p.stride, dirs.count, p.t2, p.index, n);
  for (int64_t i = 0; i < n; ++i) p.Dsel[i] = p.D[p.index[i] * p.stride + i];
  float* res = p.L;
  SubtractArrays(band, p.Dsel, res, n);
  LocalRms(res, p.local, p.t1, p.t2, w, h, 1);
  s[72 + 40 * d + k] = RegionQuantile(p.local, w, innerA, p.crop);
  LocalRms(res, p.local, p.t1, p.t2, w, h, 4);
  s[76 + 40 * d + k] = RegionQuantile(p.local, w, innerA, p.crop);
}

// A band too small to measure takes band k - 1's values times f (scale
// spreads unscaled); entries that were not measured stay so.
void Extrapolate(BandStatistics& s, int64_t k, const bool modes[3]) {
  // Band k - 1 is read, so k must be at least 1. Bands 1 and 2 take half the level before them,
  // while band 3 continues the ratio of bands 2 and 1: if band 2 was itself filled as 0.01 from
  // 0.02, band 3 gets 0.005.
  const float f = k <= 2 ? 0.5f : s[k - 1] / s[k - 2];
  auto scaled = [&](int to, int from) { s[to] = s[from] == BandStatistics::kNotMeasured ? s[from] : f * s[from]; };
  scaled(static_cast<int>(k), static_cast<int>(k - 1));
  scaled(static_cast<int>(4 + k), static_cast<int>(3 + k));
  for (int i = 0; i < 8; ++i) s[8 + 8 * k + i] = s[8 + 8 * (k - 1) + i];
  for (int d = 1; d <= 2; ++d) {
    if (!modes[d]) continue;
    for (int i = 0; i < 8; ++i) {
      if (i < DirectionSet[d].count) scaled(40 + 40 * d + 8 * k + i, 40 + 40 * d + 8 * (k - 1) + i);
    }
    scaled(72 + 40 * d + k, 72 + 40 * d + k - 1);
    scaled(76 + 40 * d + k, 76 + 40 * d + k - 1);
  }
}

// Splits the plane into bandCount bands, each into its slot.
void Decompose(const float* plane, const PyramidGeometry& g, int64_t bandCount, Planes& p) {
  const float* x = plane;
  for (int64_t k = 0; k < bandCount; ++k) {
    // The input of a split must not be its output, so the two buffers take turns; the caller's
    // plane is only read.
    float* next = (x == p.xa) ? p.xb : p.xa;
    SplitBand(g, k, x, p.bands + k * p.stride, next, p.blur, p.up);
    x = next;
  }
}

bool LevelMeasurable(const PyramidGeometry& g, int64_t k) {
  return g.width[k] >= kMinPlaneSide && g.height[k] >= kMinPlaneSide;
}

}  // namespace

// Moves a threshold, starting at twice the RMS, and counts the values below it, turning round with
// half the step once it has passed the target. For 1, 2, 3, 4 and fraction 0.5 the target is 2 and
// the RMS 2.74: 5.48 and 4.11 both count 4, then 2.74 counts 2 and is returned. The answer is thus
// a threshold and need not be one of the values. Empty, all-zero or non-finite input gives 0.
float FindQuantile(const float* values, int64_t n, float fraction) {
  if (n <= 0) return 0.0f;
  const float r = RmsAround(values, n, 0.0f);
  // NaN or infinite values make the RMS non-finite and the search would
  // never meet its target: there is no answer to give.
  if (!std::isfinite(r) || r == 0.0f) return 0.0f;
  const int64_t target = static_cast<int64_t>(static_cast<float>(n) * fraction);
  float v = r;
  float step = r;
  int reversals = 0;
  for (;;) {
    // A probe beyond the float range can only count everything: keep the
    // last finite one.
    const float probe = v + step;
    if (!std::isfinite(probe)) break;
    v = probe;
    const int64_t c = CountBelow(values, n, v);
    if (c == target) break;
    if ((c > target && step > 0.0f) || (c < target && step < 0.0f)) {
      step = -step / 2.0f;
      // With equal values no threshold may hit the target exactly, so the search ends at the
      // eighth reversal, where the last step was RMS / 128.
      if (++reversals >= 8) break;
    }
  }
  return v;
}

void MeasureBandStatistics(const float* plane, int64_t width, int64_t height, BandStatistics& statistics,
                           int64_t bandCount, int64_t directionMode, GrowingMemoryStack* stack) {
  statistics.Reset();
  if (width < kMinPlaneSide || height < kMinPlaneSide) return;
  bandCount = std::clamp<int64_t>(bandCount, 0, 4);
  bool modes[3] = {false, false, false};
  if (directionMode == -1) {
    modes[0] = modes[1] = modes[2] = true;
  } else if (directionMode >= 0 && directionMode <= 2) {
    modes[directionMode] = true;
  }

  PyramidGeometry g;
  PyramidGeometry::Compute(g, width, height);
  InnerRegions innerA, innerB;
  ComputeInnerRegions(innerA, g, 3, 4);
  ComputeInnerRegions(innerB, g, 4, 4);
  int64_t measured = 0;
  while (measured < bandCount && LevelMeasurable(g, measured)) ++measured;

  const int64_t area = width * height;
  Planes p{};
  p.stride = FloatPlaneBytes(area) / 4;
  const int64_t plane4 = p.stride * 4;
  const bool directional = modes[1] || modes[2];
  ScratchFrame frame(stack);
  frame.Allocate(kTagBandStatistics, &p.bands, plane4 * measured, &p.xa, plane4, &p.xb, plane4, &p.blur, plane4,
                 &p.up, plane4, &p.local, plane4, &p.crop, plane4, &p.t1, plane4, &p.t2, plane4, &p.L, plane4,
                 &p.Rd, plane4, &p.Lm, plane4, &p.Dsel, plane4, &p.D, directional ? plane4 * 8 : 0, &p.En,
                 directional ? plane4 * 8 : 0, &p.index, directional ? area : 0, nullptr);
  Decompose(plane, g, measured, p);

  for (int64_t k = 0; k < bandCount; ++k) {
    if (k >= measured) {
      Extrapolate(statistics, k, modes);
      continue;
    }
    const float* band = p.bands + k * p.stride;
    const int64_t w = g.width[k];
    const int64_t h = g.height[k];
    MeasureLevel(band, w, h, innerA.level[k], k, p, statistics);
    for (int64_t d = 1; d <= 2; ++d) {
      if (modes[d]) MeasureDirections(band, w, h, innerA.level[k], innerB.level[k], k, d, p, statistics);
    }
  }
}

// Runs the level and spread part alone, on a memory stack of its own. Bands too small to measure
// keep their reset values here instead of being extrapolated.
void MeasureBandNoise(const float* plane, int64_t width, int64_t height, BandStatistics& statistics,
                      int64_t bandCount) {
  statistics.Reset();
  if (width < kMinPlaneSide || height < kMinPlaneSide) return;
  bandCount = std::clamp<int64_t>(bandCount, 0, 4);
  PyramidGeometry g;
  PyramidGeometry::Compute(g, width, height);
  InnerRegions inner;
  ComputeInnerRegions(inner, g, 3, 8);
  int64_t measured = 0;
  while (measured < bandCount && LevelMeasurable(g, measured)) ++measured;

  const int64_t area = width * height;
  GrowingMemoryStack stack;
  ScratchFrame frame(&stack);
  Planes p{};
  p.stride = FloatPlaneBytes(area) / 4;
  const int64_t plane4 = p.stride * 4;
  frame.Allocate(kTagBandNoise, &p.bands, plane4 * measured, &p.xa, plane4, &p.xb, plane4, &p.blur, plane4, &p.up,
                 plane4, &p.local, plane4, &p.crop, plane4, &p.t1, plane4, &p.t2, plane4, nullptr);
  Decompose(plane, g, measured, p);
  for (int64_t k = 0; k < measured; ++k) {
    MeasureLevel(p.bands + k * p.stride, g.width[k], g.height[k], inner.level[k], k, p, statistics);
  }
}
