#include "noise/multiframe/MultiFrameContext.h"

MultiFrameContext::MultiFrameContext()
    : cancelRequested(0),
      currentSlot(nullptr),
      referencePyramid(nullptr),
      nextFrame(0),
      activeWorkers(0),
      gpuFailed(0),
      pyramidBuilds(0) {
  for (CriticalRegion& region : deviceLocks) CreateCriticalRegion(&region);
}

MultiFrameContext::~MultiFrameContext() {
  for (CriticalRegion& region : deviceLocks) DeleteCriticalRegion(&region);
  // The slots free their buffers and locks in their own destructors.
}
