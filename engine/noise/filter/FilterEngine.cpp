/*
 * Holds the engine's lifetime, its cancel and progress state, and the volume estimates that
 * progress reporting is based on. Progress and the cancel request are atomics shared with other
 * threads, while the frame-list objects are owned through raw pointers that ReleaseAll deletes.
 * The volumes count units of 1024 weighted pixels, apart from the fixed one of the area search.
 */
#include "noise/filter/FilterEngine.h"

#include <cmath>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterWorker.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/filter/TileSplitterB.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/preset/FilterPreset.h"

// The owned pointers start as null, which is what ReleaseAll tests before it deletes.
FilterEngine::FilterEngine()
    : progress(0.0f),
      cancelRequested(0),
      workers{},
      profile(nullptr),
      baseParams(nullptr),
      preset(nullptr),
      frameList(nullptr),
      multiFrame(nullptr),
      frameSplitterA(nullptr),
      frameSplitterB(nullptr),
      frameChannelScale{1.0f, 1.0f, 1.0f},
      frameStacks(nullptr),
      frameImages{},
      frameSlotFlags{},
      frameResult(nullptr),
      frameCounters{0, 0},
      frameStep(1),
      frameSettingsSum(0),
      gpuFailed(0) {}

FilterEngine::~FilterEngine() {
  // Freeing kept GPU scratch can fail; an exception leaving a destructor
  // would end the process, so the failure stops here. The working profile
  // is destroyed after this body in every case.
  try {
    ReleaseAll();
  } catch (...) {
  }
}

// Each pointer is set to null once its object is deleted, so a second call, such as the
// destructor's, finds nothing left to free.
void FilterEngine::ReleaseAll() {
  if (frameSplitterB != nullptr) {
    delete frameSplitterB;
    frameSplitterB = nullptr;
  }
  if (frameSplitterA != nullptr) {
    delete frameSplitterA;
    frameSplitterA = nullptr;
  }
  if (multiFrame != nullptr) {
    delete multiFrame;
    multiFrame = nullptr;
  }
  if (frameResult != nullptr) {
    delete frameResult;
    frameResult = nullptr;
  }
  for (Image*& image : frameImages) {
    if (image != nullptr) {
      delete image;
      image = nullptr;
    }
  }
  if (frameStacks != nullptr) {
    for (int i = 0; i < kMaxStacks; ++i) frameStacks[i].FreeUnused();
    delete[] frameStacks;  // destroyed in reverse order of construction
    frameStacks = nullptr;
  }
}

void FilterEngine::AddProgress(float share) {
  float current = progress.load();
  // A failed exchange reloads current, so the sum is formed again from the newest value and no
  // thread's share is lost.
  while (!progress.compare_exchange_weak(current, current + share)) {
  }
}

void FilterEngine::Cancel() {
  // Set before the context is looked up, so the request is recorded even when there is no context
  // yet.
  cancelRequested.store(1);
  // Another thread may be creating the context right now: the pointer is
  // read and published atomically.
  MultiFrameContext* context = __atomic_load_n(&multiFrame, __ATOMIC_ACQUIRE);
  if (context != nullptr) context->Cancel();
}

void FilterEngine::ClearGPUFailure() {
  gpuFailed.store(0);
  if (multiFrame != nullptr) multiFrame->gpuFailed.store(0);
}

bool FilterEngine::FilterFrames(Image* const* frames, Image& destination) {
  FilterWorker worker;
  worker.mode = fwmFrameList;
  worker.engine = this;
  worker.frames = frames;
  worker.destination = &destination;
  // Run works on the calling thread, so the worker can live on the stack and needs no join.
  worker.Run();
  return worker.succeeded == 1;
}

int64_t FilterEngine::FilterVolume(const Image& image, const FilterPreset* otherPreset) const {
  const FilterPreset* p = otherPreset != nullptr ? otherPreset : preset;
  // The weights add up: a single-plane image with veryLowFreq on, highResolution off and
  // reducedQuality on gets 1.15 - 0.1 - 0.34 - 0.5 = 0.21, so 1024 by 1024 pixels count as 215
  // units. The smallest possible sum is 0.06, so the volume cannot turn negative.
  float k = (p != nullptr && p->veryLowFreq == 1) ? 1.15f : 1.0f;
  if (p != nullptr && p->highResolution == 0) k = k - 0.1f;
  if (p != nullptr && p->reducedQuality == 1) k = k - 0.34f;
  if (image.singlePlane) k = k - 0.5f;
  const float product = static_cast<float>(image.width * image.height) * k;
  const int64_t units = static_cast<int64_t>(std::trunc(product)) >> 10;
  // Even a tiny image counts as one unit of work.
  return units == 0 ? 1 : units;
}

int64_t FilterEngine::AutoFineTuneVolume(const Image& image) const {
  // About a third of the pixels count: 1024 by 1024 gives 337 units. Unlike FilterVolume, this can
  // return 0 for a very small image.
  const float product = static_cast<float>(image.width * image.height) * 0.66f * 0.5f;
  return static_cast<int64_t>(std::trunc(product)) >> 10;
}

// The same volume for every image, whatever its size.
int64_t FilterEngine::AreaSearchVolume(const Image&) const { return 48; }

// All three channels count in full, so a 256 by 256 area gives 192 units.
int64_t FilterEngine::BuildProfileVolume(const Image& image) const { return (image.width * 3 * image.height) >> 10; }
