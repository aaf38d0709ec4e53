#pragma once
// The fine levels of the block motion search on the calling thread's GPU:
// the same per-block results and per-level mean costs as MotionSearchLevels,
// computed by the temporal kernels on pyramid levels held in device memory.

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

class GrowingMemoryStack;
class MultiFrameContext;
struct BlockMotion;
struct FramePyramid;

// Pushes one GPU frame on gpuStack holding levels 0..gpuLevel of `pyramid`
// (each buffer as large as the level's host block; refs[L] points at sample
// (0, 0)) and uploads their rows. The frame stays pushed; GPUErrors pass on,
// with nothing pushed.
void UploadPyramidLevelsGPU(const FramePyramid& pyramid, int64_t gpuLevel, GrowingMemoryStack* gpuStack,
                            GPUBufferRef* refs);

// Searches levels gpuLevel down to 0 of the context's current slot on the
// GPU. The blocks of gpuLevel hold their start data (predictions and
// candidates), unless gpuLevel is the coarsest level, which starts from zero.
// Writes levelCosts[gpuLevel..0] and the x, y, vx, vy of the level-0 blocks.
// On a GPUError it sets the context's gpuFailed, leaves both stacks as it
// found them and the block records untouched, and returns false.
bool MotionSearchLevelsGPU(MultiFrameContext& context, const FramePyramid& other, const FramePyramid& reference,
                           BlockMotion* const* blockArrays, int64_t* levelCosts, const GPUBufferRef* refLevels,
                           int64_t gpuLevel, GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack);
