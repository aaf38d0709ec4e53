#pragma once
// The tile pass of the multi-frame filter on the CPU: the reference and the
// aligned other frames are combined pixel by pixel, each aligned frame with
// a weight between 0 and 1 from the gates of its difference to the
// reference. Writes the combined image and the weight plane (the sum of the
// weights, the reference counting 1) over the cores of the tiles it takes.

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

// source: the reference; destination: the engine's frameResult (8-bit for
// 8-bit frames, float otherwise, the reference's size and layout);
// weightPlane: one float per pixel. Reads the engine's frameImages,
// frameSlotFlags, frame-list settings, profile and noise curves. Raises
// ProcessingError (code 2) before taking a tile once the engine's cancel
// flag is set.
void FilterMultiFrameTilesCPU(FilterEngine& engine, const Image& source, Image& destination, float* weightPlane,
                              TileSplitter& splitter, GrowingMemoryStack* stack);

// The 8-bit combination of one row of n samples: acc holds the weighted
// sums and weight the weight sums in eighths (reference 8); the output is
// the mean rounded half up.
void TileAccumDivide8(const uint16_t* acc, const uint8_t* weight, uint8_t* out, int64_t n);
