/*
 * Matches blocks for the finer pyramid levels on the device; the host only feeds in the first
 * level's start data and fetches the end result. UploadPyramidLevelsGPU puts a pyramid's levels
 * into device buffers; MotionSearchLevelsGPU expects the reference's levels there already and
 * uploads the other frame's itself. It then works down to level 0, each level reading the start
 * vectors and candidates that the level before wrote into the shared all-level buffers. Costs and
 * block records on the host change only after all results have arrived, so a failed search can be
 * repeated on the CPU.
 */
#include "noise/multiframe/MotionSearchGPU.h"

#include <cstring>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUApi.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/steps/GPUMotionSteps.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/FramePyramid.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagLevels = 0x4D474C56;
constexpr uint32_t kTagBuffers = 0x4D474246;
constexpr uint32_t kTagStaging = 0x4D475354;

// Throws instead of returning null, so that a thread without a GPU ends in the same GPUError
// handling as a failed device call.
GPUApi& Api() {
  GPUApi* api = CurrentThreadGPUApi();
  if (api == nullptr) {
    const uint32_t code = GPUError::MakeCode(GPUNoDevice, 0, gekThreadIsNotInitialized);
    LogGPUError(code, "MotionSearchLevelsGPU", nullptr);
    throw GPUError(code);
  }
  return *api;
}

// The frame's work buffers, in the order they are pushed.
struct MotionBuffers {
  // The buffers named all... hold every searched level, each at its levelStart. The others hold
  // one level at a time, or one sum and count per group, and are overwritten by the next.
  GPUBufferRef allVectorX, allVectorY, posX, posY, allCandX, allCandY, allCost, groupCostSum, groupCount,
      blockState, neighbourCost, vectorX, vectorY, startCostA, cost, resultX, resultY, startCostB, costB, blockX,
      blockY;
};

// Pops what a search pushed, on every way out.
struct Pushed {
  GrowingMemoryStack* stack;
  // Raised by hand right after each successful push, so an allocation that throws is not released.
  int64_t frames = 0;
  ~Pushed() {
    for (; frames > 0; --frames) stack->Release();
  }
};

}  // namespace

void UploadPyramidLevelsGPU(const FramePyramid& pyramid, int64_t gpuLevel, GrowingMemoryStack* gpuStack,
                            GPUBufferRef* refs) {
  // Must not exceed kMaxLevels, the size of the arrays here and in the callers.
  const int64_t count = gpuLevel + 1;
  int64_t sizes[FramePyramid::kMaxLevels];
  for (int64_t L = 0; L < count; ++L) sizes[L] = pyramid.levels[L].blockSize;
  gpuStack->AllocateGPUArray(kTagLevels, count, sizes, refs);
  try {
    GPUApi& api = Api();
    for (int64_t L = 0; L < count; ++L) {
      const PaddedPlane& p = pyramid.levels[L];
      // Moves the reference from the block's start to sample (0, 0), so that kernels can address
      // border samples at negative positions.
      refs[L].offset += p.origin - p.block;
      // Copies whole strides from sample (0, 0) on, side borders included; the border rows above
      // and below the plane are not sent.
      api.memcpyHtoD(p.origin, refs[L].handle, uint64_t(p.stride * p.height), uint64_t(refs[L].offset));
    }
  } catch (...) {
    gpuStack->Release();
    throw;
  }
}

bool MotionSearchLevelsGPU(MultiFrameContext& context, const FramePyramid& other, const FramePyramid& /*reference*/,
                           BlockMotion* const* blockArrays, int64_t* levelCosts, const GPUBufferRef* refLevels,
                           int64_t gpuLevel, GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack) {
  const FrameSlot& slot = *context.currentSlot;
  const int64_t l = gpuLevel;
  // Both guards stand outside the try block: after a GPUError the handler runs first, and the
  // frames are popped on return. Other exceptions pop them too, while passing on to the caller.
  Pushed hostFrames{stack};
  Pushed deviceFrames{gpuStack};
  try {
    GPUApi& api = Api();
    // Level ranges of the all-level buffers, each on a 16-byte boundary.
    int32_t levelStart[FramePyramid::kMaxLevels];
    int64_t total = 0;
    for (int64_t L = 0; L <= l; ++L) {
      levelStart[L] = int32_t(total);
      // Rounds the block count up to a multiple of 4, as 4 values of 4 bytes make 16 bytes: a
      // level of 15 blocks takes 16 places, so the next one starts 64 bytes further on.
      total += (slot.blocksX[L] * slot.blocksY[L] + 3) / 4 * 4;
    }
    const int64_t n0 = slot.blocksX[0] * slot.blocksY[0];
    // One sum and one count for each started group of 256 blocks: 300 blocks need 2 groups.
    const int64_t groups = (n0 + 255) / 256;

    GPUBufferRef current[FramePyramid::kMaxLevels];
    UploadPyramidLevelsGPU(other, l, gpuStack, current);
    ++deviceFrames.frames;
    MotionBuffers b;
    // The per-level buffers are sized by level 0 and reused for the coarser levels, which
    // therefore must not have more blocks than level 0.
    gpuStack->AllocateGPU(kTagBuffers, &b.allVectorX, 4 * total, &b.allVectorY, 4 * total, &b.posX, 4 * n0, &b.posY,
                          4 * n0, &b.allCandX, 16 * total, &b.allCandY, 16 * total, &b.allCost, 4 * total,
                          &b.groupCostSum, 4 * groups, &b.groupCount, 4 * groups, &b.blockState, 4 * n0,
                          &b.neighbourCost, 32 * n0, &b.vectorX, 4 * n0, &b.vectorY, 4 * n0, &b.startCostA, 4 * n0,
                          &b.cost, 4 * n0, &b.resultX, 4 * n0, &b.resultY, 4 * n0, &b.startCostB, 4 * n0, &b.costB,
                          4 * n0, &b.blockX, 4 * n0, &b.blockY, 4 * n0, nullptr);
    ++deviceFrames.frames;
    // Room for four 32-bit values per level-0 block: the four candidate components of an upload,
    // or the four result arrays fetched at the end.
    auto* staging = static_cast<int32_t*>(stack->AllocatePinnedBlock(16 * n0, kTagStaging));
    ++hostFrames.frames;
    auto* hostSums = static_cast<uint32_t*>(stack->AllocatePinnedBlock(4 * groups, kTagStaging));
    ++hostFrames.frames;
    auto* hostCounts = static_cast<uint32_t*>(stack->AllocatePinnedBlock(4 * groups, kTagStaging));
    ++hostFrames.frames;

    // Start data of level l: zero at the coarsest level, else what the CPU
    // carried down from level l + 1. The staging block is reused between
    // uploads, so each one is waited for.
    const int64_t nl = slot.blocksX[l] * slot.blocksY[l];
    const BlockMotion* start = blockArrays[l];
    // In this case the host records of level l are not read, so the caller need not have set them.
    if (l == slot.levelCount - 1) {
      GPUClearBuffer(b.allVectorX.handle, 4 * levelStart[l], 4 * nl);
      GPUClearBuffer(b.allVectorY.handle, 4 * levelStart[l], 4 * nl);
      GPUClearBuffer(b.allCandX.handle, 16 * levelStart[l], 16 * nl);
      GPUClearBuffer(b.allCandY.handle, 16 * levelStart[l], 16 * nl);
    } else {
      auto upload = [&](GPUBufferRef target, int64_t perBlock, auto value) {
        for (int64_t i = 0; i < nl; ++i)
          for (int64_t k = 0; k < perBlock; ++k) staging[i * perBlock + k] = value(start[i], k);
        // The target offset counts values per block: with levelStart 64, vectors go to byte 256
        // and candidates, four per block, to byte 1024.
        api.memcpyHtoD(staging, target.handle, uint64_t(4 * perBlock * nl), uint64_t(4 * perBlock * levelStart[l]));
        api.synchronize();
      };
      upload(b.allVectorX, 1, [](const BlockMotion& m, int64_t) { return m.vx; });
      upload(b.allVectorY, 1, [](const BlockMotion& m, int64_t) { return m.vy; });
      upload(b.allCandX, 4, [](const BlockMotion& m, int64_t k) { return m.candX[k]; });
      upload(b.allCandY, 4, [](const BlockMotion& m, int64_t k) { return m.candY[k]; });
    }

    for (int64_t k = l; k >= 0; --k) {
      // Returns true although neither costs nor records were written; the caller has to check for
      // cancellation before it uses them.
      if (context.CancelRequested()) return true;
      const PaddedPlane& level = other.levels[k];
      const int32_t w = int32_t(level.width), h = int32_t(level.height), stride = int32_t(level.stride);
      const int32_t bx = int32_t(slot.blocksX[k]), by = int32_t(slot.blocksY[k]);
      const int32_t n = bx * by;
      const int32_t s = levelStart[k];
      const GPUBufferRef cur = current[k], ref = refLevels[k];
      // Needed on each level because the upload left out the rows above and below the plane, which
      // vectors pointing over the edge can reach.
      GPUMotionMirrorBorder(cur, w, h, stride, 8);
      GPUMotionStartLevel(w, h, b.allVectorX.handle, b.allVectorY.handle, s, bx, by, b.blockState.handle,
                          b.blockX.handle, b.blockY.handle, b.vectorX.handle, b.vectorY.handle);
      // Keeps the positions apart from blockX and blockY, which are handed on to the later steps.
      // Each level overwrites the copy, so after the loop it holds those of level 0.
      api.memcpyDtoD(b.blockX.handle, b.posX.handle, uint64_t(4 * n));
      api.memcpyDtoD(b.blockY.handle, b.posY.handle, uint64_t(4 * n));
      // Search A from the start vector.
      GPUMotionBlockCost16(b.blockState.handle, cur, ref, w, stride, h, n, b.blockX.handle, b.blockY.handle,
                           b.vectorX.handle, b.vectorY.handle, b.cost.handle);
      // The search below updates cost in place; the merge needs the cost at the start as well.
      api.memcpyDtoD(b.cost.handle, b.startCostA.handle, uint64_t(4 * n));
      for (int32_t step = 2; step >= 1; --step) {
        GPUMotionSearchStep(b.blockState.handle, cur, ref, w, stride, h, step, n, b.blockX.handle, b.blockY.handle,
                            b.vectorX.handle, b.vectorY.handle, b.neighbourCost.handle);
        GPUMotionSelectBest(b.blockState.handle, step, n, b.cost.handle, b.vectorX.handle, b.vectorY.handle,
                            b.neighbourCost.handle, b.cost.handle, b.vectorX.handle, b.vectorY.handle);
      }
      // Saves search A's vectors, since search B works in the same vectorX and vectorY.
      api.memcpyDtoD(b.vectorX.handle, b.resultX.handle, uint64_t(4 * n));
      api.memcpyDtoD(b.vectorY.handle, b.resultY.handle, uint64_t(4 * n));
      // Search B from the best candidate.
      GPUMotionCandidateCosts(cur, ref, w, stride, h, b.allVectorX.handle, b.allVectorY.handle, b.allCandX.handle,
                              b.allCandY.handle, s, n, b.blockX.handle, b.blockY.handle, b.neighbourCost.handle);
      GPUMotionSelectCandidate(w, h, b.allCandX.handle, b.allCandY.handle, s, n, b.blockX.handle, b.blockY.handle,
                               b.neighbourCost.handle, b.blockState.handle, b.costB.handle, b.vectorX.handle,
                               b.vectorY.handle);
      GPUMotionBlockCost16(b.blockState.handle, cur, ref, w, stride, h, n, b.blockX.handle, b.blockY.handle,
                           b.vectorX.handle, b.vectorY.handle, b.startCostB.handle);
      // Search B improves costB in place from here on, while startCostB stays as it is for the
      // merge.
      api.memcpyDtoD(b.startCostB.handle, b.costB.handle, uint64_t(4 * n));
      for (int32_t step = 2; step >= 1; --step) {
        GPUMotionSearchStep(b.blockState.handle, cur, ref, w, stride, h, step, n, b.blockX.handle, b.blockY.handle,
                            b.vectorX.handle, b.vectorY.handle, b.neighbourCost.handle);
        GPUMotionSelectBest(b.blockState.handle, step, n, b.costB.handle, b.vectorX.handle, b.vectorY.handle,
                            b.neighbourCost.handle, b.costB.handle, b.vectorX.handle, b.vectorY.handle);
      }
      // Search A's outcome is in cost, resultX and resultY, search B's in costB, vectorX and
      // vectorY; the merge gets both, along with both start costs.
      GPUMotionMergeSearches(w, h, n, b.costB.handle, b.vectorX.handle, b.vectorY.handle, b.startCostB.handle,
                             b.startCostA.handle, b.blockState.handle, b.cost.handle, b.resultX.handle,
                             b.resultY.handle);
      // The 32 x 32 refinement from the start vector.
      GPUMotionStartRefine(b.blockState.handle, w, h, b.allVectorX.handle, b.allVectorY.handle, s, bx, by,
                           b.blockX.handle, b.blockY.handle, b.vectorX.handle, b.vectorY.handle);
      GPUMotionBlockCost32(b.blockState.handle, cur, ref, w, stride, h, n, b.blockX.handle, b.blockY.handle,
                           b.vectorX.handle, b.vectorY.handle, b.cost.handle);
      GPUMotionSearchStep32(b.blockState.handle, cur, ref, w, stride, h, n, b.blockX.handle, b.blockY.handle,
                            b.vectorX.handle, b.vectorY.handle, b.neighbourCost.handle);
      // Unlike the selections above, this one does not work in place on the vectors: it writes to
      // resultX and resultY, where the merged vectors are and where the store step reads.
      GPUMotionSelectBest(b.blockState.handle, 1, n, b.cost.handle, b.vectorX.handle, b.vectorY.handle,
                          b.neighbourCost.handle, b.cost.handle, b.resultX.handle, b.resultY.handle);
      GPUMotionStoreLevel(b.blockState.handle, b.blockX.handle, b.blockY.handle, b.cost.handle, b.resultX.handle,
                          b.resultY.handle, b.allCost.handle, b.allVectorX.handle, b.allVectorY.handle, s, n);
      // Fills the start vectors and candidates of level k - 1, which the next pass reads; level 0
      // has no finer level to feed.
      if (k > 0)
        GPUMotionPropagate(b.allVectorX.handle, b.allVectorY.handle, b.allCandX.handle, b.allCandY.handle, s, bx, by,
                           levelStart[k - 1], int32_t(slot.blocksX[k - 1]), int32_t(slot.blocksY[k - 1]));
    }
    // Held back in a local array, because a later device call may still throw and levelCosts must
    // then be unchanged.
    int64_t means[FramePyramid::kMaxLevels];
    for (int64_t k = l; k >= 0; --k)
      means[k] = GPUMotionMeanCost(b.allCost.handle, levelStart[k], int32_t(slot.blocksX[k] * slot.blocksY[k]),
                                   b.groupCostSum.handle, b.groupCount.handle, hostSums, hostCounts);

    // Level 0's positions and vectors; the records change only once all of
    // it has arrived.
    const GPUBufferRef sources[4] = {b.posX, b.posY, b.allVectorX, b.allVectorY};
    // Level 0 starts at place 0 of the all-level buffers, so its vectors are read without an
    // offset. The four arrays lie one after the other in staging: with n0 = 100, vx starts at
    // index 200.
    for (int i = 0; i < 4; ++i) api.memcpyDtoH(sources[i].handle, staging + i * n0, uint64_t(4 * n0), 0);
    // The copies must have finished before staging is read.
    api.synchronize();
    BlockMotion* blocks = blockArrays[0];
    for (int64_t i = 0; i < n0; ++i) {
      blocks[i].x = staging[i];
      blocks[i].y = staging[n0 + i];
      blocks[i].vx = staging[2 * n0 + i];
      blocks[i].vy = staging[3 * n0 + i];
    }
    for (int64_t k = l; k >= 0; --k) levelCosts[k] = means[k];
    return true;
  } catch (const GPUError&) {
    // The start data in blockArrays is still intact here, which lets the caller search the same
    // levels again with MotionSearchLevels.
    context.gpuFailed.store(1);
    return false;
  }
}
