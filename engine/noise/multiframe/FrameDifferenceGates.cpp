/*
 * Turns the difference between the reference and an aligned frame into a weight per pixel, near 1
 * where it looks like noise and near 0 where the content differs. The detailed gate splits the
 * difference into three bands and a low-pass plane, gates each against measured noise statistics,
 * and multiplies the results from coarse to fine. The coarse gate looks at the third reduced level
 * alone. When the tile is too small or a needed statistic is unmeasured, the gates come out as 0,
 * which leaves the aligned frame out.
 */
#include "noise/multiframe/FrameDifferenceGates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/simd/SimdArray.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/FilterBand.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagBandGate = 0x4D464247;
constexpr uint32_t kTagDifferenceGate = 0x4D464447;
constexpr uint32_t kTagCoarseGate = 0x4D464347;

// The base band noise factor of the filter parameters, for every band.
constexpr float kBaseFactor = 1.6f;

// The comparison already rejects NaN, zero and negative entries; the second test rejects infinity.
// Entries are used as divisors and thresholds, so neither may pass.
bool Measured(float entry) { return entry > 0.0f && std::isfinite(entry); }

void Zero(float* p, int64_t n) { std::memset(p, 0, static_cast<size_t>(std::max<int64_t>(n, 0)) * sizeof(float)); }

}  // namespace

// Gates one band in two stages: by its local RMS without direction, then, if the mode has
// directions, by the strongest response along lines. The second stage multiplies the first and can
// therefore only lower it.
void FrameDifferenceBandGate(const float* band, float* gate, const float* noise, int64_t width, int64_t height,
                             float value, int64_t k, const BandStatistics& S, int64_t directionMode,
                             GrowingMemoryStack* stack) {
  const int64_t n = width * height;
  if (n <= 0) return;
  if (k < 0 || k > 3 || !Measured(S[4 + k])) {
    Zero(gate, n);
    return;
  }
  // The factor 1.4142 is the square root of 2, by which noise grows in the difference of two
  // equally noisy frames. A value of 1 gives 1.4142 * 1.6 + 0.0001, about 2.263; the small term
  // keeps T above zero when value is 0.
  const float T = 1.4142f * kBaseFactor * value + 0.0001f;
  int64_t mode = (directionMode >= 1 && directionMode <= 2) ? directionMode : 0;
  if (mode > 0) {
    for (int64_t i = 0; i < DirectionSet[mode].count; ++i) {
      // One unmeasured direction drops the whole mode to 0. Entries lie in blocks of 40 per mode
      // and 8 per band: mode 1, band 2, direction 3 is entry 40 + 40 + 16 + 3 = 99.
      if (!Measured(S[40 + 40 * mode + 8 * k + i])) mode = 0;
    }
  }
  const DirectionMode& dirs = DirectionSet[mode];
  const int64_t count = dirs.count;
  // Distance between direction planes in floats, taken from the allocated plane size rather than
  // n, so each plane starts where the allocation expects it.
  const int64_t stride = FloatPlaneBytes(n) / 4;
  const int64_t planeBytes = stride * 4;

  ScratchFrame frame(stack);
  float *Z, *E, *t1, *t2, *L, *D, *En, *M;
  uint8_t* I;
  frame.Allocate(kTagBandGate, &Z, planeBytes, &E, planeBytes, &t1, planeBytes, &t2, planeBytes, &L,
                 count > 0 ? planeBytes : 0, &D, planeBytes * count, &En, planeBytes * count, &M,
                 count > 0 ? planeBytes : 0, &I, count > 0 ? n : 0, nullptr);

  // Z: the band in noise units; E: its 3 x 3 RMS.
  LineMeanFilter horizontal, vertical;
  horizontal.Setup(width, height, 0.0f);
  vertical.Setup(width, height, 1.5707964f);
  // The offset keeps a noise entry of 0 from causing a division by zero.
  DivideByOffsetArray(band, noise, Z, n, 0.0001f);
  SquareArray(Z, t1, n);
  horizontal.Apply(t1, t2, 1);
  vertical.Apply(t2, E, 1);
  SqrtAbsArray(E, E, n);
  NoiseGate(E, gate, n, S[4 + k] * T);

  if (count > 0) {
    // One set of filters per thread, mode, band and direction, so threads need no lock and bands
    // of different sizes do not displace each other's setup.
    thread_local LineMeanFilter lineCache[3][4][8];
    LineMeanFilter* line = lineCache[mode][k];
    // All directions are set up before any is applied, because a direction may use the filter of a
    // later one as its second pass or partner.
    for (int64_t i = 0; i < count; ++i) line[i].Setup(width, height, dirs.angle[i]);
    LimitByMagnitude(Z, E, L, n, 2.0f * S[4 + k] * T);
    for (int64_t i = 0; i < count; ++i) {
      float* Di = D + i * stride;
      const int64_t second = dirs.secondPass[i];
      if (second < 0) {
        line[i].Apply(L, Di, dirs.lineRadius);
      } else {
        line[i].Apply(L, t1, dirs.lineRadius);
        line[second].Apply(t1, Di, dirs.secondPassRadius[second]);
      }
      SquareArray(Di, t1, n);
      line[dirs.partner[i]].Apply(t1, t2, 1);
      // Dividing by the measured level of each direction brings them to a common scale, so the
      // maximum across them is meaningful and one threshold serves all.
      ScaledSqrtAbsArray(t2, En + i * stride, n, 1.0f / S[40 + 40 * mode + 8 * k + i]);
    }
    ArgMaxAcrossPlanes(En, stride, count, M, I, n);
    NoiseGate(M, t1, n, 1.3f * T);
    MultiplyArrays(gate, t1, gate, n);
  }
}

// Each level's gate is multiplied with the upsampled product of all coarser ones, so a difference
// found at a coarse level suppresses every pixel beneath it.
void ComputeFrameDifferenceGate(const float* D, const float* noiseMaps, float* weight, int64_t w, int64_t h,
                                float value, const BandStatistics& statistics, int64_t directionMode,
                                GrowingMemoryStack* stack) {
  const int64_t area = w * h;
  if (area <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  if (UsableBandCount(g, 3) < 3 || g.width[3] < 1 || g.height[3] < 1) {
    Zero(weight, area);
    return;
  }
  const int64_t plane = FloatPlaneBytes(area);
  ScratchFrame frame(stack);
  float *pyramid, *xa, *xb, *blur, *up, *gate;
  frame.Allocate(kTagDifferenceGate, &pyramid, FloatPlaneBytes(g.PackedFloats()), &xa, plane, &xb, plane, &blur, plane,
                 &up, plane, &gate, plane, nullptr);

  // Bands 0..2 as the channel band filter splits them, and the level-3
  // low-pass plane.
  const float* x = D;
  for (int64_t k = 0; k < 3; ++k) {
    // The low-pass output alternates between xa and xb, so D is never written. The three rounds
    // use xa, xb, xa.
    float* next = (x == xa) ? xb : xa;
    SplitBand(g, k, x, pyramid + g.offset[k], next, blur, up);
    x = next;
  }
  // After three rounds x points to xa, not to the caller's D, so casting away const and later
  // writing to it is allowed.
  float* x3 = const_cast<float*>(x);

  // The low-pass gate, carried to level 2.
  FrameDifferenceBandGate(x3, gate, noiseMaps + g.offset[3], g.width[3], g.height[3], 1.3f * value, 3, statistics, 0,
                          stack);
  UpsamplePlane2x(gate, blur, g.width[3], g.height[3], g.oddWidth[2], g.oddHeight[2]);
  float* carried = blur;  // level-2 size
  for (int64_t n = 2; n >= 0; --n) {
    FrameDifferenceBandGate(pyramid + g.offset[n], gate, noiseMaps + g.offset[n], g.width[n], g.height[n], value, n,
                            statistics, directionMode, stack);
    if (n > 0) {
      MultiplyArrays(carried, gate, up, g.area[n]);
      // The upsampled product alternates between blur and x3. Level 2 reads blur and writes x3,
      // level 1 reads x3 and writes blur, and level 0 reads blur. The low-pass plane in x3 is free
      // by then, as its gate is already computed.
      float* target = (carried == blur) ? x3 : blur;
      UpsamplePlane2x(up, target, g.width[n], g.height[n], g.oddWidth[n - 1], g.oddHeight[n - 1]);
      carried = target;
    } else {
      MultiplyArrays(carried, gate, weight, area);
    }
  }
}

// Fine differences are averaged away by three halvings, 112 to 56, 28 and 14 pixels a side, before
// the gate is taken. No noise map is used, only one measured level.
void ComputeCoarseDifferenceGate(const float* D, float* weight, int64_t w, int64_t h, const BandStatistics& statistics,
                                 float value, GrowingMemoryStack* stack) {
  const int64_t area = w * h;
  if (area <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  if (g.width[3] < 1 || g.height[3] < 1 || !Measured(statistics[7])) {
    Zero(weight, area);
    return;
  }
  const int64_t plane = FloatPlaneBytes(area);
  ScratchFrame frame(stack);
  float *a, *b;
  frame.Allocate(kTagCoarseGate, &a, plane, &b, plane, nullptr);
  DownsamplePlane2x2(D, a, g.width[0], g.height[0]);
  DownsamplePlane2x2(a, b, g.width[1], g.height[1]);
  DownsamplePlane2x2(b, a, g.width[2], g.height[2]);
  // The scale is four times the 1.4142 * 1.6 of the band gate, so a value of 1 gives about 9.051.
  const float T = value * 9.0508795f + 0.0001f;
  // The sign is dropped because a brighter and a darker frame must be rejected alike.
  AbsArray(a, b, g.area[3]);
  NoiseGate(b, a, g.area[3], statistics[7] * T);
  // The odd flags of the next finer level restore its exact size, so the last step fills all w * h
  // weights.
  UpsamplePlane2x(a, b, g.width[3], g.height[3], g.oddWidth[2], g.oddHeight[2]);
  UpsamplePlane2x(b, a, g.width[2], g.height[2], g.oddWidth[1], g.oddHeight[1]);
  UpsamplePlane2x(a, weight, g.width[1], g.height[1], g.oddWidth[0], g.oddHeight[0]);
}
