#include "noise/stages/FilterChannelBands.h"

#include <algorithm>
#include <cstring>

#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdArray.h"
#include "noise/stages/FilterBand.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagChannelBands = 0x43424E44;
constexpr uint32_t kTagBandImages = 0x42494D47;

// Doubles a level-k plane back to level 0 (k times), through two scratch
// planes of level-0 size; returns the plane that holds the result.
float* DoubleToLevel0(const PyramidGeometry& g, int64_t k, const float* src, float* a, float* b) {
  if (k == 0) {
    std::memcpy(a, src, static_cast<size_t>(g.area[0]) * sizeof(float));
    return a;
  }
  const float* from = src;
  float* to = a;
  for (int64_t level = k; level > 0; --level) {
    UpsamplePlane2x(from, to, g.width[level], g.height[level], g.oddWidth[level - 1], g.oddHeight[level - 1]);
    from = to;
    to = (to == a) ? b : a;
  }
  return const_cast<float*>(from);
}

// Where a level's region lies in that level of the whole image's pyramid,
// from the plane's place in the image: a tile filters its regions along the
// directional lines the whole image uses there, however the image was cut
// into tiles. Without the image's size the region is taken as a whole plane.
LinePhase RegionPhase(const LevelRegion& region, const KeptArea& kept, int64_t k) {
  LinePhase phase;
  if (kept.imageWidth <= 0 || kept.imageHeight <= 0) return phase;
  const int64_t firstColumn = (kept.originX >> k) + region.columnStart;
  const int64_t firstRow = (kept.originY >> k) + region.rowStart;
  const int64_t lastColumn = firstColumn + region.columns - 1;
  const int64_t lastRow = firstRow + region.rows - 1;
  phase.firstColumn = static_cast<uint8_t>(firstColumn & 1);
  phase.firstRow = static_cast<uint8_t>(firstRow & 1);
  phase.lastColumn = static_cast<uint8_t>(((kept.imageWidth >> k) - 1 - lastColumn) & 1);
  phase.lastRow = static_cast<uint8_t>(((kept.imageHeight >> k) - 1 - lastRow) & 1);
  return phase;
}

}  // namespace

int64_t UsableBandCount(const PyramidGeometry& g, int64_t bandCount) {
  int64_t usable = 0;
  while (usable < bandCount && usable < 4 && g.width[usable + 1] > 0 && g.height[usable + 1] > 0) ++usable;
  return usable;
}

void SplitBand(const PyramidGeometry& g, int64_t k, const float* x, float* band, float* next, float* blur,
               float* up) {
  const int64_t w = g.width[k];
  const int64_t h = g.height[k];
  LineMeanFilter horizontal, vertical;
  horizontal.Setup(w, h, 0.0f);
  vertical.Setup(w, h, 1.5707964f);
  horizontal.Apply(x, up, 1);
  vertical.Apply(up, blur, 1);
  DownsamplePlane2x2(blur, next, w, h);
  UpsamplePlane2x(next, up, g.width[k + 1], g.height[k + 1], g.oddWidth[k], g.oddHeight[k]);
  SubtractArrays(x, up, band, g.area[k]);
}

void FilterChannelBands(const float* input, float* output, const float* noiseMaps, int64_t w, int64_t h,
                        const KeptArea& keptArea, const FilterParams& params, const BandStatistics& statistics,
                        float* bandImages, GrowingMemoryStack* stack) {
  if (w <= 0 || h <= 0) return;
  const int64_t area = w * h;
  int64_t bandCount = std::clamp<int64_t>(params.bandCount, 0, 4);

  // 1: nothing to do when no band is changed and no band image is wanted.
  bool work = bandImages != nullptr || params.residualNoiseCap > 0.0f;
  for (int64_t k = 0; k < bandCount && !work; ++k) {
    work = params.reduction[k] != 0.0f || params.sharpening[k] != 0.0f;
  }
  if (!work || w < kMinPlaneSide || h < kMinPlaneSide) {
    std::memcpy(output, input, static_cast<size_t>(area) * sizeof(float));
    return;
  }

  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  bandCount = UsableBandCount(g, bandCount);

  const int64_t plane = FloatPlaneBytes(area);
  ScratchFrame frame(stack);
  float *pyramid, *xa, *xb, *blur, *up, *acc, *conf, *confUp, *bandC, *noiseC, *confC, *corr;
  uint8_t *dir, *dirUp, *dirC;
  frame.Allocate(kTagChannelBands, &pyramid, FloatPlaneBytes(g.PackedFloats()), &xa, plane, &xb, plane, &blur,
                 plane, &up, plane, &acc, plane, &conf, plane, &confUp, plane, &bandC, plane, &noiseC, plane,
                 &confC, plane, &corr, plane, &dir, area, &dirUp, area, &dirC, area, nullptr);

  // 3: the band pyramid; the low-pass residual is never changed.
  const float* x = input;
  for (int64_t k = 0; k < bandCount; ++k) {
    float* next = (x == xa) ? xb : xa;
    SplitBand(g, k, x, pyramid + g.offset[k], next, blur, up);
    x = next;
  }

  // 4: the carried maps start empty (wholly, so that no crop reads memory
  // nothing wrote).
  std::memset(acc, 0, static_cast<size_t>(area) * sizeof(float));
  std::memset(conf, 0, static_cast<size_t>(area) * sizeof(float));
  std::memset(dir, 0, static_cast<size_t>(area));

  KeptArea kept = keptArea;
  kept.rowStart = std::clamp<int64_t>(kept.rowStart, 0, h - 1);
  kept.columnStart = std::clamp<int64_t>(kept.columnStart, 0, w - 1);
  kept.rows = std::clamp<int64_t>(kept.rows, 1, h - kept.rowStart);
  kept.columns = std::clamp<int64_t>(kept.columns, 1, w - kept.columnStart);
  LevelRegions regions;
  ComputeLevelRegions(regions, g, kept, 4);

  for (int64_t k = bandCount - 1; k >= 0; --k) {
    const LevelRegion& region = regions.level[k];
    const int64_t lw = g.width[k];
    float* band = pyramid + g.offset[k];
    float* P = up;
    // Outside the region the correction is 0 rather than left over from the
    // decomposition.
    std::memset(P, 0, static_cast<size_t>(g.area[k]) * sizeof(float));
    if (region.columns > 0 && region.rows > 0) {
      CropRect(band, lw, region, bandC, 4);
      CropRect(noiseMaps + g.offset[k], lw, region, noiseC, 4);
      CropRect(conf, lw, region, confC, 4);
      CropRect(dir, lw, region, dirC, 1);
      FilterBand(bandC, corr, noiseC, region.columns, region.rows, k, params, statistics, confC, dirC, stack,
                 RegionPhase(region, kept, k));
      PasteRect(corr, P, lw, region, 4);
    }
    if (k > 0) {
      if (region.columns > 0 && region.rows > 0) {
        PasteRect(confC, conf, lw, region, 4);
        PasteRect(dirC, dir, lw, region, 1);
      }
      AddArrays(acc, P, blur, g.area[k]);
      UpsamplePlane2x(blur, acc, g.width[k], g.height[k], g.oddWidth[k - 1], g.oddHeight[k - 1]);
      if (params.carryDirections == 1) {
        std::memcpy(confUp, conf, static_cast<size_t>(g.area[k]) * sizeof(float));
        UpsamplePlane2x(confUp, conf, g.width[k], g.height[k], g.oddWidth[k - 1], g.oddHeight[k - 1]);
        std::memcpy(dirUp, dir, static_cast<size_t>(g.area[k]));
        UpsampleIndex2x(dirUp, dir, g.width[k], g.height[k], g.oddWidth[k - 1], g.oddHeight[k - 1]);
      }
    } else {
      AddArrays(acc, P, acc, g.area[0]);
    }
    if (bandImages != nullptr) {
      AddArrays(band, P, blur, g.area[k]);
      // The low-pass planes are free once the pyramid is built.
      float* full = DoubleToLevel0(g, k, blur, xa, xb);
      AffineArray(full, bandImages + k * area, area, 4.0f, 127.5f);
    }
  }

  // 7: the input plus every band's correction, doubled back to full size.
  AddArrays(input, acc, output, area);
}

void ComputeBandImages(const float* plane, float* band0, float* band1, float* band2, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return;
  const int64_t area = w * h;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  const int64_t bandCount = UsableBandCount(g, 3);
  float* outputs[3] = {band0, band1, band2};

  GrowingMemoryStack stack;
  ScratchFrame frame(&stack);
  const int64_t bytes = FloatPlaneBytes(area);
  float *xa, *xb, *band, *blur, *up, *ta, *tb;
  frame.Allocate(kTagBandImages, &xa, bytes, &xb, bytes, &band, bytes, &blur, bytes, &up, bytes, &ta, bytes, &tb,
                 bytes, nullptr);
  const float* x = plane;
  for (int64_t k = 0; k < 3; ++k) {
    if (k >= bandCount) {
      // Too small a plane to split off this band: it holds nothing.
      if (outputs[k] != nullptr) std::fill(outputs[k], outputs[k] + area, 127.5f);
      continue;
    }
    float* next = (x == xa) ? xb : xa;
    SplitBand(g, k, x, band, next, blur, up);
    x = next;
    if (outputs[k] != nullptr) {
      float* full = DoubleToLevel0(g, k, band, ta, tb);
      AffineArray(full, outputs[k], area, 4.0f, 127.5f);
    }
  }
}
