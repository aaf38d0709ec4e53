/*
 * Runs the noise-map computation as a sequence of device steps, sharing its band weights with the
 * CPU form. Each pass halves the source planes, computes the mixed power for all three working
 * channels in one kernel call, then finishes and doubles the maps whose output is present. Halved
 * planes alternate between two buffer sets, so a pass depends on the one before it.
 */
#include "noise/stages/NoiseMapsGPU.h"

#include <algorithm>

#include "gpu/steps/GPUColourSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagNoiseMapsGPU = 0x4E4D4750;

// Adds to the offset the reference already carries, so an output that starts inside a larger
// buffer still works.
GPUBufferRef At(GPUBufferRef ref, int64_t offset) { return GPUBufferRef{ref.handle, ref.offset + offset}; }

}  // namespace

void ComputeNoiseMapsGPU(const FilterEngine& engine, GPUBufferRef red, GPUBufferRef green, GPUBufferRef blue,
                         int64_t w, int64_t h, GPUBufferRef weight, GPUBufferRef out0, GPUBufferRef out1,
                         GPUBufferRef out2, int64_t firstBand, int64_t bandCount, GrowingMemoryStack* stack) {
  if (w <= 0 || h <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  firstBand = std::clamp<int64_t>(firstBand, 0, 4);
  bandCount = std::min(UsableBandCount(g, std::clamp<int64_t>(bandCount, 0, 4)), 4 - firstBand);
  if (bandCount <= 0) return;

  const bool weighted = !weight.IsNull();
  const GPUBufferRef outputs[3] = {out0, out1, out2};
  const int64_t bytes = FloatPlaneBytes(g.area[1]);
  // Two sets of halved planes (the level being read and the next one) and
  // three maps: a halving never runs in place.
  ScratchFrame frame(stack);
  GPUBufferRef cur[4], next[4], map[3];
  // The fourth plane of each set gets size 0 without a weight; it is then never passed to a step.
  frame.AllocateGPU(kTagNoiseMapsGPU, &cur[0], bytes, &cur[1], bytes, &cur[2], bytes, &cur[3],
                    weighted ? bytes : 0, &next[0], bytes, &next[1], bytes, &next[2], bytes, &next[3],
                    weighted ? bytes : 0, &map[0], bytes, &map[1], bytes, &map[2], bytes, nullptr);

  GPUBufferRef source[4] = {red, green, blue, weight};
  const int planes = weighted ? 4 : 3;
  for (int64_t i = 0; i < bandCount; ++i) {
    const int64_t b = firstBand + i;
    const int64_t sw = g.width[i + 1];
    const int64_t sh = g.height[i + 1];
    const int64_t n = sw * sh;
    for (int p = 0; p < planes; ++p) {
      GPUDownsample2x(source[p], next[p], int32_t(g.width[i]), int32_t(g.height[i]));
    }
    // All four references are swapped even without a weight, which is harmless because the loops
    // over planes stop at three.
    for (int p = 0; p < 4; ++p) {
      std::swap(cur[p], next[p]);
    }
    for (int p = 0; p < planes; ++p) source[p] = cur[p];

    // The kernel takes c(r + 3 k): source channel k's share in output r.
    float weights[3][3];
    NoiseMapBandWeights(engine, b, weights);
    float c[9];
    for (int r = 0; r < 3; ++r) {
      // For example, weights[2][1] lands in c[2 + 3 * 1] = c[5]; swapping the indices would mix
      // the wrong channels.
      for (int k = 0; k < 3; ++k) c[r + 3 * k] = weights[r][k];
    }
    // The kernel fills all three maps, so a null output saves only the steps below. It takes the
    // float planes directly, with no separate quantising step here.
    GPUNoiseLevelMaps(cur[0], cur[1], cur[2], map[0], map[1], map[2], c, int32_t(b), n);
    for (int j = 0; j < 3; ++j) {
      if (outputs[j].IsNull()) continue;
      // Root and weighting work in place, sample by sample; the doubling needs a separate target
      // because its output is larger.
      GPUSqrtAbs(map[j], map[j], n);
      if (weighted) GPUMultiply(map[j], cur[3], map[j], n);
      GPUUpsample2x(map[j], At(outputs[j], g.offset[i]), sw, sh, g.oddWidth[i] != 0, g.oddHeight[i] != 0);
    }
  }
}
