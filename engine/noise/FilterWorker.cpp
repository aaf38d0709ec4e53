#include "noise/FilterWorker.h"

#include "noise/FilterEngine.h"
#include "noise/FilterTilesCPU.h"
#include "noise/FreqImageTiles.h"
#include "noise/ProcessingError.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/FrameListMode.h"

void FilterWorker::Run() {
  switch (mode) {
    case fwmTiles:
      succeeded = TileShare(*engine, *source, *destination, weightPlane, bandImages, *splitter, stack) ? 1 : 0;
      break;
    case fwmMultiFrameTiles: {
      // The combination pass writes the weight plane the spatial pass reads.
      float* weights = const_cast<float*>(weightPlane);
      succeeded = MultiFrameTileShare(*engine, *source, *destination, weights, *splitter, stack) ? 1 : 0;
      break;
    }
    case fwmAutoFineTuneBlocks:
      if (blockShare == nullptr) return;
      succeeded = blockShare(*engine, *source, auxiliary, blockParam, stack);
      break;
    case fwmFreqImage:
      succeeded = FreqImageTiles(*engine, *source, channel, *destination, *splitter, stack) ? 1 : 0;
      break;
    case fwmFrameList:
      // Without a frame list or a destination there is nothing to run.
      if (frames == nullptr || destination == nullptr || engine == nullptr) return;
      succeeded = RunFrameListMode(*engine, frames, *destination) ? 1 : 0;
      break;
    default:
      // An unset mode does nothing.
      return;
  }
}

bool FilterWorker::TileShare(FilterEngine& engine, const Image& source, Image& destination,
                             const float* weightPlane, Image* const bandImages[3], TileSplitter& splitter,
                             GrowingMemoryStack* stack) {
  // No GPU manager hands out device slots yet, so every thread is a CPU
  // thread; a stop request ends the share with failure.
  try {
    FilterTilesCPU(engine, source, destination, weightPlane, bandImages[0], bandImages[1], bandImages[2], splitter,
                   stack);
  } catch (const ProcessingError&) {
    return false;
  }
  return true;
}

bool FilterWorker::MultiFrameTileShare(FilterEngine& engine, const Image& source, Image& destination,
                                       float* weightPlane, TileSplitter& splitter, GrowingMemoryStack* stack) {
  // As the plain tile share: every thread is a CPU thread until a GPU
  // manager hands out device slots.
  try {
    FilterMultiFrameTilesCPU(engine, source, destination, weightPlane, splitter, stack);
  } catch (const ProcessingError&) {
    return false;
  }
  return true;
}
