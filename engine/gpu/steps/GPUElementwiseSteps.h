#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// Element-wise arithmetic on float arrays of the calling thread's device,
// each the operation of its CPU array routine (core/simd/SimdArray.h) in single
// precision with exact division and square root: inputs, output, count,
// scalars. The output may be one of the inputs. Steps with a 4-wide kernel
// use it when the launch configuration asks for it (offsets then multiples
// of 4, arrays with room for n rounded up to 4). A count of 0 does nothing.

void GPUAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n);                                    // |src|
void GPUAdd(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n);                        // a + b
void GPUAddScaled(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n, float x);         // a + x b
void GPUDivideEps(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n, float eps);       // a / (b + eps)
void GPUFill(GPUBufferRef buf, std::int64_t n, float value);
void GPURsqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n);                               // 1 / sqrt|src|
void GPUScaleOffset(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float scale, float offset);
void GPUMultiplyAdd(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, GPUBufferRef d, std::int64_t n);  // a b + c
void GPUScale(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float x);
void GPUMultiply(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n);
void GPUSqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n);
void GPUScaledSqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float x);
void GPUReciprocal(GPUBufferRef src, GPUBufferRef dst, std::int64_t n);
// min(max(src scale + offset, lo), hi): hi wins where lo > hi.
void GPUScaleOffsetClamp(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float scale, float offset, float lo,
                         float hi);
void GPUSquare(GPUBufferRef src, GPUBufferRef dst, std::int64_t n);
void GPUSubtract(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n);  // a - b
// c = a / max(|b| / x, 1), as LimitByMagnitude: a where |b| <= x.
void GPUSoftLimit(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int32_t n, float x);
