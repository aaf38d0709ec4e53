/*
 * Denoises the image one padded tile at a time on the calling thread and writes back the tile's
 * core alone. The planes S, R, W and B are allocated once for the largest leaf and reused, while
 * the colour planes C and noise maps N get a frame per tile. Data runs from S to both N and C,
 * then through the band filter into R and B, and from there into the output images. The engine's
 * noise curves and channel parameters are read but not built here, so the caller must fill them
 * before any thread enters the loop.
 */
#include "noise/filter/FilterTilesCPU.h"

#include <algorithm>
#include <cstring>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdArray.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/ProcessingError.h"
#include "noise/filter/TileSplitter.h"
#include "noise/preset/FilterPreset.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagTileLoop = 0x544C5031;
constexpr uint32_t kTagTileFrame = 0x544C5032;

// The largest padded tile any caller's splitter hands out: a 96 x 96 core
// with margins of 32.
constexpr int64_t kLargestTileArea = 160 * 160;

// The weight of the multi-frame path enters as 1 / sqrt(|a x value + b|),
// i.e. value - 0.50561786 x (1 - value) under the root.
float FromBits(uint32_t bits) {
  // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules. The GPU
  // loop uses the same two patterns, so change them together or CPU and GPU tiles will weigh
  // differently.
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
const float kWeightScale = FromBits(0x3FC0B816);   // 1.50561786
const float kWeightOffset = FromBits(0xBF01702C);  // -0.50561786

// Rows are packed without padding and nothing is range-checked: with width 100 and 2 bytes per
// sample, x = 5, y = 2 lies at byte (200 + 5) x 2 = 410.
const uint8_t* SampleAt(const Image& image, int p, int64_t x, int64_t y) {
  return image.plane[p] + (y * image.width + x) * image.bytesPerSample;
}
uint8_t* SampleAt(Image& image, int p, int64_t x, int64_t y) {
  return image.plane[p] + (y * image.width + x) * image.bytesPerSample;
}

// The padded area of the largest leaf: the loop's buffers hold any leaf.
int64_t LargestLeafArea(const TileSplitter& splitter) {
  // Starting from the fixed area keeps the buffers usable when the splitter has no levels; a
  // larger leaf in the last level raises it.
  int64_t largest = kLargestTileArea;
  if (splitter.levelCount > 0) {
    const TileSplitter::Level& leaves = splitter.levels[splitter.levelCount - 1];
    for (int64_t i = 0; i < leaves.count; ++i) {
      largest = std::max(largest, leaves.first[i].paddedWidth * leaves.first[i].paddedHeight);
    }
  }
  return largest;
}

}  // namespace

void FilterTilesCPU(FilterEngine& engine, const Image& source, Image& destination, const float* weightPlane,
                    Image* bandImage0, Image* bandImage1, Image* bandImage2, TileSplitter& splitter,
                    GrowingMemoryStack* stack) {
  const NoiseProfile& profile = *engine.profile;
  // Must match the fallback in ComputeFilterParams, or the direction modes would belong to another
  // colour space than the transforms used here.
  const int32_t space = IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 1;
  const int64_t bandCount = engine.preset->veryLowFreq == 1 ? 4 : 3;
  Image* bandImages[3] = {bandImage0, bandImage1, bandImage2};
  const bool threePlanes = !source.singlePlane;

  // Frame 1: sized once for the largest tile.
  const int64_t largest = LargestLeafArea(splitter);
  const int64_t planeBytes = FloatPlaneBytes(largest);
  const int64_t bandBytes = FloatPlaneBytes(4 * largest);
  ScratchFrame loopFrame(stack);
  float *S[3], *R[3], *W, *B[3];
  // Buffers nobody needs are requested with size 0, and the code below relies on B[j] being null
  // for them.
  loopFrame.Allocate(kTagTileLoop, &S[0], planeBytes, &S[1], planeBytes, &S[2], planeBytes, &R[0], planeBytes,
                     &R[1], planeBytes, &R[2], planeBytes, &W, weightPlane != nullptr ? planeBytes : 0, &B[0],
                     bandImages[0] != nullptr ? bandBytes : 0, &B[1], bandImages[1] != nullptr ? bandBytes : 0,
                     &B[2], bandImages[2] != nullptr ? bandBytes : 0, nullptr);
  const float imageArea = static_cast<float>(source.width * source.height);

  for (;;) {
    // Polled before a tile is taken, so a stop never leaves a tile handed out but unwritten by
    // this loop.
    if (engine.PollCancel()) throw ProcessingError{ProcessingError::kStopped};
    TileRecord* tile = splitter.NextTile(0);
    if (tile == nullptr) break;
    const int64_t pw = tile->paddedWidth;
    const int64_t ph = tile->paddedHeight;
    const int64_t n = pw * ph;

    // Source to float; a single-plane source serves all three planes.
    const int64_t srcStride = source.width * source.bytesPerSample;
    ConvertSampleRows(SampleAt(source, 0, tile->paddedX, tile->paddedY), source.bitDepth, srcStride, S[0],
                      BitDepthFloat, pw * 4, pw, ph);
    for (int p = 1; p < 3; ++p) {
      if (threePlanes) {
        ConvertSampleRows(SampleAt(source, p, tile->paddedX, tile->paddedY), source.bitDepth, srcStride, S[p],
                          BitDepthFloat, pw * 4, pw, ph);
      } else {
        // The noise maps and the colour transform read three planes, so the grey plane is
        // repeated.
        std::memcpy(S[p], S[0], static_cast<size_t>(n) * sizeof(float));
      }
    }
    if (weightPlane != nullptr) {
      for (int64_t row = 0; row < ph; ++row) {
        const float* in = weightPlane + (tile->paddedY + row) * source.width + tile->paddedX;
        // Gives W = 1 / sqrt(|1.50561786 v - 0.50561786|): v = 1 yields 1 and v = 0 about 1.41.
        // Below v of about 0.336 the sum is negative, which is why the absolute value is taken.
        AffineArray(in, W + row * pw, pw, kWeightScale, kWeightOffset);
        RsqrtAbsArray(W + row * pw, W + row * pw, pw);
      }
    }

    {
      // This frame ends before the core is copied out; R and B must therefore live in the outer
      // frame.
      ScratchFrame tileFrame(stack);
      PyramidGeometry geometry;
      PyramidGeometry::Compute(geometry, pw, ph);
      const int64_t mapBytes = FloatPlaneBytes(std::max(2 * n, geometry.PackedFloats()));
      const int64_t channelBytes = FloatPlaneBytes(n);
      float *C[3], *N[3];
      tileFrame.Allocate(kTagTileFrame, &C[0], channelBytes, &C[1], channelBytes, &C[2], channelBytes, &N[0],
                         mapBytes, &N[1], mapBytes, &N[2], mapBytes, nullptr);

      // The noise curves are indexed by RGB channel, so the maps are taken from S and not from the
      // converted planes C.
      ComputeNoiseMaps(engine, S[0], S[1], S[2], pw, ph, weightPlane != nullptr ? W : nullptr, N[0], N[1], N[2], 0,
                       bandCount, stack);
      ColourSpaceTable.forward[space](S[0], S[1], S[2], C[0], C[1], C[2], n);

      // Besides the core's place in the tile, the filter gets the tile's place in the image, so
      // that directional lines are counted from the image's edges and agree between tiles.
      const KeptArea kept{tile->marginTop, tile->marginLeft, tile->width, tile->height,
                          tile->paddedX,   tile->paddedY,    source.width, source.height};
      // A single-plane source filters channel 0 alone; its bands go into
      // whichever band buffer was asked for and are copied to the others.
      float* bands0 = B[0];
      if (!threePlanes && bands0 == nullptr) bands0 = B[1] != nullptr ? B[1] : B[2];
      // Entries 3 to 5 of bandStats go with working channels 0 to 2, whereas params is indexed
      // from 0.
      FilterChannelBands(C[0], R[0], N[0], pw, ph, kept, engine.params[0], profile.bandStats[3], bands0, stack);
      if (threePlanes) {
        for (int c = 1; c < 3; ++c) {
          FilterChannelBands(C[c], R[c], N[c], pw, ph, kept, engine.params[c], profile.bandStats[3 + c], B[c],
                             stack);
        }
      } else {
        // The inverse transform below needs all three planes, so the unfiltered channels are
        // passed through.
        std::memcpy(R[1], C[1], static_cast<size_t>(n) * sizeof(float));
        std::memcpy(R[2], C[2], static_cast<size_t>(n) * sizeof(float));
        for (int j = 0; j < 3; ++j) {
          if (B[j] != nullptr && B[j] != bands0) std::memcpy(B[j], bands0, static_cast<size_t>(4 * n) * sizeof(float));
        }
      }
      ColourSpaceTable.inverse[space](R[0], R[1], R[2], R[0], R[1], R[2], n);
    }

    // The core into the destination. A single-plane destination takes
    // working channel 0's result: in RGB that is the only channel that was
    // filtered (the others are unfiltered copies), and in the YCrCb spaces
    // the three planes carry the same grey.
    const int64_t core = tile->marginTop * pw + tile->marginLeft;
    const int64_t dstStride = destination.width * destination.bytesPerSample;
    const int planes = destination.singlePlane ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
      // Only the core is written, which leaves the margins to neighbouring tiles. With margins of
      // 16 and pw = 128 it starts at 16 x 128 + 16 = 2064.
      CopyFloat2DstRect(R[p] + core, pw * 4, SampleAt(destination, p, tile->x, tile->y), destination.bitDepth,
                        dstStride, tile->width, tile->height);
    }
    for (int j = 0; j < 3; ++j) {
      Image* band = bandImages[j];
      if (band == nullptr) continue;
      const int64_t bandStride = band->width * band->bytesPerSample;
      for (int k = 0; k < 3; ++k) {
        // Band planes lie n samples apart, n being this tile's padded area and not the allocated
        // maximum; the fourth plane is not shown.
        ConvertSampleRows(B[j] + k * n + core, BitDepthFloat, pw * 4, SampleAt(*band, k, tile->x, tile->y),
                          band->bitDepth, bandStride, tile->width, tile->height);
      }
    }
    // Counts the core without its margins, so overlaps are not counted twice: a 96 x 96 core of a
    // 960 x 960 image adds 0.01.
    engine.AddProgress(static_cast<float>(tile->width) * static_cast<float>(tile->height) / imageArea);
  }
}
