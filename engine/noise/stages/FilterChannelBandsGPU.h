#pragma once
// FilterChannelBands on the calling thread's device. The device filters
// every band over its whole level (the kept area is accepted but not
// used), so the carried confidence and direction maps stay at full level
// size and no crops or pastes are needed.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"
#include "noise/profile/BandStatistics.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/FilterParams.h"

class GrowingMemoryStack;

// input, output: distinct w x h device planes; noiseMaps: the channel's
// packed noise-map pyramid. bandImages, when not null, receives the band
// planes (4 x filtered band k + 127.5 at full size) bandStride floats
// apart. Raises GPUError when a step fails.
void FilterChannelBandsGPU(GPUBufferRef input, GPUBufferRef output, GPUBufferRef noiseMaps, int64_t w, int64_t h,
                           const KeptArea& keptArea, const FilterParams& params, const BandStatistics& statistics,
                           GPUBufferRef bandImages, int64_t bandStride, GrowingMemoryStack* stack);
