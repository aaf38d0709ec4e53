#pragma once
// The state one filter engine keeps for the multi-frame path between calls:
// two frame slots (progressive frames and first fields; second fields) with
// their cached pyramids, the counters the frame workers share, and the
// flags another thread may set while a run is going on.

#include <atomic>
#include <cstdint>

#include "core/threads/CriticalRegion.h"
#include "noise/multiframe/FrameSlot.h"

class MultiFrameContext {
 public:
  static constexpr int kDeviceLocks = 16;

  MultiFrameContext();
  ~MultiFrameContext();
  MultiFrameContext(const MultiFrameContext&) = delete;
  MultiFrameContext& operator=(const MultiFrameContext&) = delete;

  // The workers see it at their next check.
  void Cancel() { cancelRequested.store(1); }
  bool CancelRequested() const { return cancelRequested.load() != 0; }

  std::atomic<uint8_t> cancelRequested;
  FrameSlot slots[2];
  FrameSlot* currentSlot;
  // The reference's pyramid in the current slot, during a run.
  const FramePyramid* referencePyramid;
  std::atomic<int64_t> nextFrame;
  std::atomic<int64_t> activeWorkers;
  // One per GPU device index: one GPU motion search per device at a time.
  CriticalRegion deviceLocks[kDeviceLocks];
  std::atomic<uint8_t> gpuFailed;
  // Pyramids built since the context was made (cached ones not counted).
  std::atomic<int64_t> pyramidBuilds;
};
