/*
 * Combines the reference with its aligned neighbours tile by tile on one CPU thread. Each tile is
 * read with its margins, and the reference yields noise maps and colour-transformed planes. Every
 * usable neighbour is then compared with these planes to get a gate per pixel, and its original
 * samples are added to the accumulators with that gate as weight. Dividing by the summed weights
 * gives the output. Several threads may run the loop on one splitter, each with its own scratch
 * stack; 8-bit frames are summed in integers and other depths in floats.
 */
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"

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
#include "noise/multiframe/FrameDifferenceGates.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagCombineLoop = 0x4D46544C;
constexpr uint32_t kTagCombineMaps = 0x4D46544D;
constexpr int64_t kLargestTileArea = 112 * 112;

// The scratch planes are allocated once for the whole loop, so they must hold the largest padded
// tile the last splitter level contains. The result never falls below 112 * 112 = 12544.
int64_t LargestLeafArea(const TileSplitter& splitter) {
  int64_t largest = kLargestTileArea;
  if (splitter.levelCount > 0) {
    const TileSplitter::Level& leaves = splitter.levels[splitter.levelCount - 1];
    for (int64_t i = 0; i < leaves.count; ++i) {
      largest = std::max(largest, leaves.first[i].paddedWidth * leaves.first[i].paddedHeight);
    }
  }
  return largest;
}

// The padded rectangle of an image as three float planes (0..255); a
// single-plane image gives its plane three times.
void ToFloatPlanes(const Image& image, const TileRecord& t, float* const out[3]) {
  const int64_t n = t.paddedWidth * t.paddedHeight;
  for (int p = 0; p < 3; ++p) {
    // Relies on plane 0 having been converted in the first round of the loop.
    if (p > 0 && image.singlePlane) {
      std::memcpy(out[p], out[0], static_cast<size_t>(n) * sizeof(float));
      continue;
    }
    PixelOps::CopySrc2FloatRect(image.plane[p], image.bitDepth, image.width, t.paddedX, t.paddedY, t.paddedWidth,
                                t.paddedHeight, out[p]);
  }
}

// Points at the tile's core, not its padded rectangle. The offset is counted in samples of T, so T
// has to match the bit depth of the image.
template <class T>
const T* CoreRow(const Image& image, int p, const TileRecord& t, int64_t row) {
  const int plane = image.singlePlane ? 0 : p;
  return reinterpret_cast<const T*>(image.plane[plane]) + (t.y + row) * image.width + t.x;
}

}  // namespace

// Adding half the weight before the integer division does the rounding. A reference sample of 100
// at weight 8 and an aligned one of 110 at weight 4 give acc 1240 and weight 12, and (6 + 1240) /
// 12 = 103. Weight 0 gives 0 instead of a division by zero.
void TileAccumDivide8(const uint16_t* acc, const uint8_t* weight, uint8_t* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t w = weight[i];
    out[i] = static_cast<uint8_t>(w == 0 ? 0 : std::min<uint32_t>((w / 2 + acc[i]) / w, 255u));
  }
}

void FilterMultiFrameTilesCPU(FilterEngine& engine, const Image& source, Image& destination, float* weightPlane,
                              TileSplitter& splitter, GrowingMemoryStack* stack) {
  const NoiseProfile& profile = *engine.profile;
  // An unknown colour space falls back to entry 1, which keeps the table lookups below in range.
  const int32_t space = IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 1;
  const MultiFrameSettings& settings = *engine.frameList;
  const int64_t others = 2 * std::clamp<int64_t>(settings.radius, 0, MultiFrameSettings::kMaxRadius);
  const float value = settings.gateStrength;
  const ImageBitDepth depth = source.bitDepth;
  const bool eightBit = depth == BitDepth8;
  const int planes = source.singlePlane ? 1 : 3;

  const int64_t largest = LargestLeafArea(splitter);
  const int64_t plane = FloatPlaneBytes(largest);
  ScratchFrame loopFrame(stack);
  float *S[3], *R[3], *A[3], *G, *work, *D;
  void* acc[3];
  void* weights;
  uint8_t* gateBytes;
  // 8-bit sums take two bytes a sample, rounded up to a multiple of 32: an area of 12550 needs
  // 25100 bytes and gets 25120.
  const int64_t accBytes = eightBit ? (largest * 2 + 31) / 32 * 32 : plane;
  loopFrame.Allocate(kTagCombineLoop, &S[0], plane, &S[1], plane, &S[2], plane, &R[0], plane, &R[1], plane, &R[2],
                     plane, &A[0], plane, &A[1], plane, &A[2], plane, &G, plane, &work, plane, &D, plane, &acc[0],
                     accBytes, &acc[1], accBytes, &acc[2], accBytes, &weights, eightBit ? largest : plane, &gateBytes,
                     eightBit ? largest : 0, nullptr);

  for (;;) {
    // Checked while no tile is in hand, so the exception leaves nothing to give back to the
    // splitter.
    if (engine.PollCancel()) throw ProcessingError{ProcessingError::kStopped};
    TileRecord* tile = splitter.NextTile(0);
    if (tile == nullptr) break;
    const TileRecord& t = *tile;
    const int64_t pw = t.paddedWidth;
    const int64_t ph = t.paddedHeight;
    const int64_t n = pw * ph;
    const int64_t cw = t.width;
    const int64_t ch = t.height;
    const int64_t cn = cw * ch;
    // Index of the first core pixel within a padded plane. Margins of 8 and a padded width of 112
    // give 8 * 112 + 8 = 904.
    const int64_t core = t.marginTop * pw + t.marginLeft;

    ScratchFrame tileFrame(stack);
    PyramidGeometry g;
    PyramidGeometry::Compute(g, pw, ph);
    float* maps;
    // The packed pyramid can need more or less than two planes, so the larger size is reserved,
    // and all of it is cleared before the maps are computed.
    tileFrame.Allocate(kTagCombineMaps, &maps, FloatPlaneBytes(std::max(2 * n, g.PackedFloats())), nullptr);
    std::memset(maps, 0, static_cast<size_t>(std::max(2 * n, g.PackedFloats())) * sizeof(float));

    // The reference: float planes, channel 0's noise maps, colour space.
    ToFloatPlanes(source, t, S);
    // Must run before the loop over the other frames, which reuses S for their samples. After this
    // step the reference is needed only as R and in the accumulators.
    ComputeNoiseMaps(engine, S[0], S[1], S[2], pw, ph, nullptr, maps, nullptr, nullptr, 0, 4, stack);
    ColourSpaceTable.forward[space](S[0], S[1], S[2], R[0], R[1], R[2], n);

    // Accumulators over the core, packed with row length cw.
    if (eightBit) {
      // Weights are counted in eighths, so the reference enters with 8 and its samples are
      // multiplied by 8 to match. If no other frame contributes, (4 + 8v) / 8 returns the sample v
      // unchanged.
      std::memset(weights, 8, static_cast<size_t>(cn));
      for (int p = 0; p < planes; ++p) {
        for (int64_t row = 0; row < ch; ++row) {
          ScaleBytesToInt16(CoreRow<uint8_t>(source, p, t, row), static_cast<uint16_t*>(acc[p]) + row * cw, cw, 8);
        }
      }
    } else {
      std::fill(static_cast<float*>(weights), static_cast<float*>(weights) + cn, 1.0f);
      for (int p = 0; p < planes; ++p) {
        PixelOps::CopySrc2FloatRect(source.plane[p], depth, source.width, t.x, t.y, cw, ch,
                                    static_cast<float*>(acc[p]));
      }
    }

    for (int64_t k = 0; k < others; ++k) {
      // A skipped frame adds neither samples nor weight, so the mean stays correct for those that
      // remain.
      if (engine.frameSlotFlags[k] == 1) continue;
      const Image* aligned = engine.frameImages[k];
      if (aligned == nullptr || !aligned->HoldsPixels()) continue;
      ToFloatPlanes(*aligned, t, S);
      ColourSpaceTable.forward[space](S[0], S[1], S[2], A[0], A[1], A[2], n);

      SubtractArrays(R[0], A[0], D, n);
      // Channel 0 gets the detailed gate with noise maps, channels 1 and 2 the coarse one. The
      // three are multiplied, so a clear difference in one channel is enough to shut the frame out
      // at that pixel.
      ComputeFrameDifferenceGate(D, maps, G, pw, ph, value, profile.bandStats[3], 0, stack);
      SubtractArrays(R[1], A[1], D, n);
      ComputeCoarseDifferenceGate(D, work, pw, ph, profile.bandStats[4], value, stack);
      MultiplyArrays(G, work, G, n);
      SubtractArrays(R[2], A[2], D, n);
      ComputeCoarseDifferenceGate(D, work, pw, ph, profile.bandStats[5], value, stack);
      MultiplyArrays(G, work, G, n);

      for (int64_t row = 0; row < ch; ++row) {
        const float* gRow = G + core + row * pw;
        if (eightBit) {
          uint8_t* gb = gateBytes + row * cw;
          // Gates become whole eighths, for example 0.5 becomes 4. The same bytes weight the
          // samples and go into the weight sum, so rounding cannot make the two disagree.
          ScaleFloatToBytes(gRow, gb, cw, 8.0f);
          for (int p = 0; p < planes; ++p) {
            MulAddBytesToInt16(CoreRow<uint8_t>(*aligned, p, t, row), gb, static_cast<uint16_t*>(acc[p]) + row * cw,
                               cw);
          }
          uint8_t* wRow = static_cast<uint8_t*>(weights) + row * cw;
          // With gates of at most 1 and ten other frames, the weight reaches at most 11 * 8 = 88
          // and the sample sum 88 * 255 = 22440, which fit the 8-bit and 16-bit accumulators.
          for (int64_t i = 0; i < cw; ++i) wRow[i] = static_cast<uint8_t>(wRow[i] + gb[i]);
        } else {
          for (int p = 0; p < planes; ++p) {
            // The aligned frame's own samples (before the colour transform)
            // on the 0..255 scale.
            float* accRow = static_cast<float*>(acc[p]) + row * cw;
            MultiplyAddArrays(S[p] + core + row * pw, gRow, accRow, accRow, cw);
          }
          float* wRow = static_cast<float*>(weights) + row * cw;
          AddArrays(wRow, gRow, wRow, cw);
        }
      }
    }

    // The combined core and its weights.
    for (int p = 0; p < planes; ++p) {
      for (int64_t row = 0; row < ch; ++row) {
        // Accumulators are packed to the core while the destination has full image rows, so the
        // two are stepped separately. Margins only feed the gates and are not written.
        uint8_t* out = destination.plane[p] + ((t.y + row) * destination.width + t.x) * destination.bytesPerSample;
        if (eightBit) {
          TileAccumDivide8(static_cast<uint16_t*>(acc[p]) + row * cw, static_cast<uint8_t*>(weights) + row * cw, out,
                           cw);
        } else {
          // No offset is needed in the division: the weight starts at 1 for the reference and the
          // gates only add to it.
          DivideByOffsetArray(static_cast<float*>(acc[p]) + row * cw, static_cast<float*>(weights) + row * cw,
                              reinterpret_cast<float*>(out), cw, 0.0f);
        }
      }
    }
    for (int64_t row = 0; row < ch; ++row) {
      float* wOut = weightPlane + (t.y + row) * source.width + t.x;
      if (eightBit) {
        // Turns eighths back into a number of frames, so a stored 12 becomes 1.5 and both depths
        // deliver the same unit.
        ScaleBytesToFloat(static_cast<uint8_t*>(weights) + row * cw, wOut, cw, 0.125f);
      } else {
        std::memcpy(wOut, static_cast<float*>(weights) + row * cw, static_cast<size_t>(cw) * sizeof(float));
      }
    }
  }
}
