#include "noise/filter/FilterWorker.h"

#include "core/errors/ErrorLog.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUError.h"
#include "gpu/GPUManager.h"

#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterTilesCPU.h"
#include "noise/filter/FilterTilesGPU.h"
#include "noise/filter/FreqImageTiles.h"
#include "noise/filter/ProcessingError.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/FilterMultiFrameTilesGPU.h"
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

namespace {

// A thread that gets a device slot runs `gpu` (its share on the device, in
// pieces as large as the device holds); any GPU failure costs the piece in
// hand, never the image: the piece went back to the splitter and `cpu`
// finishes the share. False when the work was stopped.
template <class GPUShare, class CPUShare>
bool DeviceThenProcessors(FilterEngine& engine, GPUShare gpu, CPUShare cpu) {
  GPUManager* manager = TheGPUManager.load();
  GrowingMemoryStack* gpuStack = nullptr;
  int backend = 0;
  if (manager != nullptr && manager->AcquireDevice(&gpuStack, &backend, 0, 1)) {
    try {
      gpu(gpuStack);
      manager->ReleaseDevice(1);
      return true;
    } catch (const ProcessingError& error) {
      manager->ReleaseDevice(1);
      if (error.code == ProcessingError::kStopped) return false;
      engine.SetGPUFailed();
    } catch (const GPUError&) {
      // The failing step has logged itself; what is cached on the device
      // goes before the slot does.
      try {
        gpuStack->FreeUnused();
      } catch (const GPUError&) {
      }
      manager->ReleaseDevice(1);
      LogError("Continuing processing using CPU only...", nullptr, -1);
      engine.SetGPUFailed();
    } catch (...) {
      // Nothing else is expected here; the slot goes back all the same.
      manager->ReleaseDevice(1);
      throw;
    }
  }
  try {
    cpu();
  } catch (const ProcessingError&) {
    return false;
  }
  return true;
}

}  // namespace

bool FilterWorker::TileShare(FilterEngine& engine, const Image& source, Image& destination,
                             const float* weightPlane, Image* const bandImages[3], TileSplitter& splitter,
                             GrowingMemoryStack* stack) {
  return DeviceThenProcessors(
      engine,
      [&](GrowingMemoryStack* gpuStack) {
        FilterTilesGPU(engine, source, destination, weightPlane, bandImages[0], bandImages[1], bandImages[2],
                       splitter, stack, gpuStack);
      },
      [&] {
        FilterTilesCPU(engine, source, destination, weightPlane, bandImages[0], bandImages[1], bandImages[2],
                       splitter, stack);
      });
}

bool FilterWorker::MultiFrameTileShare(FilterEngine& engine, const Image& source, Image& destination,
                                       float* weightPlane, TileSplitter& splitter, GrowingMemoryStack* stack) {
  // As the plain tile share, with tiles of the frame combination.
  return DeviceThenProcessors(
      engine,
      [&](GrowingMemoryStack* gpuStack) {
        FilterMultiFrameTilesGPU(engine, source, destination, weightPlane, splitter, stack, gpuStack);
      },
      [&] { FilterMultiFrameTilesCPU(engine, source, destination, weightPlane, splitter, stack); });
}
