#pragma once
// The multi-frame tile combination on the calling thread's GPU: the same
// gates and weighted mean as FilterMultiFrameTilesCPU, in float for every
// bit depth (8-bit gates are not rounded to eighths), on tiles as large as
// the device memory budget allows.

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

// Arguments as FilterMultiFrameTilesCPU, plus the GPU scratch stack of the
// thread's slot. Raises ProcessingError (code 2) when stopped and lets
// GPUError pass, in both cases with the tile in hand given back.
void FilterMultiFrameTilesGPU(FilterEngine& engine, const Image& source, Image& destination, float* weightPlane,
                              TileSplitter& splitter, GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack);

// The largest padded area of one GPU tile: max(min(image area, budget / 400
// / threads per device), 12544).
int64_t MultiFrameGPUTileArea(int64_t imageArea, uint64_t budgetBytes, int64_t threadsPerDevice);

// Tests: a memory budget in place of the slot's (0: the slot's own).
void SetMultiFrameGPUBudgetForTesting(uint64_t bytes);
