#pragma once
// The tile loop of a filter thread that holds a GPU slot: the CPU tile
// pipeline stage for stage with the GPU twins of the stages, on pieces of
// the tile tree as large as the device memory budget allows. Each piece's
// padded rectangle is uploaded once, filtered on the device and its core
// downloaded; any failure gives the piece back to the splitter, so that a
// CPU loop filters it again.

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

// Arguments as FilterTilesCPU, plus the GPU scratch stack of the thread's
// slot. Returns when the splitter has nothing left that fits; raises
// ProcessingError (code 2) when stopped and lets GPUError pass, in both
// cases with no piece held.
void FilterTilesGPU(FilterEngine& engine, const Image& source, Image& destination, const float* weightPlane,
                    Image* bandImage0, Image* bandImage1, Image* bandImage2, TileSplitter& splitter,
                    GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack);

// The largest padded area one GPU piece may have: max(25600, min(image
// area, budget / 400 / threads per device)); 400 bytes of device memory
// per padded sample.
int64_t GPUTileArea(int64_t imageArea, uint64_t budgetBytes, int64_t threadsPerDevice);

// Tests: a memory budget in place of the slot's (0: the slot's own), and
// the count of core samples written by GPU loops since the last reset.
void SetGPUFilterBudgetForTesting(uint64_t bytes);
int64_t GPUFilteredSamples();
void ResetGPUFilteredSamples();
