#include "noise/stages/GPUNoiseGate.h"

#include <utility>

#include "gpu/GPULaunchConfig.h"
#include "gpu/steps/GPUElementwiseSteps.h"

void GPUNoiseGate(GPUBufferRef src, GPUBufferRef dst, int64_t n, float t, float c) {
  // With c = -0.25 the scale is exactly -2 / t and the offset exactly 2.5,
  // the CPU gate's constants.
  GPUScaleOffsetClamp(src, dst, n, 0.5f / t / c, (c - 1.0f) * 0.5f / c, 0.0f, 1.0f);
}

void SwapGPUBufferRefs(GPUBufferRef& a, GPUBufferRef& b) { std::swap(a, b); }

int64_t GPUIndexBytes() {
  const GPULaunchConfig* config = CurrentGPULaunchConfig();
  return config != nullptr && config->use8BitIndexes != 0 ? 1 : 4;
}
