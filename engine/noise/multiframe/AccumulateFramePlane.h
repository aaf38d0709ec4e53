#pragma once
// Redraws one plane of another frame on the reference's grid: for each
// 16 x 16 block of the reference, the 32 x 32 window around the matching
// place of the other frame is weighted with the tent window and added at the
// block's own place; overlapping windows are normalised by the slot's
// normalisation plane. Only a ring of 32 accumulator rows is kept; rows are
// written out as soon as no later window can reach them.

#include <cstdint>

#include "core/image/ImageBitDepth.h"

struct BlockMotion;
struct FrameSlot;

// Bytes of the accumulator ring and of the row table AccumulateFramePlane
// needs for a plane of this width and height.
int64_t AccumulatorRingBytes(int64_t width, ImageBitDepth bitDepth);
int64_t AccumulatorRowTableBytes(int64_t height);

// src, dst: planes of width x height samples (no padding), dst distinct from
// src. blocks: level-0 block motion, blocksX x blocksY row by row. The slot
// supplies the normalisation for this size and bit depth. accumulator and
// rowTable: scratch of the sizes above.
void AccumulateFramePlane(const FrameSlot& slot, const void* src, void* dst, int64_t width, int64_t height,
                          ImageBitDepth bitDepth, const BlockMotion* blocks, int64_t blocksX, int64_t blocksY,
                          void* accumulator, void** rowTable);
