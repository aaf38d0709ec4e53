#pragma once
// FilterBand on the calling thread's device, over a whole pyramid level:
// the same gates, directional means and direction choice, each CPU array
// routine replaced by the GPU step of the same arithmetic.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"
#include "noise/profile/BandStatistics.h"
#include "noise/stages/FilterParams.h"

class GrowingMemoryStack;

// band, output, noise: float planes of width x height; carriedConfidence a
// float plane and carriedDirection an index plane (GPUIndexBytes() per
// element) of the same size, read and updated as FilterBand's C and J.
// Raises GPUError when a step fails.
void FilterBandGPU(GPUBufferRef band, GPUBufferRef output, GPUBufferRef noise, int64_t width, int64_t height,
                   int64_t k, const FilterParams& params, const BandStatistics& statistics,
                   GPUBufferRef carriedConfidence, GPUBufferRef carriedDirection, GrowingMemoryStack* stack);
