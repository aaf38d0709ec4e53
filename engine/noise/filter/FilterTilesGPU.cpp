#include "noise/filter/FilterTilesGPU.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/image/ColourSpace.h"
#include "core/image/DitherTable.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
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
#include "noise/preset/FilterPreset.h"
#include "noise/stages/FilterChannelBandsGPU.h"
#include "noise/stages/NoiseMapsGPU.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagGPULoop = 0x47544C31;
constexpr uint32_t kTagGPUBuffers = 0x47544C32;
constexpr uint32_t kTagGPUStaging = 0x47544C33;
constexpr uint32_t kTagGPUHostBands = 0x47544C34;
constexpr uint32_t kTagGPUTile = 0x47544C35;

// One padded 160 x 160 leaf: a GPU thread can always take leaves.
constexpr int64_t kLeafArea = 25600;
constexpr int64_t kBytesPerSample = 400;

std::atomic<uint64_t> budgetOverride{0};
std::atomic<int64_t> filteredSamples{0};

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// The multi-frame weight as the CPU loop applies it.
const float kWeightScale = FromBits(0x3FC0B816);   // 1.50561786
const float kWeightOffset = FromBits(0xBF01702C);  // -0.50561786

const uint8_t* SampleAt(const Image& image, int p, int64_t x, int64_t y) {
  return image.plane[p] + (y * image.width + x) * image.bytesPerSample;
}
uint8_t* SampleAt(Image& image, int p, int64_t x, int64_t y) {
  return image.plane[p] + (y * image.width + x) * image.bytesPerSample;
}

GPUBufferRef At(GPUBufferRef ref, int64_t offset) { return GPUBufferRef{ref.handle, ref.offset + offset}; }

// The pyramid's grid: levels 0 to 4 halve four times.
constexpr int64_t kPyramidGrid = 16;

// The rectangle a piece is filtered in: the splitter's padded rectangle
// widened to start on the whole image's pyramid grid and to end at the
// image's end or a whole number of grid steps before it. The digital lines
// of the slanted directional means start from a plane's first sample (from
// its last for the mirrored angles) and repeat every two samples, so only
// a plane placed this way meets them where the whole image does: a piece
// placed anywhere else would smooth its samples along other lines, most
// visibly in the outer rows and columns, where the lines are short. (The
// CPU's tiles, cropped on every level, count their lines from the image's
// edges instead, through the LinePhase of each level's region.)
TileRecord OnImageGrid(const TileRecord& tile, int64_t imageWidth, int64_t imageHeight) {
  auto axis = [](int64_t start, int64_t extent, int64_t image, int64_t& first, int64_t& length) {
    const int64_t end = start + extent;
    first = start - start % kPyramidGrid;
    length = image - (image - end) / kPyramidGrid * kPyramidGrid - first;
  };
  TileRecord piece = tile;
  axis(tile.paddedX, tile.paddedWidth, imageWidth, piece.paddedX, piece.paddedWidth);
  axis(tile.paddedY, tile.paddedHeight, imageHeight, piece.paddedY, piece.paddedHeight);
  piece.marginLeft = tile.x - piece.paddedX;
  piece.marginTop = tile.y - piece.paddedY;
  return piece;
}

int64_t PaddedArea(const TileRecord& r) { return r.paddedWidth * r.paddedHeight; }

// The piece area to ask the splitter for and the area the loop's planes
// hold, from the budget's area A: a piece is taken only when its widened
// rectangle fits, unless that would leave out leaves, which every GPU
// thread must be able to take: then the planes are sized for the widest
// rectangle of a piece up to A.
void PieceAreas(const TileSplitter& splitter, int64_t A, int64_t imageWidth, int64_t imageHeight,
                int64_t& request, int64_t& room) {
  request = A;
  room = A;
  int64_t widest = A;
  int64_t largestLeaf = 0;
  for (int64_t i = 0; i < splitter.recordCount; ++i) {
    const TileRecord& r = splitter.records[i];
    if (r.childCount == 0) largestLeaf = std::max(largestLeaf, PaddedArea(r));
    if (PaddedArea(r) > A) continue;
    const int64_t widened = PaddedArea(OnImageGrid(r, imageWidth, imageHeight));
    widest = std::max(widest, widened);
    if (widened > A) request = std::min(request, PaddedArea(r) - 1);
  }
  if (request < std::min(largestLeaf, A)) {
    request = A;
    room = widest;
  }
}

// The device buffers of one loop, sized for the largest piece.
struct LoopBuffers {
  GPUBufferRef dither, weight;
  GPUBufferRef G[6];  // G0..G2 source channels, G3..G5 results
  GPUBufferRef T;     // conversion temporary (the transfers' staging)
  void* staging = nullptr;
  uint8_t* hostBands[3] = {nullptr, nullptr, nullptr};
};

// The device part of one piece: noise maps, colour space, each channel's
// bands, colour space back; band buffers downloaded into the host ones.
void FilterTileGPU(FilterEngine& engine, const LoopBuffers& b, ImageBitDepth dstDepth, const TileRecord& tile,
                   int64_t pw, int64_t ph, bool singlePlane, const bool wantBands[3], GrowingMemoryStack* gpuStack) {
  const NoiseProfile& profile = *engine.profile;
  const int32_t space = IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 1;
  const int64_t bandCount = engine.preset->veryLowFreq == 1 ? 4 : 3;
  const int64_t n = pw * ph;
  PyramidGeometry geometry;
  PyramidGeometry::Compute(geometry, pw, ph);
  const int64_t channelBytes = FloatPlaneBytes(n);
  const int64_t mapBytes = FloatPlaneBytes(std::max(2 * n, geometry.PackedFloats()));
  // Band planes kept whole vectors apart.
  const int64_t bandStride = channelBytes / 4;

  ScratchFrame frame(gpuStack);
  GPUBufferRef C[3], N[3], B[3];
  frame.AllocateGPU(kTagGPUTile, &B[0], wantBands[0] ? 4 * channelBytes : 0, &B[1],
                    wantBands[1] ? 4 * channelBytes : 0, &B[2], wantBands[2] ? 4 * channelBytes : 0, &C[0],
                    channelBytes, &C[1], channelBytes, &C[2], channelBytes, &N[0], mapBytes, &N[1], mapBytes, &N[2],
                    mapBytes, nullptr);

  ComputeNoiseMapsGPU(engine, b.G[0], b.G[1], b.G[2], pw, ph, b.weight, N[0], N[1], N[2], 0, bandCount, gpuStack);
  switch (space) {
    case 0: GPUCopyPlanes3(b.G[0], b.G[1], b.G[2], C[0], C[1], C[2], n); break;
    case 2: GPURGBToYCrCbSymmetric(b.G[0], b.G[1], b.G[2], C[0], C[1], C[2], n); break;
    default: GPURGBToYCrCb(b.G[0], b.G[1], b.G[2], C[0], C[1], C[2], n); break;
  }

  const KeptArea kept{tile.marginTop, tile.marginLeft, tile.width, tile.height};
  // A single-plane source filters channel 0 alone; its bands go into
  // whichever band buffer was asked for and are copied to the others.
  int bandsOf0 = 0;
  if (singlePlane && !wantBands[0]) bandsOf0 = wantBands[1] ? 1 : 2;
  FilterChannelBandsGPU(C[0], b.G[3], N[0], pw, ph, kept, engine.params[0], profile.bandStats[3], B[bandsOf0],
                        bandStride, gpuStack);
  GPUApi* api = CurrentGPUStepTarget("FilterTileGPU").api;
  if (!singlePlane) {
    for (int c = 1; c < 3; ++c) {
      FilterChannelBandsGPU(C[c], b.G[3 + c], N[c], pw, ph, kept, engine.params[c], profile.bandStats[3 + c], B[c],
                            bandStride, gpuStack);
    }
  } else {
    api->memcpyDtoD(C[1].handle, b.G[4].handle, uint64_t(n) * sizeof(float));
    api->memcpyDtoD(C[2].handle, b.G[5].handle, uint64_t(n) * sizeof(float));
    for (int j = 0; j < 3; ++j) {
      if (wantBands[j] && j != bandsOf0) {
        api->memcpyDtoD(B[bandsOf0].handle, B[j].handle, uint64_t(4 * channelBytes));
      }
    }
  }
  switch (space) {
    case 0: GPUCopyPlanes3(b.G[3], b.G[4], b.G[5], b.G[3], b.G[4], b.G[5], n); break;
    case 2: GPUYCrCbSymmetricToRGB(b.G[3], b.G[4], b.G[5], b.G[3], b.G[4], b.G[5], n); break;
    default: GPUYCrCbToRGB(b.G[3], b.G[4], b.G[5], b.G[3], b.G[4], b.G[5], n); break;
  }

  // The three finest band planes, in the destination's format without
  // dither, one plane at a time: each is moved to the start of the free
  // source plane G0 (an exact scaling by 1) and goes through the staging
  // buffer from there, so that no conversion outgrows the staging buffer
  // (a 16-bit plane of four bands would) and every download starts at its
  // buffer's start.
  const int64_t bytesPerSample = dstDepth == BitDepthFloat ? 4 : (dstDepth == BitDepth16 ? 2 : 1);
  for (int j = 0; j < 3; ++j) {
    if (!wantBands[j]) continue;
    for (int k = 0; k < 3; ++k) {
      GPUScale(At(B[j], k * bandStride), b.G[0], n, 1.0f);
      GPUDownloadPlane(b.G[0], b.T, 0, b.hostBands[j] + k * n * bytesPerSample, dstDepth, pw, ph, false);
    }
  }
}

}  // namespace

int64_t GPUTileArea(int64_t imageArea, uint64_t budgetBytes, int64_t threadsPerDevice) {
  const uint64_t threads = threadsPerDevice < 1 ? 1 : uint64_t(threadsPerDevice);
  const uint64_t fits = budgetBytes / kBytesPerSample / threads;
  const int64_t area = int64_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(imageArea, 0)), fits));
  return std::max(kLeafArea, area);
}

void SetGPUFilterBudgetForTesting(uint64_t bytes) { budgetOverride.store(bytes); }
int64_t GPUFilteredSamples() { return filteredSamples.load(); }
void ResetGPUFilteredSamples() { filteredSamples.store(0); }

void FilterTilesGPU(FilterEngine& engine, const Image& source, Image& destination, const float* weightPlane,
                    Image* bandImage0, Image* bandImage1, Image* bandImage2, TileSplitter& splitter,
                    GrowingMemoryStack* stack, GrowingMemoryStack* gpuStack) {
  Image* bandImages[3] = {bandImage0, bandImage1, bandImage2};
  const bool wantBands[3] = {bandImage0 != nullptr, bandImage1 != nullptr, bandImage2 != nullptr};
  const bool singlePlane = source.singlePlane;
  const ImageBitDepth dstDepth = destination.bitDepth;
  const bool dither = dstDepth != BitDepthFloat;

  // 1: the slot's kernels and the piece size.
  const GPUStepTarget target = CurrentGPUStepTarget("FilterTilesGPU");
  GPUManager* manager = TheGPUManager.load();
  uint64_t budget = budgetOverride.load();
  if (budget == 0 && manager != nullptr) budget = manager->DeviceMemoryBudget();
  const int64_t budgetArea = GPUTileArea(source.width * source.height, budget, ActiveGPUSettings.threadsPerDevice);
  int64_t request = 0, A = 0;
  PieceAreas(splitter, budgetArea, source.width, source.height, request, A);
  const int64_t planeBytes = FloatPlaneBytes(A);

  LoopBuffers b;
  ScratchFrame gpuFrame(gpuStack);
  gpuFrame.AllocateGPU(kTagGPULoop, &b.dither, dither ? int64_t(sizeof(float)) * DitherTableSize : 0, &b.weight,
                       weightPlane != nullptr ? planeBytes : 0, nullptr);

  // 2-3: the noise curves as the thread's constant areas; the dither table.
  for (int c = 0; c < 3; ++c) {
    target.kernels.uploadConstants(engine.noiseCurves[c], c, sizeof(engine.noiseCurves[c]));
  }
  if (dither) target.api->memcpyHtoD(DitherTable, b.dither.handle, sizeof(float) * DitherTableSize, 0);

  // 4: staging, host band buffers and the per-loop device planes.
  ScratchFrame hostFrame(stack);
  b.staging = stack->AllocatePinnedBlock(planeBytes, kTagGPUStaging);
  ++hostFrame.pushed;
  const int64_t bandHostBytes = 4 * A * destination.bytesPerSample;
  hostFrame.Allocate(kTagGPUHostBands, &b.hostBands[0], wantBands[0] ? bandHostBytes : 0, &b.hostBands[1],
                     wantBands[1] ? bandHostBytes : 0, &b.hostBands[2], wantBands[2] ? bandHostBytes : 0, nullptr);
  gpuFrame.AllocateGPU(kTagGPUBuffers, &b.G[0], planeBytes, &b.G[1], planeBytes, &b.G[2], planeBytes, &b.G[3],
                       planeBytes, &b.G[4], planeBytes, &b.G[5], planeBytes, &b.T, planeBytes, nullptr);
  const float imageArea = static_cast<float>(source.width * source.height);

  for (;;) {
    if (engine.PollCancel()) throw ProcessingError{ProcessingError::kStopped};
    TileRecord* held = splitter.NextTile(request);
    if (held == nullptr) break;
    try {
      const TileRecord piece = OnImageGrid(*held, source.width, source.height);
      const TileRecord* tile = &piece;
      const int64_t pw = tile->paddedWidth;
      const int64_t ph = tile->paddedHeight;
      const int64_t n = pw * ph;

      // 3: the padded rectangle as floats; a single-plane source serves
      // all three planes.
      const int64_t srcStride = source.width * source.bytesPerSample;
      const int planes = singlePlane ? 1 : 3;
      for (int p = 0; p < planes; ++p) {
        GPUUploadPlaneAsFloat(SampleAt(source, p, tile->paddedX, tile->paddedY), source.bitDepth, srcStride,
                              b.staging, b.T, b.G[p], pw, ph);
      }
      if (singlePlane) {
        target.api->memcpyDtoD(b.G[0].handle, b.G[1].handle, uint64_t(n) * sizeof(float));
        target.api->memcpyDtoD(b.G[0].handle, b.G[2].handle, uint64_t(n) * sizeof(float));
      }
      // 4: the multi-frame weight, as the CPU loop turns it.
      if (weightPlane != nullptr) {
        const float* first = weightPlane + tile->paddedY * source.width + tile->paddedX;
        GPUUploadPlane(first, BitDepthFloat, source.width * int64_t(sizeof(float)), b.staging, b.weight.handle, pw,
                       ph);
        GPUScaleOffset(b.weight, b.weight, n, kWeightScale, kWeightOffset);
        GPURsqrtAbs(b.weight, b.weight, n);
      }

      // 5: the device part.
      FilterTileGPU(engine, b, dstDepth, *tile, pw, ph, singlePlane, wantBands, gpuStack);

      // 6: the core into the destination, dithered as the CPU conversion.
      const int64_t dstStride = destination.width * destination.bytesPerSample;
      const int dstPlanes = destination.singlePlane ? 1 : 3;
      for (int p = 0; p < dstPlanes; ++p) {
        GPUDownloadPlaneRect(b.G[3 + p], tile->marginLeft, tile->marginTop, pw, ph, b.staging, b.T,
                             SampleAt(destination, p, tile->x, tile->y), dstDepth, dstStride, tile->width,
                             tile->height, b.dither.handle, dither);
      }
      // 7: the band images, already in the destination's format.
      const int64_t core = tile->marginTop * pw + tile->marginLeft;
      for (int j = 0; j < 3; ++j) {
        Image* band = bandImages[j];
        if (band == nullptr) continue;
        const int64_t bps = band->bytesPerSample;
        const int64_t bandStride = band->width * bps;
        for (int k = 0; k < 3; ++k) {
          ConvertSampleRows(b.hostBands[j] + (k * n + core) * bps, band->bitDepth, pw * bps,
                            SampleAt(*band, k, tile->x, tile->y), band->bitDepth, bandStride, tile->width,
                            tile->height);
        }
      }
      filteredSamples.fetch_add(tile->width * tile->height);
      // 8.
      engine.AddProgress(static_cast<float>(tile->width) * static_cast<float>(tile->height) / imageArea);
    } catch (...) {
      // The piece goes back whole; a CPU loop rewrites its core.
      splitter.ReturnTile(held);
      throw;
    }
  }
}
