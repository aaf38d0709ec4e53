#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// Colour-space changes of three float planes (sources, then destinations,
// then the count; a destination may be its source) and the noise-level
// maps, on the calling thread's device, with the CPU conversions' results.
// A count of 0 does nothing.
void GPUCopyPlanes3(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1,
                    GPUBufferRef d2, std::int64_t n);
void GPURGBToYCrCb(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1,
                   GPUBufferRef d2, std::int64_t n);
void GPUYCrCbToRGB(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1,
                   GPUBufferRef d2, std::int64_t n);
void GPURGBToYCrCbSymmetric(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1,
                            GPUBufferRef d2, std::int64_t n);
void GPUYCrCbSymmetricToRGB(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1,
                            GPUBufferRef d2, std::int64_t n);

// Output r = c(r) t0 + c(3 + r) t1 + c(6 + r) t2, where tj is entry (row x
// 257 + level) of the noise-curve table j in the thread's constant area j
// and the level is input j's sample rounded and clamped to 0..255 as the
// CPU's byte conversion does it. c holds nine floats.
void GPUNoiseLevelMaps(GPUBufferRef i0, GPUBufferRef i1, GPUBufferRef i2, GPUBufferRef o0, GPUBufferRef o1,
                       GPUBufferRef o2, const float c[9], std::int32_t row, std::int64_t n);
