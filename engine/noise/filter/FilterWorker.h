#pragma once
// The engine's worker thread for the fan-out of one engine call. The call
// creates N - 1 of them, fills in what the worker's mode needs, starts
// them, does the same work itself, then waits for them in creation order
// and collects their success flags. Each mode runs one loop that takes work
// items from a shared source (a tile splitter or an atomic counter) until
// none are left.

#include <cstdint>

#include "core/threads/DVThread.h"

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

enum FilterWorkerMode : int32_t {
  fwmTiles = 1,               // the whole-image filter and the preview
  fwmMultiFrameTiles = 2,     // the multi-frame path's plain tiles
  fwmAutoFineTuneBlocks = 3,  // fine-tuning blocks over the whole image
  fwmFreqImage = 4,           // the frequency-component image
  fwmFrameList = 5,           // the multi-frame operation on a list of frames
};

class FilterWorker : public DVThread {
 public:
  // The body of mode 3: one thread's share of the fine-tuning blocks, 1 when
  // the block list ran out, 0 when stopped. The fine-tuning call sets it
  // together with the mode.
  using BlockShare = uint8_t (*)(FilterEngine& engine, const Image& source, const Image* auxiliary,
                                 int32_t blockParam, GrowingMemoryStack* stack);

  FilterWorker() = default;
  ~FilterWorker() override = default;

  void run() override { Run(); }
  // Dispatches on the mode and stores the share's result in `succeeded`.
  // Modes that are not set up return at once with `succeeded` unchanged.
  void Run();

  // One thread's share of a tile call (mode 1), used by the workers and by
  // the calling thread alike: true when the tile loop ran out of tiles,
  // false when it was stopped. A thread that gets a GPU slot filters on
  // the device and, after any GPU failure, goes on with the CPU loop.
  static bool TileShare(FilterEngine& engine, const Image& source, Image& destination, const float* weightPlane,
                        Image* const bandImages[3], TileSplitter& splitter, GrowingMemoryStack* stack);
  // The same for the multi-frame combination pass (mode 2): the reference
  // as source, the engine's combined image as destination.
  static bool MultiFrameTileShare(FilterEngine& engine, const Image& source, Image& destination, float* weightPlane,
                                  TileSplitter& splitter, GrowingMemoryStack* stack);

  int32_t mode = 0;
  FilterEngine* engine = nullptr;
  const Image* source = nullptr;
  const Image* auxiliary = nullptr;
  Image* destination = nullptr;
  Image* bandImages[3] = {nullptr, nullptr, nullptr};
  const float* weightPlane = nullptr;
  GrowingMemoryStack* stack = nullptr;
  int32_t blockParam = 0;
  int64_t channel = 0;
  TileSplitter* splitter = nullptr;
  Image* const* frames = nullptr;
  BlockShare blockShare = nullptr;
  uint8_t succeeded = 0;
};
