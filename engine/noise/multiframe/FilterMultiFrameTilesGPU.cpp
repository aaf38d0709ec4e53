/*
 * Runs the multi-frame combination on the GPU bound to the calling thread. Tile area and device
 * buffers are fixed once from the memory budget; then each tile is uploaded, gated against every
 * usable neighbour, averaged and downloaded. Samples travel through one pinned host block and one
 * device staging plane, which uploads and downloads share, so these steps run one after another.
 * Tiles come from the same kind of splitter as on the CPU, and a tile that fails midway is handed
 * back before the exception leaves.
 */
#include "noise/multiframe/FilterMultiFrameTilesGPU.h"

#include <algorithm>
#include <atomic>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/steps/GPUColourSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUStepTarget.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/ProcessingError.h"
#include "noise/filter/TileSplitter.h"
#include "noise/multiframe/FrameDifferenceGatesGPU.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/stages/NoiseMapsGPU.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagCombineGPU = 0x4D464750;
constexpr uint32_t kTagCombineGPUMaps = 0x4D46474D;
constexpr uint32_t kTagCombineStaging = 0x4D464753;
// Padded area of a 96 pixel tile with a margin of 8 on each side, the least the buffers are made
// for.
constexpr int64_t kSmallestTileArea = 112 * 112;

// Zero means no override. It is atomic because worker threads read it while another thread may set
// it.
std::atomic<uint64_t> budgetOverride{0};

const uint8_t* SampleAt(const Image& image, int p, int64_t x, int64_t y) {
  const int plane = image.singlePlane ? 0 : p;
  return image.plane[plane] + (y * image.width + x) * image.bytesPerSample;
}

// Unlike the const overload, this one does not map p to plane 0, so callers must pass only planes
// the image really has.
uint8_t* SampleAt(Image& image, int p, int64_t x, int64_t y) {
  return image.plane[p] + (y * image.width + x) * image.bytesPerSample;
}

// The padded rectangle of an image as three float device planes; a
// single-plane image gives its plane three times.
void UploadTile(GPUApi& api, const Image& image, const TileRecord& t, void* scratch, GPUBufferRef staging,
                GPUBufferRef const out[3]) {
  const int64_t pw = t.paddedWidth, ph = t.paddedHeight;
  // The stride spans a full image row, so the upload can pick the tile's rows out of the larger
  // image.
  const int64_t stride = image.width * image.bytesPerSample;
  const int planes = image.singlePlane ? 1 : 3;
  for (int p = 0; p < planes; ++p)
    GPUUploadPlaneAsFloat(SampleAt(image, p, t.paddedX, t.paddedY), image.bitDepth, stride, scratch, staging, out[p],
                          pw, ph);
  if (image.singlePlane) {
    // Copies within the device, which spares sending the same plane over the bus two more times.
    api.memcpyDtoD(out[0].handle, out[1].handle, uint64_t(pw * ph) * sizeof(float));
    api.memcpyDtoD(out[0].handle, out[2].handle, uint64_t(pw * ph) * sizeof(float));
  }
}

// The default branch serves space 1, which is also the value the caller falls back to for an
// invalid colour space.
void ToColourSpace(int32_t space, GPUBufferRef const s[3], GPUBufferRef const d[3], int64_t n) {
  switch (space) {
    case 0: GPUCopyPlanes3(s[0], s[1], s[2], d[0], d[1], d[2], n); break;
    case 2: GPURGBToYCrCbSymmetric(s[0], s[1], s[2], d[0], d[1], d[2], n); break;
    default: GPURGBToYCrCb(s[0], s[1], s[2], d[0], d[1], d[2], n); break;
  }
}

}  // namespace

// A budget of 2,000,000,000 bytes and 2 threads per device allow 2,500,000 pixels, so a 1920 x
// 1080 image of 2,073,600 fits in one tile. A budget of 0 ends at the lower bound of 12544, which
// also wins over a smaller image. Thread counts below 1 are taken as 1.
int64_t MultiFrameGPUTileArea(int64_t imageArea, uint64_t budgetBytes, int64_t threadsPerDevice) {
  const uint64_t perThread = budgetBytes / 400 / uint64_t(std::max<int64_t>(threadsPerDevice, 1));
  const int64_t fits = int64_t(std::min<uint64_t>(perThread, uint64_t(INT64_MAX)));
  return std::max(std::min(imageArea, fits), kSmallestTileArea);
}

void SetMultiFrameGPUBudgetForTesting(uint64_t bytes) { budgetOverride.store(bytes); }

void FilterMultiFrameTilesGPU(FilterEngine& engine, const Image& source, Image& destination, float* weightPlane,
                              TileSplitter& splitter, GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack) {
  const NoiseProfile& profile = *engine.profile;
  const int32_t space = IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 1;
  const MultiFrameSettings& settings = *engine.frameList;
  const int64_t others = 2 * std::clamp<int64_t>(settings.radius, 0, MultiFrameSettings::kMaxRadius);
  const float value = settings.gateStrength;
  const int planes = source.singlePlane ? 1 : 3;

  const GPUStepTarget target = CurrentGPUStepTarget("FilterMultiFrameTilesGPU");
  GPUManager* manager = TheGPUManager.load();
  uint64_t budget = budgetOverride.load();
  // Without an override or a manager the budget stays 0, and the smallest tile area is used.
  if (budget == 0 && manager != nullptr) budget = manager->DeviceMemoryBudget();
  const int64_t A = MultiFrameGPUTileArea(source.width * source.height, budget, ActiveGPUSettings.threadsPerDevice);
  const int64_t plane = FloatPlaneBytes(A);

  // The noise curves, as the noise maps read them.
  for (int c = 0; c < 3; ++c) target.kernels.uploadConstants(engine.noiseCurves[c], c, sizeof(engine.noiseCurves[c]));

  ScratchFrame hostFrame(stack);
  void* scratch = stack->AllocatePinnedBlock(plane, kTagCombineStaging);
  // The pinned block was taken from the stack directly, so it is added to the frame's count by
  // hand; otherwise the frame would not release it.
  ++hostFrame.pushed;
  ScratchFrame gpuFrame(gpuStack);
  GPUBufferRef S[3], R[3], X[3], acc[3], weights, G, work, D, T;
  // These 17 planes each hold A floats, so they alone take 68 bytes per pixel of tile area. They
  // are reused for every tile.
  gpuFrame.AllocateGPU(kTagCombineGPU, &S[0], plane, &S[1], plane, &S[2], plane, &R[0], plane, &R[1], plane, &R[2],
                       plane, &X[0], plane, &X[1], plane, &X[2], plane, &acc[0], plane, &acc[1], plane, &acc[2], plane,
                       &weights, plane, &G, plane, &work, plane, &D, plane, &T, plane, nullptr);

  const int64_t dstStride = destination.width * destination.bytesPerSample;
  for (;;) {
    if (engine.PollCancel()) throw ProcessingError{ProcessingError::kStopped};
    // A limits the padded area of the tile, which is what keeps each tile within the planes
    // allocated above.
    TileRecord* tile = splitter.NextTile(A);
    if (tile == nullptr) break;
    // Starts right after the tile is taken, so whatever fails from here on, including an
    // allocation, reaches the handler that returns it.
    try {
      const TileRecord& t = *tile;
      const int64_t pw = t.paddedWidth, ph = t.paddedHeight, n = pw * ph;
      PyramidGeometry g;
      PyramidGeometry::Compute(g, pw, ph);
      // Declared inside the try block, so the maps are released before the handler runs and before
      // the next tile starts.
      ScratchFrame tileFrame(gpuStack);
      GPUBufferRef maps;
      const int64_t mapFloats = std::max(2 * n, g.PackedFloats());
      tileFrame.AllocateGPU(kTagCombineGPUMaps, &maps, FloatPlaneBytes(mapFloats), nullptr);
      // The whole buffer is cleared, as on the CPU, before the map step writes its part of it.
      GPUFill(maps, mapFloats, 0.0f);

      // The reference: float planes, channel 0's noise maps, colour space;
      // the accumulators start as its planes, the weights at 1.
      UploadTile(*target.api, source, t, scratch, T, S);
      ComputeNoiseMapsGPU(engine, S[0], S[1], S[2], pw, ph, GPUBufferRef{}, maps, GPUBufferRef{}, GPUBufferRef{}, 0,
                          4, gpuStack);
      ToColourSpace(space, S, R, n);
      // Copied from S rather than R, so the average is formed in the image's own channels. It must
      // happen before the loop below overwrites S with the next frame.
      for (int p = 0; p < planes; ++p) target.api->memcpyDtoD(S[p].handle, acc[p].handle, uint64_t(n) * sizeof(float));
      GPUFill(weights, n, 1.0f);

      for (int64_t k = 0; k < others; ++k) {
        // The same two conditions as on the CPU decide which frames count, so a tile gets the same
        // set of frames whichever loop takes it.
        if (engine.frameSlotFlags[k] == 1) continue;
        const Image* aligned = engine.frameImages[k];
        if (aligned == nullptr || !aligned->HoldsPixels()) continue;
        UploadTile(*target.api, *aligned, t, scratch, T, S);
        ToColourSpace(space, S, X, n);
        GPUSubtract(R[0], X[0], D, n);
        ComputeFrameDifferenceGateGPU(D, maps, G, pw, ph, value, profile.bandStats[3], 0, gpuStack);
        GPUSubtract(R[1], X[1], D, n);
        ComputeCoarseDifferenceGateGPU(D, work, pw, ph, profile.bandStats[4], value, gpuStack);
        // G collects the product of the three channel gates in place, with work holding one coarse
        // gate at a time.
        GPUMultiply(G, work, G, n);
        GPUSubtract(R[2], X[2], D, n);
        ComputeCoarseDifferenceGateGPU(D, work, pw, ph, profile.bandStats[5], value, gpuStack);
        GPUMultiply(G, work, G, n);
        // The aligned frame's own samples, before the colour transform.
        for (int p = 0; p < planes; ++p) GPUMultiplyAdd(S[p], G, acc[p], acc[p], n);
        // Adds the gate unrounded. With neighbours gated at 0.5 and 0.25 the weight is 1.75, which
        // is also the divisor of the mean.
        GPUAdd(weights, G, weights, n);
      }

      for (int p = 0; p < planes; ++p) {
        // Dividing in place needs no epsilon, since the weights start at 1 and the gates only add
        // to them.
        GPUDivideEps(acc[p], weights, acc[p], n, 0.0f);
        // The margins select the core out of the padded plane, so neighbouring tiles' pixels are
        // left alone. The conversion to the destination's bit depth happens here, after the mean
        // was formed in float.
        GPUDownloadPlaneRect(acc[p], t.marginLeft, t.marginTop, pw, ph, scratch, T, SampleAt(destination, p, t.x, t.y),
                             destination.bitDepth, dstStride, t.width, t.height, 0, false);
      }
      GPUDownloadPlaneRect(weights, t.marginLeft, t.marginTop, pw, ph, scratch, T,
                           weightPlane + t.y * source.width + t.x, BitDepthFloat,
                           source.width * int64_t(sizeof(float)), t.width, t.height, 0, false);
    } catch (...) {
      // The tile goes back whole; a CPU loop combines it again.
      splitter.ReturnTile(tile);
      // Rows already downloaded need no undoing, because whoever takes the tile next writes the
      // same core of both outputs from the start.
      throw;
    }
  }
}
