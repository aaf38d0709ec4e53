#pragma once
// Borrows scratch memory from a worker's GrowingMemoryStack for one function:
// counts the frames it pushes and pops them all on every exit. The
// destructor releases whatever is still pushed, so an exception passing
// through the function leaves the stack balanced.

#include <cstdint>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUBackends.h"

class ScratchFrame {
 public:
  explicit ScratchFrame(GrowingMemoryStack* frameStack) : stack(frameStack), pushed(0) {}
  ~ScratchFrame() { ReleaseAll(); }
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;

  // Allocate(tag, &p1, size1, &p2, size2, ..., nullptr): one host frame.
  template <typename... Args>
  void* Allocate(uint32_t tag, Args... args) {
    void* block = stack->Allocate(tag, args...);
    ++pushed;
    return block;
  }

  // AllocateGPU(tag, &ref1, size1, ..., nullptr): one GPU frame; returns the
  // number of device blocks it took.
  template <typename... Args>
  int64_t AllocateGPU(uint32_t tag, Args... args) {
    int64_t blocks = stack->AllocateGPU(tag, args...);
    ++pushed;
    return blocks;
  }

  // Pops every frame pushed through this record, most recent first.
  void ReleaseAll() {
    while (pushed > 0) {
      stack->Release();
      --pushed;
    }
  }

  GrowingMemoryStack* stack;
  int64_t pushed;
};

// The back-end (CUDA or OpenCL) of the calling thread's GPU slot; null when
// the thread holds none.
inline GPUApi* CurrentGPUApi() { return CurrentThreadGPUApi(); }

// Bytes of a float plane of n samples, rounded up to whole 32-byte steps so
// that every plane of a frame starts on a vector boundary.
inline int64_t FloatPlaneBytes(int64_t n) { return ((n < 0 ? 0 : n) + 7) / 8 * 8 * 4; }
