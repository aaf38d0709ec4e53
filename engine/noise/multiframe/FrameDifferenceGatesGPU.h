#pragma once
// The frame-difference gates on the calling thread's device: the same band
// split, gates and doublings as FrameDifferenceGates, each CPU array routine
// replaced by the GPU step of the same arithmetic. Planes are device
// references; GPUErrors pass on.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"
#include "noise/profile/BandStatistics.h"

class GrowingMemoryStack;

// As FrameDifferenceBandGate. The device gate has no direction pass: a
// direction mode other than 0 raises a GPUError (not supported), and the
// caller goes on with the CPU.
void FrameDifferenceBandGateGPU(GPUBufferRef band, GPUBufferRef gate, GPUBufferRef noise, int64_t width,
                                int64_t height, float value, int64_t k, const BandStatistics& statistics,
                                int64_t directionMode, GrowingMemoryStack* gpuStack);

// As ComputeFrameDifferenceGate: D, the packed noise-map pyramid and the
// weight are w x h device planes.
void ComputeFrameDifferenceGateGPU(GPUBufferRef D, GPUBufferRef noiseMaps, GPUBufferRef weight, int64_t w, int64_t h,
                                   float value, const BandStatistics& statistics, int64_t directionMode,
                                   GrowingMemoryStack* gpuStack);

// As ComputeCoarseDifferenceGate.
void ComputeCoarseDifferenceGateGPU(GPUBufferRef D, GPUBufferRef weight, int64_t w, int64_t h,
                                    const BandStatistics& statistics, float value, GrowingMemoryStack* gpuStack);
