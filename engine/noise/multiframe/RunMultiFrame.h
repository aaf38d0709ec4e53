#pragma once
// One multi-frame run: builds the pyramids of a frame list, finds the block
// motion of every other frame against the reference and redraws each other
// frame on the reference's grid. The other frames are shared out over frame
// workers, which also start extra threads for the block search and for the
// accumulation of the planes.

#include <cstdint>

class GrowingMemoryStack;
class Image;
class MultiFrameContext;

// frames: otherCount other frames (at most 10); alignedImages: one image per
// other frame, (re)allocated here like its frame; levelCosts: one row of 16
// per other frame, receiving each level's mean block cost (-1 where not
// searched or without a valid block); stacks: kMaxStacks scratch stacks.
// layoutCode: 0 whole frames, 1 first fields, 2 second fields. True when the
// run completed, false when it was cancelled.
bool RunMultiFrame(MultiFrameContext& context, const Image* const* frames, Image* const* alignedImages,
                   const Image& reference, int32_t layoutCode, int64_t otherCount, int64_t (*levelCosts)[16],
                   GrowingMemoryStack* stacks);

// The loop of one frame worker (the calling thread runs it too); the
// reference's pyramid is the context's.
void FrameStep(MultiFrameContext& context, const Image* const* frames, Image* const* alignedImages,
               int64_t (*levelCosts)[16], int64_t otherCount, GrowingMemoryStack* stack);
