/*
 * Splits a plane into frequency bands on the device, filters them from the coarsest to the finest
 * and adds the summed corrections to the input. SplitBandGPU first peels off each band into the
 * packed pyramid. The second loop then filters band k, adds its correction to acc and doubles acc
 * to the size of level k - 1, while conf and dir take direction results along to the next band.
 * The scratch planes are reused between these phases, so the order of the steps matters.
 */
#include "noise/stages/FilterChannelBandsGPU.h"

#include <algorithm>

#include "gpu/GPUApi.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/steps/GPUStepTarget.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "noise/stages/FilterBandGPU.h"
#include "noise/stages/GPUNoiseGate.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagChannelBandsGPU = 0x43424750;

// Offsets count elements, not bytes, as the level offsets and bandStride do.
GPUBufferRef At(GPUBufferRef ref, int64_t offset) { return GPUBufferRef{ref.handle, ref.offset + offset}; }

// Copies n floats between device planes: a plain device copy when both
// start at their block's start, else an exact scaling by 1.
void CopyPlane(GPUBufferRef from, GPUBufferRef to, int64_t n) {
  if (from.offset == 0 && to.offset == 0) {
    CurrentGPUStepTarget("memcpyDtoD").api->memcpyDtoD(from.handle, to.handle, uint64_t(n) * sizeof(float));
  } else {
    GPUScale(from, to, n, 1.0f);
  }
}

// The band is x minus its blurred, halved and redoubled copy, so adding the doubled next plane to
// it restores x up to rounding. up first holds the row means and is overwritten once blur has been
// made from them; next must not be x, which the last step still reads.
void SplitBandGPU(const PyramidGeometry& g, int64_t k, GPUBufferRef x, GPUBufferRef band, GPUBufferRef next,
                  GPUBufferRef blur, GPUBufferRef up) {
  const int64_t w = g.width[k];
  const int64_t h = g.height[k];
  GPUBoxFilterH(x, up, w, h, 1);
  GPUBoxFilterV(up, blur, w, h, 1);
  GPUDownsample2x(blur, next, int32_t(w), int32_t(h));
  GPUUpsample2x(next, up, g.width[k + 1], g.height[k + 1], g.oddWidth[k] != 0, g.oddHeight[k] != 0);
  GPUSubtract(x, up, band, g.area[k]);
}

}  // namespace

void FilterChannelBandsGPU(GPUBufferRef input, GPUBufferRef output, GPUBufferRef noiseMaps, int64_t w, int64_t h,
                           const KeptArea& /*keptArea*/, const FilterParams& params,
                           const BandStatistics& statistics, GPUBufferRef bandImages, int64_t bandStride,
                           GrowingMemoryStack* stack) {
  if (w <= 0 || h <= 0) return;
  const int64_t area = w * h;
  // The clamp keeps k inside the four-element parameter arrays.
  int64_t bandCount = std::clamp<int64_t>(params.bandCount, 0, 4);
  const bool wantBands = !bandImages.IsNull();

  bool work = wantBands || params.residualNoiseCap > 0.0f;
  for (int64_t k = 0; k < bandCount && !work; ++k) {
    work = params.reduction[k] != 0.0f || params.sharpening[k] != 0.0f;
  }
  // A plane 7 samples wide is copied even when band images are wanted, and bandImages is then left
  // unwritten.
  if (!work || w < kMinPlaneSide || h < kMinPlaneSide) {
    CopyPlane(input, output, area);
    return;
  }

  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  bandCount = UsableBandCount(g, bandCount);
  const int64_t indexBytes = GPUIndexBytes();

  // Every plane is sized for level 0, so the maps can grow from level to level without a new
  // allocation.
  const int64_t plane = FloatPlaneBytes(area);
  // Index planes are cleared in whole 16-byte units: sized as float planes.
  const int64_t indexPlane = plane;
  ScratchFrame frame(stack);
  GPUBufferRef pyramid, xa, xb, blur, up, acc, conf, confUp, dir, dirUp;
  frame.AllocateGPU(kTagChannelBandsGPU, &pyramid, FloatPlaneBytes(g.PackedFloats()), &xa, plane, &xb, plane,
                    &blur, plane, &up, plane, &acc, plane, &conf, plane, &confUp, plane, &dir, indexPlane, &dirUp,
                    indexPlane, nullptr);

  GPUBufferRef x = input;
  for (int64_t k = 0; k < bandCount; ++k) {
    // The low-pass planes alternate xa, xb, xa, xb, so a split never writes the plane it reads,
    // and input stays intact for the final sum.
    const GPUBufferRef next = (x.handle == xa.handle && x.offset == xa.offset) ? xb : xa;
    SplitBandGPU(g, k, x, At(pyramid, g.offset[k]), next, blur, up);
    x = next;
  }

  // The carried maps start empty.
  GPUFill(acc, area, 0.0f);
  GPUFill(conf, area, 0.0f);
  // The clear takes a byte offset, hence the scaling by the index width.
  GPUClearBuffer(dir.handle, int32_t(dir.offset * indexBytes), indexPlane);

  for (int64_t k = bandCount - 1; k >= 0; --k) {
    const GPUBufferRef band = At(pyramid, g.offset[k]);
    // The decomposition is finished with up, so it can hold each band's correction.
    const GPUBufferRef P = up;
    FilterBandGPU(band, P, At(noiseMaps, g.offset[k]), g.width[k], g.height[k], k, params, statistics, conf, dir,
                  stack);
    if (k > 0) {
      // The sum goes to blur so that the doubling reads one plane and writes another.
      GPUAdd(acc, P, blur, g.area[k]);
      GPUUpsample2x(blur, acc, g.width[k], g.height[k], g.oddWidth[k - 1] != 0, g.oddHeight[k - 1] != 0);
      if (params.carryDirections == 1) {
        GPUUpsample2x(conf, confUp, g.width[k], g.height[k], g.oddWidth[k - 1] != 0, g.oddHeight[k - 1] != 0);
        // conf must name the doubled map before the next band reads it; swapping the references
        // saves a copy.
        SwapGPUBufferRefs(conf, confUp);
        if (indexBytes == 1) {
          GPUUpsampleIndex2x8(dir, dirUp, g.width[k], g.height[k], g.oddWidth[k - 1] != 0, g.oddHeight[k - 1] != 0);
        } else {
          GPUUpsampleIndex2x32(dir, dirUp, g.width[k], g.height[k], g.oddWidth[k - 1] != 0,
                               g.oddHeight[k - 1] != 0);
        }
        SwapGPUBufferRefs(dir, dirUp);
      }
    } else {
      GPUAdd(acc, P, acc, g.area[0]);
    }
    if (wantBands) {
      // blur is free again, since its sum has already been doubled into acc, and P still holds
      // this band's correction until the next pass overwrites it.
      GPUAdd(band, P, blur, g.area[k]);
      // Doubled back to level 0 through the two low-pass planes, which are
      // free once the pyramid is built.
      GPUBufferRef from = blur;
      GPUBufferRef to = xa;
      // For k = 2 the path is blur to xa to xb; for k = 0 the loop is skipped and blur is used
      // directly.
      for (int64_t level = k; level > 0; --level) {
        GPUUpsample2x(from, to, g.width[level], g.height[level], g.oddWidth[level - 1] != 0,
                      g.oddHeight[level - 1] != 0);
        from = to;
        to = (to.handle == xa.handle) ? xb : xa;
      }
      // Zero maps to mid-range: a band value of -10 becomes 87.5.
      GPUScaleOffset(from, At(bandImages, k * bandStride), area, 4.0f, 127.5f);
    }
  }

  // With no usable band acc is still all zero, and the output equals the input.
  GPUAdd(input, acc, output, area);
}
