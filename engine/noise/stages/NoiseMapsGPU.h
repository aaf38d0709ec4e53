#pragma once
// The noise-level maps of ComputeNoiseMaps on the calling thread's device:
// the same halving, brightness look-up, mix and doubling, with the curve
// tables read from the thread's constant areas 0..2.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

class FilterEngine;
class GrowingMemoryStack;

// As ComputeNoiseMaps; every plane is a device reference, an absent one the
// null reference. Raises GPUError when a step fails.
void ComputeNoiseMapsGPU(const FilterEngine& engine, GPUBufferRef red, GPUBufferRef green, GPUBufferRef blue,
                         int64_t w, int64_t h, GPUBufferRef weight, GPUBufferRef out0, GPUBufferRef out1,
                         GPUBufferRef out2, int64_t firstBand, int64_t bandCount, GrowingMemoryStack* stack);
