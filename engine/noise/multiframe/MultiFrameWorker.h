#pragma once
// The worker thread of a multi-frame run, in one of three modes: a frame
// worker (takes other frames from the context's counter, aligns each to the
// reference), an extra thread of one level's block search, or the
// accumulation of one plane of an aligned image.

#include <atomic>
#include <cstdint>

#include "core/image/ImageBitDepth.h"
#include "core/threads/DVThread.h"

class GrowingMemoryStack;
class Image;
class MultiFrameContext;
struct BlockMotion;
struct FrameSlot;
struct PaddedPlane;

enum MultiFrameWorkerMode : int32_t {
  mfwFrames = 0,       // frame step
  mfwBlockSearch = 1,  // block search of one level
  mfwAccumulate = 2,   // temporal accumulation of one plane
};

class MultiFrameWorker : public DVThread {
 public:
  MultiFrameWorker() = default;
  ~MultiFrameWorker() override = default;

  void run() override;

  int32_t mode = mfwFrames;
  MultiFrameContext* context = nullptr;
  // mode 0
  GrowingMemoryStack* stack = nullptr;
  const Image* const* frames = nullptr;
  Image* const* alignedImages = nullptr;
  int64_t (*levelCosts)[16] = nullptr;
  int64_t otherCount = 0;
  // mode 1
  std::atomic<int64_t>* counter = nullptr;
  BlockMotion* blocks = nullptr;
  int64_t blockCount = 0;
  const PaddedPlane* otherLevel = nullptr;
  const PaddedPlane* refLevel = nullptr;
  // mode 2 (blocks: level 0 of the frame)
  const FrameSlot* slot = nullptr;
  const uint8_t* srcPlane = nullptr;
  uint8_t* dstPlane = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  ImageBitDepth bitDepth = BitDepth8;
  int64_t blocksX = 0;
  int64_t blocksY = 0;
  void* accumulator = nullptr;
  void** rowTable = nullptr;
};
