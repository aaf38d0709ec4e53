/*
 * Lays out a band pyramid in one packed buffer and works out a rectangle of samples for its
 * levels. Compute has to fill the geometry first, because both region functions clip or trim
 * against its level sizes. A LevelRegion then tells CropRect and PasteRect which samples to move
 * between a full plane and a tightly packed block. Nothing here allocates, so the caller provides
 * buffers that are large enough.
 */
#include "noise/stages/PyramidGeometry.h"

#include <algorithm>
#include <cstring>

void PyramidGeometry::Compute(PyramidGeometry& g, int64_t width, int64_t height) {
  int64_t w = width < 0 ? 0 : width;
  int64_t h = height < 0 ? 0 : height;
  int64_t offset = 0;
  for (int k = 0; k < kLevels; ++k) {
    g.width[k] = w;
    g.height[k] = h;
    g.oddWidth[k] = static_cast<uint8_t>(w & 1);
    g.oddHeight[k] = static_cast<uint8_t>(h & 1);
    g.area[k] = w * h;
    g.offset[k] = offset;
    // Rounds the area up to a multiple of 4 to keep the next offset aligned: a 5 x 3 plane has 15
    // samples, so level 1 starts at 16.
    offset += (g.area[k] + 3) & ~int64_t{3};
    w /= 2;
    h /= 2;
  }
}

int64_t PyramidGeometry::PackedFloats() const {
  int64_t end = offset[kLevels - 1] + area[kLevels - 1];
  // For a 1 x 1 plane the offsets reach 4 while twice the area is only 2, so the first term
  // decides.
  return std::max(end, 2 * area[0]);
}

void ComputeLevelRegions(LevelRegions& regions, const PyramidGeometry& g, const KeptArea& kept, int64_t margin) {
  int64_t rowStart = kept.rowStart;
  int64_t columnStart = kept.columnStart;
  // The last row and column are inclusive, so halving them keeps the coarse sample they fall in:
  // 20 becomes 10, whereas an exclusive end of 21 would also become 10 and lose it.
  int64_t lastRow = kept.rowStart + kept.rows - 1;
  int64_t lastColumn = kept.columnStart + kept.columns - 1;
  for (int k = 0; k < 4; ++k) {
    LevelRegion& r = regions.level[k];
    // The margin is applied afresh at each level and is not halved with the coordinates.
    r.rowStart = std::max<int64_t>(rowStart - margin, 0);
    r.columnStart = std::max<int64_t>(columnStart - margin, 0);
    r.columns = std::min(lastColumn + margin, g.width[k] - 1) - r.columnStart + 1;
    r.rows = std::min(lastRow + margin, g.height[k] - 1) - r.rowStart + 1;
    // A level too small to hold the region gives an empty one rather than a
    // negative size.
    if (r.columns < 0) r.columns = 0;
    if (r.rows < 0) r.rows = 0;
    rowStart >>= 1;
    columnStart >>= 1;
    lastRow >>= 1;
    lastColumn >>= 1;
  }
}

void ComputeInnerRegions(InnerRegions& regions, const PyramidGeometry& g, int64_t limit, int64_t keep) {
  for (int k = 0; k < 4; ++k) {
    int64_t sw = g.width[k];
    int64_t sh = g.height[k];
    // With keep 64 and limit 16, a side of 100 gives min(18, 16) = 16 and leaves 68; a side of 50
    // is below keep and stays whole.
    int64_t mw = std::min((sw - std::min(sw, keep)) / 2, limit);
    int64_t mh = std::min((sh - std::min(sh, keep)) / 2, limit);
    LevelRegion& r = regions.level[k];
    r.columnStart = mw;
    r.columns = sw - 2 * mw;
    r.rowStart = mh;
    r.rows = sh - 2 * mh;
    regions.area[k] = r.columns * r.rows;
  }
}

void CropRect(const void* plane, int64_t rowLength, const LevelRegion& region, void* dst, int64_t elementSize) {
  const auto* src = static_cast<const unsigned char*>(plane);
  auto* out = static_cast<unsigned char*>(dst);
  const int64_t rowBytes = region.columns * elementSize;
  for (int64_t y = 0; y < region.rows; ++y) {
    std::memcpy(out + y * rowBytes, src + ((region.rowStart + y) * rowLength + region.columnStart) * elementSize,
                static_cast<size_t>(rowBytes));
  }
}

void PasteRect(const void* src, void* plane, int64_t rowLength, const LevelRegion& region, int64_t elementSize) {
  const auto* in = static_cast<const unsigned char*>(src);
  auto* dst = static_cast<unsigned char*>(plane);
  const int64_t rowBytes = region.columns * elementSize;
  for (int64_t y = 0; y < region.rows; ++y) {
    // Touches only the region's columns, so the plane's samples around the rectangle keep their
    // values.
    std::memcpy(dst + ((region.rowStart + y) * rowLength + region.columnStart) * elementSize, in + y * rowBytes,
                static_cast<size_t>(rowBytes));
  }
}
