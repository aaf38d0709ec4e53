// The whole-image filter and the preview: the image is cut into overlapping
// tiles that N - 1 worker threads and the calling thread take one by one.

#include <algorithm>
#include <memory>

#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUSettings.h"
#include "noise/filter/FilterCrew.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/filter/TileSplitterB.h"
#include "noise/preset/FilterPreset.h"

namespace {

// Images with a side under this are copied (or refused by the preview).
constexpr int64_t kMinFilterSide = 40;
constexpr int64_t kTileSide = 96;

// Whether two images share any sample buffer: filtering in place would read
// samples that other tiles have already overwritten.
bool SharesBuffers(const Image& a, const Image& b) {
  if (&a == &b) return true;
  const uint8_t* aPlanes[4] = {a.plane[0], a.plane[1], a.plane[2], a.alphaPlane};
  const uint8_t* bPlanes[4] = {b.plane[0], b.plane[1], b.plane[2], b.alphaPlane};
  for (const uint8_t* p : aPlanes) {
    if (p == nullptr) continue;
    for (const uint8_t* q : bPlanes) {
      if (p == q) return true;
    }
  }
  return false;
}

// Ready to run: configured, with resident pixels of a known format, and
// no output that is also an input.
bool CanRun(const FilterEngine& engine, const Image& source, const Image& destination, ImageBitDepth outDepth,
            Image* const bandImages[3]) {
  if (engine.profile == nullptr || engine.preset == nullptr || engine.baseParams == nullptr) return false;
  if (!source.HoldsPixels() || !IsValidBitDepth(source.bitDepth) || !IsValidBitDepth(outDepth)) return false;
  if (source.width <= 0 || source.height <= 0) return false;
  if (SharesBuffers(source, destination)) return false;
  for (int j = 0; j < 3; ++j) {
    if (bandImages[j] == nullptr) continue;
    if (SharesBuffers(*bandImages[j], source) || SharesBuffers(*bandImages[j], destination)) return false;
    for (int k = 0; k < j; ++k) {
      if (bandImages[k] != nullptr && SharesBuffers(*bandImages[j], *bandImages[k])) return false;
    }
  }
  return true;
}

// Steps shared by both calls once the input passed: build the run's
// curves and parameters, cut the image, prepare the outputs and fan out.
bool RunTiles(FilterEngine& engine, const Image& source, Image& destination, ImageBitDepth outDepth,
              Image* const bandImages[3], TileSplitter& splitter) {
  engine.ClearCancel();
  // G threads at most run on GPUs; with use-only-GPU (and devices in use)
  // no thread beyond them takes part.
  const int64_t gpuThreads = GPUThreadCount();
  int64_t threads = CallThreadCount();
  if (gpuThreads > 0 && ActiveGPUSettings.useOnlyGPU != 0) threads = std::min(threads, gpuThreads);
  std::unique_ptr<GrowingMemoryStack[]> stacks(new GrowingMemoryStack[FilterEngine::kMaxStacks]);

  engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
  engine.ComputeFilterParams(0.0f);
  const int64_t margin = engine.preset->veryLowFreq != 0 ? 32 : 16;
  const int64_t width = source.width;
  const int64_t height = source.height;
  splitter.Setup(width, height, kTileSide, kTileSide, margin, 0, 0, width, height);

  destination.Allocate(width, height, outDepth, source.singlePlane, source.alphaPlane != nullptr, false);
  if (source.alphaPlane != nullptr) {
    // The opacity is carried over, never filtered.
    ConvertSampleRows(source.alphaPlane, source.bitDepth, width * source.bytesPerSample, destination.alphaPlane,
                      outDepth, width * destination.bytesPerSample, width, height);
  }
  for (int j = 0; j < 3; ++j) {
    if (bandImages[j] != nullptr) bandImages[j]->Allocate(width, height, outDepth, false, false, false);
  }
  engine.SetProgress(0.0f);

  splitter.PrepareHandOut(gpuThreads, threads);

  // Declared after the splitter and the stacks: the crew joins every
  // worker before they go, whichever way this call is left.
  FilterCrew crew(engine);
  for (int64_t k = 0; k + 1 < threads; ++k) {
    FilterWorker* worker = crew.Add();
    if (worker == nullptr) break;
    worker->mode = fwmTiles;
    worker->engine = &engine;
    worker->source = &source;
    worker->destination = &destination;
    for (int j = 0; j < 3; ++j) worker->bandImages[j] = bandImages[j];
    worker->weightPlane = nullptr;
    worker->stack = &stacks[k + 1];
    worker->splitter = &splitter;
    crew.Start(worker);
  }
  return crew.RunShareAndWait([&] {
    return FilterWorker::TileShare(engine, source, destination, nullptr, bandImages, splitter, &stacks[0]);
  });
}

}  // namespace

int64_t GPUThreadCount() {
  // Without a manager no thread gets a slot, whatever the settings say.
  if (TheGPUManager.load() == nullptr) return 0;
  const int64_t perDevice = std::max<int64_t>(ActiveGPUSettings.threadsPerDevice, 0);
  return int64_t(ActiveGPUSettings.devicesInUse) * perDevice;
}

bool FilterEngine::Filter(const Image& source, Image& destination, ImageBitDepth outDepth) {
  Image* const none[3] = {nullptr, nullptr, nullptr};
  if (!CanRun(*this, source, destination, outDepth, none)) return false;
  if (source.width < kMinFilterSide || source.height < kMinFilterSide) {
    return source.CopyRect(0, 0, source.width, source.height, destination, outDepth);
  }
  TileSplitterB splitter;
  return RunTiles(*this, source, destination, outDepth, none, splitter);
}

bool FilterEngine::FilterPreview(const Image& source, Image& destination, ImageBitDepth outDepth,
                                 Image* bandImage0, Image* bandImage1, Image* bandImage2) {
  Image* const bandImages[3] = {bandImage0, bandImage1, bandImage2};
  if (!CanRun(*this, source, destination, outDepth, bandImages)) return false;
  if (source.width < kMinFilterSide || source.height < kMinFilterSide) return false;
  TileSplitterA splitter;
  return RunTiles(*this, source, destination, outDepth, bandImages, splitter);
}
