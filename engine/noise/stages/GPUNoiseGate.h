#pragma once
// Small helpers of the GPU filter stages: the noise gate as one clamped
// affine step, swapping two device plane references, and the width of the
// direction-index planes on the calling thread's device.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// dst = clamp(scale x + offset, 0, 1) with scale 0.5 / t / c and offset
// (c - 1) 0.5 / c; the stages pass c = -0.25, which gives the CPU gate
// clamp(2.5 - 2 x / t, 0, 1).
void GPUNoiseGate(GPUBufferRef src, GPUBufferRef dst, int64_t n, float t, float c);
// The stages' gate: GPUNoiseGate with c = -0.25.
inline void GPUNoiseGate(GPUBufferRef src, GPUBufferRef dst, int64_t n, float t) {
  GPUNoiseGate(src, dst, n, t, -0.25f);
}

void SwapGPUBufferRefs(GPUBufferRef& a, GPUBufferRef& b);

// Bytes per element of the direction-index planes of the calling thread's
// slot: 1 when its device stores single bytes, else 4.
int64_t GPUIndexBytes();
