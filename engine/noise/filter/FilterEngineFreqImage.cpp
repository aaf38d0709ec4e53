// The frequency-component view of one working channel: its three finest
// bands as the three planes of an 8-bit image, on all cores, without noise
// curves, filter parameters or GPU.

#include <memory>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterCrew.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/filter/FreqImageTiles.h"
#include "noise/filter/TileSplitterA.h"

bool FilterEngine::ComputeFreqImage(const Image& source, int64_t channel, Image& destination) {
  if (profile == nullptr || !source.HoldsPixels() || !IsValidBitDepth(source.bitDepth)) return false;
  if (channel < 0 || channel > 2 || (source.singlePlane && channel > 0)) return false;
  if (source.width < 40 || source.height < 40) return false;
  if (&source == &destination) return false;
  for (const uint8_t* p : {source.plane[0], source.plane[1], source.plane[2]}) {
    for (const uint8_t* q : {destination.plane[0], destination.plane[1], destination.plane[2]}) {
      if (p != nullptr && p == q) return false;
    }
  }

  ClearCancel();
  const int64_t threads = CallThreadCount();
  std::unique_ptr<GrowingMemoryStack[]> stacks(new GrowingMemoryStack[kMaxStacks]);
  TileSplitterA splitter;
  splitter.Setup(source.width, source.height, 96, 96, 16, 0, 0, source.width, source.height);
  destination.Allocate(source.width, source.height, BitDepth8, false, false, false);
  SetProgress(0.0f);
  // No thread uses a GPU here, so no record is kept for the CPU.
  splitter.PrepareHandOut(threads, threads);

  FilterCrew crew(*this);
  for (int64_t k = 0; k + 1 < threads; ++k) {
    FilterWorker* worker = crew.Add();
    if (worker == nullptr) break;
    worker->mode = fwmFreqImage;
    worker->engine = this;
    worker->source = &source;
    worker->channel = channel;
    worker->destination = &destination;
    worker->stack = &stacks[k + 1];
    worker->splitter = &splitter;
    crew.Start(worker);
  }
  return crew.RunShareAndWait(
      [&] { return FreqImageTiles(*this, source, channel, destination, splitter, &stacks[0]); });
}
