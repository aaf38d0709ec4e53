#pragma once
// Layout of a five-level band pyramid and the rectangles the band stages
// work on at each level.

#include <cstdint>

// Sizes, odd flags and packed offsets of the levels of a band pyramid.
// Level 0 is the full plane; each further level halves both sides (integer
// division). A packed pyramid buffer holds level k at offset[k] with row
// length width[k]; every level starts on a multiple of 4 floats so that the
// 4-wide vector routines can use aligned access.
struct PyramidGeometry {
  static constexpr int kLevels = 5;

  int64_t width[kLevels];
  uint8_t oddWidth[kLevels];
  int64_t height[kLevels];
  uint8_t oddHeight[kLevels];
  int64_t offset[kLevels];
  int64_t area[kLevels];

  static void Compute(PyramidGeometry& geometry, int64_t width, int64_t height);

  // Floats a packed buffer needs for all five levels. The stages allocate
  // twice the plane's area, which is enough for planes of at least 2 x 2;
  // this also covers the smaller ones.
  int64_t PackedFloats() const;
};

// One rectangle per level k = 0..3, in the coordinates of that level.
struct LevelRegion {
  int64_t rowStart;
  int64_t columnStart;
  int64_t columns;
  int64_t rows;
};

struct LevelRegions {
  LevelRegion level[4];
};

// Inner regions used by the band statistics, followed by their areas.
struct InnerRegions {
  LevelRegion level[4];
  int64_t area[4];
};

// A rectangle in level-0 coordinates: row start, column start, column count
// and row count (the order the tile pipeline hands kept areas over in).
struct KeptArea {
  int64_t rowStart;
  int64_t columnStart;
  int64_t columns;
  int64_t rows;
  // Where the tile's plane lies in the image: its first sample and the
  // image's size, so that the band stages can follow the whole image's
  // directional lines; an image size of 0 takes the plane as the image.
  int64_t originX = 0;
  int64_t originY = 0;
  int64_t imageWidth = 0;
  int64_t imageHeight = 0;
};

// The kept area of a tile widened by `margin` samples at every level and
// clipped to the level.
void ComputeLevelRegions(LevelRegions& regions, const PyramidGeometry& geometry, const KeptArea& keptArea,
                         int64_t margin);

// Each level trimmed on every side by min((s - min(s, keep)) / 2, limit).
void ComputeInnerRegions(InnerRegions& regions, const PyramidGeometry& geometry, int64_t limit, int64_t keep);

// Copies a region of a plane (rows rowLength elements apart) into dst packed
// with row length = region.columns, and back.
void CropRect(const void* plane, int64_t rowLength, const LevelRegion& region, void* dst, int64_t elementSize);
void PasteRect(const void* src, void* plane, int64_t rowLength, const LevelRegion& region, int64_t elementSize);
