/*
 * Splits one working channel of the source into its three finest bands and stores one band per
 * destination plane. Each thread takes leaf tiles from the shared splitter, converts the padded
 * rectangle to float, moves it to the profile's colour space and computes the bands there. Only
 * the core of each tile is written, and leaf cores do not overlap, so threads sharing one
 * destination write different samples.
 */
#include "noise/filter/FreqImageTiles.h"

#include <algorithm>
#include <cstring>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/TileSplitter.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagFreqLoop = 0x46514C31;
constexpr uint32_t kTagFreqTile = 0x46514C32;

// A 96 x 96 core with margins of 16 is at most 128 x 128; thin cores get
// margins of 40 and stay under 160 x 160.
constexpr int64_t kLargestTileArea = 160 * 160;

}  // namespace

bool FreqImageTiles(FilterEngine& engine, const Image& source, int64_t channel, Image& destination,
                    TileSplitter& splitter, GrowingMemoryStack* stack) {
  const int32_t space = IsValidColourSpace(engine.profile->colourSpace) ? engine.profile->colourSpace : 1;
  int64_t largest = kLargestTileArea;
  if (splitter.levelCount > 0) {
    const TileSplitter::Level& leaves = splitter.levels[splitter.levelCount - 1];
    // NextTile(0) hands out leaves only, so the last level bounds what the loop can meet. The six
    // planes are allocated once and must hold the largest padded leaf.
    for (int64_t i = 0; i < leaves.count; ++i) {
      largest = std::max(largest, leaves.first[i].paddedWidth * leaves.first[i].paddedHeight);
    }
  }
  const int64_t planeBytes = FloatPlaneBytes(largest);
  ScratchFrame loopFrame(stack);
  float *S[3], *F[3];
  loopFrame.Allocate(kTagFreqLoop, &S[0], planeBytes, &S[1], planeBytes, &S[2], planeBytes, &F[0], planeBytes,
                     &F[1], planeBytes, &F[2], planeBytes, nullptr);
  const float imageArea = static_cast<float>(source.width * source.height);
  const int64_t srcStride = source.width * source.bytesPerSample;

  for (;;) {
    TileRecord* tile = splitter.NextTile(0);
    if (tile == nullptr) return true;
    const int64_t pw = tile->paddedWidth;
    const int64_t ph = tile->paddedHeight;
    const int64_t n = pw * ph;
    for (int p = 0; p < 3; ++p) {
      // A single-plane source feeds its one plane to all three inputs of the colour transform.
      const int q = source.singlePlane ? 0 : p;
      const uint8_t* from = source.plane[q] + (tile->paddedY * source.width + tile->paddedX) * source.bytesPerSample;
      ConvertSampleRows(from, source.bitDepth, srcStride, S[p], BitDepthFloat, pw * 4, pw, ph);
    }
    {
      ScratchFrame tileFrame(stack);
      const int64_t bytes = FloatPlaneBytes(n);
      float* C[3];
      tileFrame.Allocate(kTagFreqTile, &C[0], bytes, &C[1], bytes, &C[2], bytes, nullptr);
      ColourSpaceTable.forward[space](S[0], S[1], S[2], C[0], C[1], C[2], n);
      // The channel indexes C unchecked, so callers must pass 0, 1 or 2.
      ComputeBandImages(C[channel], F[0], F[1], F[2], pw, ph);
    }
    // Index of the first core sample in a padded plane: with margins of 16 and pw = 128 it is 16 *
    // 128 + 16 = 2064.
    const int64_t core = tile->marginTop * pw + tile->marginLeft;
    for (int k = 0; k < 3; ++k) {
      uint8_t* to = destination.plane[k] + (tile->y * destination.width + tile->x) * destination.bytesPerSample;
      ConvertSampleRows(F[k] + core, BitDepthFloat, pw * 4, to, destination.bitDepth,
                        destination.width * destination.bytesPerSample, tile->width, tile->height);
    }
    // Progress counts core samples, not padded ones, so overlapping margins are not counted twice.
    engine.AddProgress(static_cast<float>(tile->width) * static_cast<float>(tile->height) / imageArea);
    // The tile in hand is finished before a stop request is heeded.
    if (engine.PollCancel()) return false;
  }
}
