/*
 * Turns the difference of two frames into a weight plane on the GPU. The full gate splits D into
 * three bands and a low-pass plane, compares the local energy of each with its noise threshold,
 * and multiplies the four gates while doubling from the coarsest level up to full size. The coarse
 * gate skips the split: it halves D three times, gates the absolute value once and doubles the
 * result back. Planes that are too small and thresholds that were not measured give weight 0.
 */
#include "noise/multiframe/FrameDifferenceGatesGPU.h"

#include <algorithm>
#include <cmath>

#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/steps/GPUStepTarget.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/GPUNoiseGate.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagBandGateGPU = 0x4D474247;
constexpr uint32_t kTagDifferenceGateGPU = 0x4D474447;
constexpr uint32_t kTagCoarseGateGPU = 0x4D474347;

// The base band noise factor of the filter parameters, for every band.
constexpr float kBaseFactor = 1.6f;

// NaN fails the comparison and infinity fails isfinite, so both count as not measured, like zero
// and negative entries.
bool Measured(float entry) { return entry > 0.0f && std::isfinite(entry); }

GPUBufferRef At(GPUBufferRef ref, int64_t offset) { return GPUBufferRef{ref.handle, ref.offset + offset}; }

// One band of the channel band filter's split: band = x - up(down(blur(x))),
// next = down(blur(x)).
void SplitBandGPU(const PyramidGeometry& g, int64_t k, GPUBufferRef x, GPUBufferRef band, GPUBufferRef next,
                  GPUBufferRef blur, GPUBufferRef up) {
  const int64_t w = g.width[k];
  const int64_t h = g.height[k];
  // up holds the horizontal pass here and is overwritten by the doubling below. x is read again by
  // the final subtraction, so next, blur and up must not share its memory.
  GPUBoxFilterH(x, up, w, h, 1);
  GPUBoxFilterV(up, blur, w, h, 1);
  GPUDownsample2x(blur, next, int32_t(w), int32_t(h));
  // The halved size does not tell whether the finer plane was even or odd, so the flags of level k
  // go along.
  GPUUpsample2x(next, up, g.width[k + 1], g.height[k + 1], g.oddWidth[k] != 0, g.oddHeight[k] != 0);
  GPUSubtract(x, up, band, g.area[k]);
}

}  // namespace

void FrameDifferenceBandGateGPU(GPUBufferRef band, GPUBufferRef gate, GPUBufferRef noise, int64_t width,
                                int64_t height, float value, int64_t k, const BandStatistics& S, int64_t directionMode,
                                GrowingMemoryStack* gpuStack) {
  const int64_t n = width * height;
  if (n <= 0) return;
  // k is tested first, so only entries 4 to 7 are read. This exit also comes before the direction
  // check: an unmeasured band gives 0 without raising an error.
  if (k < 0 || k > 3 || !Measured(S[4 + k])) {
    GPUFill(gate, n, 0.0f);
    return;
  }
  if (directionMode == 1 || directionMode == 2) {
    FailGPUStep(CurrentGPUStepTarget("FrameDifferenceBandGateGPU"), "FrameDifferenceBandGateGPU",
                "direction modes run on the CPU");
  }
  // With value 1 this is 1.4142 * 1.6 + 0.0001, about 2.2628; the small term keeps T above 0 when
  // value is 0.
  const float T = 1.4142f * kBaseFactor * value + 0.0001f;
  const int64_t planeBytes = FloatPlaneBytes(n);
  ScratchFrame frame(gpuStack);
  GPUBufferRef Z, E, t1, t2;
  frame.AllocateGPU(kTagBandGateGPU, &Z, planeBytes, &E, planeBytes, &t1, planeBytes, &t2, planeBytes, nullptr);
  // Z: the band in noise units; E: its 3 x 3 RMS.
  GPUDivideEps(band, noise, Z, n, 0.0001f);
  // Squares are averaged before the root is taken, so positive and negative swings of the band do
  // not cancel out.
  GPUSquare(Z, t1, n);
  GPUBoxFilterH(t1, t2, width, height, 1);
  GPUBoxFilterV(t2, E, width, height, 1);
  GPUSqrtAbs(E, E, n);
  GPUNoiseGate(E, gate, n, S[4 + k] * T);
}

void ComputeFrameDifferenceGateGPU(GPUBufferRef D, GPUBufferRef noiseMaps, GPUBufferRef weight, int64_t w, int64_t h,
                                   float value, const BandStatistics& statistics, int64_t directionMode,
                                   GrowingMemoryStack* gpuStack) {
  const int64_t area = w * h;
  if (area <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  if (UsableBandCount(g, 3) < 3 || g.width[3] < 1 || g.height[3] < 1) {
    GPUFill(weight, area, 0.0f);
    return;
  }
  const int64_t plane = FloatPlaneBytes(area);
  ScratchFrame frame(gpuStack);
  GPUBufferRef pyramid, xa, xb, blur, up, gate;
  frame.AllocateGPU(kTagDifferenceGateGPU, &pyramid, FloatPlaneBytes(g.PackedFloats()), &xa, plane, &xb, plane, &blur,
                    plane, &up, plane, &gate, plane, nullptr);

  // Bands 0..2 as the channel band filter splits them, and the level-3
  // low-pass plane.
  GPUBufferRef x = D;
  for (int64_t k = 0; k < 3; ++k) {
    // The two planes alternate: D goes to xa, xa to xb, xb to xa. D itself is never written, and
    // the level-3 plane ends up in xa.
    const GPUBufferRef next = (x.handle == xa.handle && x.offset == xa.offset) ? xb : xa;
    SplitBandGPU(g, k, x, At(pyramid, g.offset[k]), next, blur, up);
    x = next;
  }
  // Only the low-pass gate below reads this plane; afterwards the loop reuses it as scratch. That
  // gate runs with 1.3 x value, a looser threshold, and with direction mode 0 whatever the caller
  // asked for.
  const GPUBufferRef x3 = x;

  // The low-pass gate, carried to level 2.
  FrameDifferenceBandGateGPU(x3, gate, At(noiseMaps, g.offset[3]), g.width[3], g.height[3], 1.3f * value, 3,
                             statistics, 0, gpuStack);
  GPUUpsample2x(gate, blur, g.width[3], g.height[3], g.oddWidth[2] != 0, g.oddHeight[2] != 0);
  GPUBufferRef carried = blur;  // level-2 size
  // From coarse to fine, each level's gate is multiplied by the product carried up from below, so
  // a gate of 0 at one level cannot be undone by a finer one. carried is blur at level 2, x3 at
  // level 1 and blur again at level 0, where the product goes straight to weight.
  for (int64_t n = 2; n >= 0; --n) {
    FrameDifferenceBandGateGPU(At(pyramid, g.offset[n]), gate, At(noiseMaps, g.offset[n]), g.width[n], g.height[n],
                               value, n, statistics, directionMode, gpuStack);
    if (n > 0) {
      GPUMultiply(carried, gate, up, g.area[n]);
      const GPUBufferRef target = (carried.handle == blur.handle && carried.offset == blur.offset) ? x3 : blur;
      GPUUpsample2x(up, target, g.width[n], g.height[n], g.oddWidth[n - 1] != 0, g.oddHeight[n - 1] != 0);
      carried = target;
    } else {
      GPUMultiply(carried, gate, weight, area);
    }
  }
}

void ComputeCoarseDifferenceGateGPU(GPUBufferRef D, GPUBufferRef weight, int64_t w, int64_t h,
                                    const BandStatistics& statistics, float value, GrowingMemoryStack* gpuStack) {
  const int64_t area = w * h;
  if (area <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  if (g.width[3] < 1 || g.height[3] < 1 || !Measured(statistics[7])) {
    GPUFill(weight, area, 0.0f);
    return;
  }
  const int64_t plane = FloatPlaneBytes(area);
  ScratchFrame frame(gpuStack);
  GPUBufferRef a, b;
  frame.AllocateGPU(kTagCoarseGateGPU, &a, plane, &b, plane, nullptr);
  // Level 1 lands in a, level 2 in b and level 3 in a again. Both planes have full size although
  // the halved planes need less.
  GPUDownsample2x(D, a, int32_t(g.width[0]), int32_t(g.height[0]));
  GPUDownsample2x(a, b, int32_t(g.width[1]), int32_t(g.height[1]));
  GPUDownsample2x(b, a, int32_t(g.width[2]), int32_t(g.height[2]));
  // The factor is about four times the 1.4142 * 1.6 of the band gate.
  const float T = value * 9.0508795f + 0.0001f;
  // Unlike the band gate, this neither divides by a noise map nor averages over 3 x 3 samples: the
  // halved difference is compared as it is.
  GPUAbs(a, b, g.area[3]);
  GPUNoiseGate(b, a, g.area[3], statistics[7] * T);
  GPUUpsample2x(a, b, g.width[3], g.height[3], g.oddWidth[2] != 0, g.oddHeight[2] != 0);
  GPUUpsample2x(b, a, g.width[2], g.height[2], g.oddWidth[1] != 0, g.oddHeight[1] != 0);
  GPUUpsample2x(a, weight, g.width[1], g.height[1], g.oddWidth[0] != 0, g.oddHeight[0] != 0);
}
