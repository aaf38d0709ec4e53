// The local band levels of one block: what every estimate of the quiet
// spots is read from, in the picture and on the synthetic noise planes
// alike.

#include "noise/measure/WeakTextureNoise.h"

#include <algorithm>
#include <cmath>

#include "core/image/Image.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/PyramidGeometry.h"

namespace {

constexpr int64_t kSide = WeakTextureNoise::kBlockSide;
static_assert(WindowNoiseScale::kSide == kSide && WindowNoiseScale::kBands == WeakTextureNoise::kBands);
constexpr int64_t kArea = kSide * kSide;
// How far, in samples of a band, the band split reaches beyond a sample.
constexpr int64_t kClipReach = 2;

const PyramidGeometry& BlockGeometry() {
  static const PyramidGeometry g = [] {
    PyramidGeometry geometry;
    PyramidGeometry::Compute(geometry, kSide, kSide);
    return geometry;
  }();
  return g;
}

}  // namespace

int64_t WeakTextureNoise::WorkFloats() { return 6 * kArea; }

bool WeakTextureNoise::ClippedSamples(const Image& block, int channel, int32_t* table) {
  constexpr int64_t stride = kSide + 1;
  std::fill_n(table, stride * stride, 0);
  if (block.width != kSide || block.height != kSide || !block.HoldsPixels()) return false;
  const int first = channel == 3 ? 0 : channel, last = channel == 3 ? 2 : channel;
  const auto at = [&](int c, int64_t i) -> bool {
    const uint8_t* plane = block.plane[block.singlePlane ? 0 : c];
    if (block.bitDepth == BitDepth8) return plane[i] == 0 || plane[i] == 255;
    if (block.bitDepth == BitDepth16) {
      const uint16_t v = reinterpret_cast<const uint16_t*>(plane)[i];
      return v == 0 || v == 65535;
    }
    // Floating-point pictures hold no codes to clip at; their black is.
    return !(reinterpret_cast<const float*>(plane)[i] > 0.0f);
  };
  bool any = false;
  for (int64_t y = 0; y < kSide; ++y) {
    int32_t row = 0;
    for (int64_t x = 0; x < kSide; ++x) {
      bool clipped = false;
      for (int c = first; c <= last && !clipped; ++c) clipped = at(c, y * kSide + x);
      row += clipped ? 1 : 0;
      any = any || clipped;
      table[(y + 1) * stride + x + 1] = table[y * stride + x + 1] + row;
    }
  }
  return any;
}

void WeakTextureNoise::BlockBandLevels(const float* block, float* out[kBands], int64_t counts[kBands],
                                       float* scratch, float* neighbours, const int32_t* clipped,
                                       int64_t lost[kBands], const WindowNoiseScale* windowScale) {
  const PyramidGeometry& g = BlockGeometry();
  InnerRegions inner;
  ComputeInnerRegions(inner, g, kLocalRadius + 1, 8);
  float* xa = scratch;
  float* xb = scratch + kArea;
  float* band = scratch + 2 * kArea;
  float* blur = scratch + 3 * kArea;
  float* up = scratch + 4 * kArea;
  float* rowsum = scratch + 5 * kArea;
  const float* x = block;
  for (int k = 0; k < kBands; ++k) {
    counts[k] = 0;
    if (lost != nullptr) lost[k] = 0;
    const int64_t w = g.width[k], h = g.height[k];
    if (w < kMinPlaneSide || h < kMinPlaneSide || g.width[k + 1] < 1 || g.height[k + 1] < 1) continue;
    float* next = x == xa ? xb : xa;
    SplitBand(g, k, x, band, next, blur, up);
    x = next;
    // Squares summed along rows over the window, then down the columns at
    // the kept samples: the local RMS of the band around each of them.
    const int64_t r = kLocalRadius;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t i = r; i + r < w; ++i) {
        float sum = 0.0f;
        for (int64_t d = -r; d <= r; ++d) sum += band[y * w + i + d] * band[y * w + i + d];
        rowsum[y * w + i] = sum;
      }
    // The finest band's products with the right neighbour (none past the
    // edge), summed along rows over the window with a sliding sum, in planes
    // SplitBand is done with until the next band.
    const bool correlate = k == 0 && neighbours != nullptr;
    if (correlate) {
      for (int64_t y = 0; y < h; ++y) {
        const float* row = band + y * w;
        float* products = blur + y * w;
        float* sums = up + y * w;
        for (int64_t i = 0; i + 1 < w; ++i) products[i] = row[i] * row[i + 1];
        products[w - 1] = 0.0f;
        float sum = 0.0f;
        for (int64_t i = 0; i < 2 * r; ++i) sum += products[i];
        for (int64_t i = r; i + r < w; ++i) {
          sum += products[i + r];
          sums[i] = sum;
          sum -= products[i - r];
        }
      }
    }
    const LevelRegion& region = inner.level[k];
    const int64_t step = k == 0 ? 2 : 1;
    const float norm = 1.0f / static_cast<float>((2 * r + 1) * (2 * r + 1));
    for (int64_t y = region.rowStart; y < region.rowStart + region.rows; y += step)
      for (int64_t i = region.columnStart; i < region.columnStart + region.columns; i += step) {
        if (y < r || y + r >= h || i < r || i + r >= w) continue;
        if (clipped != nullptr) {
          // The window's reach in the block: its samples and the band
          // split's support around them, at this band's scale.
          const int64_t m = r + kClipReach, s = int64_t(1) << k;
          const int64_t x0 = std::max<int64_t>(0, (i - m) * s), x1 = std::min(kSide, (i + m + 1) * s);
          const int64_t y0 = std::max<int64_t>(0, (y - m) * s), y1 = std::min(kSide, (y + m + 1) * s);
          constexpr int64_t stride = kSide + 1;
          const int32_t inReach =
              clipped[y1 * stride + x1] - clipped[y0 * stride + x1] - clipped[y1 * stride + x0] + clipped[y0 * stride + x0];
          const float share = float(inReach) / float((x1 - x0) * (y1 - y0));
          if (share > kClippedShare) {
            if (lost != nullptr && share <= kLostShare) ++lost[k];
            continue;
          }
        }
        float sum = 0.0f;
        for (int64_t d = -r; d <= r; ++d) sum += rowsum[(y + d) * w + i];
        float level = std::sqrt(sum * norm);
        if (windowScale != nullptr) {
          const int64_t s = int64_t(1) << k;
          level *= windowScale->At(k, (i - r) * s, (y - r) * s, (i + r + 1) * s, (y + r + 1) * s);
        }
        if (!std::isfinite(level)) continue;
        if (correlate) {
          float product = 0.0f;
          for (int64_t d = -r; d <= r; ++d) product += up[(y + d) * w + i];
          neighbours[counts[k]] = sum > 0.0f ? product / sum : 0.0f;
        }
        out[k][counts[k]++] = level;
      }
  }
}
