#include "noise/multiframe/RunMultiFrame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/AtomicAdd64.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUError.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "noise/multiframe/AccumulateFramePlane.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/BuildFramePyramid.h"
#include "noise/multiframe/MotionSearch.h"
#include "noise/multiframe/MotionSearchGPU.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/MultiFrameWorker.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagBlockArrays = 0x4D46424B;
constexpr uint32_t kTagAccumulator = 0x4D464143;

// The calling thread's share, then every worker joined, whichever way the
// share ends: no thread outlives what it works on. False when a worker
// ended on an exception (its item is unfinished).
template <class Share>
bool ShareAndJoin(std::vector<std::unique_ptr<MultiFrameWorker>>& workers, Share&& share) {
  try {
    share();
  } catch (...) {
    for (auto& worker : workers) worker->Wait();
    workers.clear();
    throw;
  }
  bool whole = true;
  for (auto& worker : workers) {
    worker->Wait();
    if (worker->Failed()) whole = false;
  }
  workers.clear();
  return whole;
}

// A frame worker's GPU slot: taken when a GPU manager runs with devices in
// use, the reference's GPU levels uploaded on it, and on the way out its
// frames popped, its cached blocks freed after a failure and the slot given
// back. level is -1 while the worker searches on the CPU alone.
struct FrameGPU {
  FrameGPU(MultiFrameContext& c, int64_t otherCount) : context(c) {
    GPUManager* manager = TheGPUManager.load();
    if (manager == nullptr || ActiveGPUSettings.devicesInUse == 0) return;
    int backend = 0;
    held = manager->AcquireDevice(&stack, &backend, otherCount < 3 ? 1 : 2, 1);
    if (!held) return;
    deviceLock = int(std::max<int64_t>(manager->CurrentDeviceIndex(), 0) % MultiFrameContext::kDeviceLocks);
    const FrameSlot& slot = *context.currentSlot;
    const uint64_t minBlocks = GPUMotionMinLevelBlocks();
    int64_t chosen = -1;
    for (int64_t L = slot.levelCount - 1; L >= 0; --L) {
      if (uint64_t(slot.blocksX[L] * slot.blocksY[L]) >= minBlocks) {
        chosen = L;
        break;
      }
    }
    if (chosen < 0 || context.referencePyramid == nullptr) return;
    try {
      UploadPyramidLevelsGPU(*context.referencePyramid, chosen, stack, refLevels);
      refPushed = true;
      level = chosen;
    } catch (const GPUError&) {
      context.gpuFailed.store(1);
      failed = true;
    }
  }
  ~FrameGPU() {
    if (!held) return;
    if (refPushed) stack->Release();
    if (failed) {
      try {
        stack->FreeUnused();
      } catch (const GPUError&) {
        // The blocks stay cached with the slot; nothing else to undo.
      }
    }
    TheGPUManager.load()->ReleaseDevice(1);
  }
  FrameGPU(const FrameGPU&) = delete;
  FrameGPU& operator=(const FrameGPU&) = delete;

  MultiFrameContext& context;
  GrowingMemoryStack* stack = nullptr;
  bool held = false;
  bool refPushed = false;
  bool failed = false;
  int deviceLock = 0;
  int64_t level = -1;
  GPUBufferRef refLevels[FramePyramid::kMaxLevels];
};

}  // namespace

void MultiFrameWorker::run() {
  switch (mode) {
    case mfwFrames:
      FrameStep(*context, frames, alignedImages, levelCosts, otherCount, stack);
      break;
    case mfwBlockSearch:
      SearchBlocks(context, *otherLevel, *refLevel, blockCount, counter, blocks);
      break;
    case mfwAccumulate:
      AccumulateFramePlane(*slot, srcPlane, dstPlane, width, height, bitDepth, blocks, blocksX, blocksY, accumulator,
                           rowTable);
      break;
    default:
      break;
  }
}

bool RunMultiFrame(MultiFrameContext& context, const Image* const* frames, Image* const* alignedImages,
                   const Image& reference, int32_t layoutCode, int64_t otherCount, int64_t (*levelCosts)[16],
                   GrowingMemoryStack* stacks) {
  context.cancelRequested.store(0);
  if (layoutCode == 0) context.slots[1].FreeBuffers();
  context.currentSlot = &context.slots[layoutCode == 2 ? 1 : 0];
  FrameSlot& slot = *context.currentSlot;
  // With GPUs in use the level buffers are page-locked, for fast uploads.
  const bool gpuInUse = TheGPUManager.load() != nullptr && ActiveGPUSettings.devicesInUse > 0;
  slot.Configure(reference, frames, otherCount, gpuInUse);
  // Built before the workers start; they take it from the context rather
  // than by fingerprint, so a reference without a usable fingerprint is
  // built once too.
  context.referencePyramid = BuildFramePyramid(slot, reference, &context);
  if (context.referencePyramid == nullptr) return false;

  const int64_t threads = ClampProcessorCount(WorkerThreadCount.load());
  int64_t n = std::min(otherCount, threads);
  // GPU threads only: two frame workers per device in use.
  if (gpuInUse && ActiveGPUSettings.useOnlyGPU != 0) n = std::min<int64_t>(n, 2 * ActiveGPUSettings.devicesInUse);
  context.activeWorkers.store(n);
  context.nextFrame.store(0);

  std::vector<std::unique_ptr<MultiFrameWorker>> workers;
  for (int64_t k = 1; k < n; ++k) {
    auto worker = std::make_unique<MultiFrameWorker>();
    worker->mode = mfwFrames;
    worker->context = &context;
    worker->stack = &stacks[k];
    worker->frames = frames;
    worker->alignedImages = alignedImages;
    worker->levelCosts = levelCosts;
    worker->otherCount = otherCount;
    if (!worker->Start()) {
      // A refused thread takes no frames: the others share them.
      context.activeWorkers.fetch_sub(1);
    }
    workers.push_back(std::move(worker));
  }
  const bool whole = ShareAndJoin(workers, [&] {
    if (n >= 1) FrameStep(context, frames, alignedImages, levelCosts, otherCount, &stacks[0]);
  });
  return whole && !context.CancelRequested() && context.nextFrame.load() >= otherCount;
}

void FrameStep(MultiFrameContext& context, const Image* const* frames, Image* const* alignedImages,
               int64_t (*levelCosts)[16], int64_t otherCount, GrowingMemoryStack* stack) {
  struct Finish {
    MultiFrameContext& c;
    ~Finish() { AtomicAdd64(&c.activeWorkers, -1); }
  } finish{context};

  FrameSlot& slot = *context.currentSlot;
  const int64_t levels = slot.levelCount;
  ScratchFrame workerFrame(stack);
  // The block arrays of all levels, one after the other.
  int64_t totalBlocks = 0;
  int64_t firstBlock[FramePyramid::kMaxLevels];
  for (int64_t L = 0; L < levels; ++L) {
    firstBlock[L] = totalBlocks;
    totalBlocks += slot.blocksX[L] * slot.blocksY[L];
  }
  BlockMotion* all = nullptr;
  workerFrame.Allocate(kTagBlockArrays, &all, totalBlocks * int64_t(sizeof(BlockMotion)), nullptr);
  BlockMotion* arrays[FramePyramid::kMaxLevels];
  for (int64_t L = 0; L < levels; ++L) arrays[L] = all + firstBlock[L];
  const FramePyramid* refPyramid = context.referencePyramid;
  if (refPyramid == nullptr) return;
  // A GPU slot for the fine levels of this worker's searches, with the
  // reference's levels uploaded once.
  FrameGPU gpu(context, otherCount);
  const int64_t top = levels - 1;

  const int64_t threads = ClampProcessorCount(WorkerThreadCount.load());
  for (;;) {
    if (context.CancelRequested()) return;
    const int64_t u = AtomicAdd64(&context.nextFrame, 1);
    if (u >= otherCount) return;
    const Image& frame = *frames[u];
    for (int L = 0; L < 16; ++L) levelCosts[u][L] = -1;
    const FramePyramid* pyramid = BuildFramePyramid(slot, frame, &context);
    if (pyramid == nullptr) continue;

    const int64_t topCount = slot.blocksX[top] * slot.blocksY[top];
    const size_t topBytes = static_cast<size_t>(topCount) * sizeof(BlockMotion);
    if (gpu.level < top) {
      std::memset(static_cast<void*>(arrays[top]), 0, topBytes);
      MotionSearchLevels(context, *pyramid, *refPyramid, arrays, levelCosts[u], top, gpu.level + 1);
    }
    if (gpu.level >= 0) {
      EnterCriticalRegion(context.deviceLocks[gpu.deviceLock]);
      bool searched = false;
      try {
        searched = MotionSearchLevelsGPU(context, *pyramid, *refPyramid, arrays, levelCosts[u], gpu.refLevels,
                                         gpu.level, stack, gpu.stack);
      } catch (...) {
        ExitCriticalRegion(context.deviceLocks[gpu.deviceLock]);
        throw;
      }
      ExitCriticalRegion(context.deviceLocks[gpu.deviceLock]);
      if (!searched) {
        // Redone on the CPU; this worker stays there.
        gpu.failed = true;
        if (gpu.level == top) std::memset(static_cast<void*>(arrays[top]), 0, topBytes);
        MotionSearchLevels(context, *pyramid, *refPyramid, arrays, levelCosts[u], gpu.level, 0);
        gpu.level = -1;
      }
    }
    if (context.CancelRequested()) return;

    Image& aligned = *alignedImages[u];
    aligned.Allocate(frame.width, frame.height, frame.bitDepth, frame.singlePlane, false, false);
    const int64_t planes = frame.singlePlane ? 1 : 3;
    ScratchFrame frameScratch(stack);
    const int64_t ringBytes = AccumulatorRingBytes(frame.width, frame.bitDepth);
    const int64_t tableBytes = AccumulatorRowTableBytes(frame.height);
    void* rings[3] = {nullptr, nullptr, nullptr};
    void** tables[3] = {nullptr, nullptr, nullptr};
    frameScratch.Allocate(kTagAccumulator, &rings[0], ringBytes, &tables[0], tableBytes, &rings[1],
                          planes > 1 ? ringBytes : 0, &tables[1], planes > 1 ? tableBytes : 0, &rings[2],
                          planes > 1 ? ringBytes : 0, &tables[2], planes > 1 ? tableBytes : 0, nullptr);
    const int64_t bx = slot.blocksX[0];
    const int64_t by = slot.blocksY[0];
    std::vector<std::unique_ptr<MultiFrameWorker>> helpers;
    bool helped[3] = {false, false, false};
    if (planes == 3 && threads > 1) {
      for (int p = 1; p < 3; ++p) {
        auto worker = std::make_unique<MultiFrameWorker>();
        worker->mode = mfwAccumulate;
        worker->context = &context;
        worker->slot = &slot;
        worker->srcPlane = frame.plane[p];
        worker->dstPlane = aligned.plane[p];
        worker->width = frame.width;
        worker->height = frame.height;
        worker->bitDepth = frame.bitDepth;
        worker->blocks = arrays[0];
        worker->blocksX = bx;
        worker->blocksY = by;
        worker->accumulator = rings[p];
        worker->rowTable = tables[p];
        helped[p] = worker->Start();
        helpers.push_back(std::move(worker));
      }
    }
    const bool planesWhole = ShareAndJoin(helpers, [&] {
      for (int64_t p = 0; p < planes; ++p) {
        if (helped[p]) continue;
        AccumulateFramePlane(slot, frame.plane[p], aligned.plane[p], frame.width, frame.height, frame.bitDepth,
                             arrays[0], bx, by, rings[p], tables[p]);
      }
    });
    if (!planesWhole) context.Cancel();  // an unfinished plane: the run cannot be used
  }
}
