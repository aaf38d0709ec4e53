#pragma once
// Compares two filtered images on their outer rows and columns apart from
// their interior, on the 0..255 scale: the tile and piece tests hold the
// border to the bounds the interior meets.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "core/image/Image.h"
#include "noise/support/ConfiguredEngine.h"

namespace filterimages {

// The outer rows and columns judged on their own.
constexpr int64_t kBorderWidth = 4;

struct Differences {
  double worst = 0, sum = 0;
  int64_t count = 0;
  int64_t worstX = 0, worstY = 0;
  double Mean() const { return count > 0 ? sum / double(count) : 0.0; }
  void Add(double d, int64_t x, int64_t y);
};

// Absolute differences of every sample of every plane, on the border (the
// kBorderWidth outer rows and columns) and inside.
void MeasureBorder(const Image& a, const Image& b, Differences& border, Differences& inside);

struct Bounds {
  double worst;  // no sample further apart (levels)
  double mean;   // mean absolute difference below this (levels)
};

void ExpectWithin(const Differences& d, const Bounds& bounds, const std::string& what);

// The CPU stages on the image as one tile (no tile edges anywhere), on the
// calling thread.
std::unique_ptr<Image> FilterInOneTile(ConfiguredEngine& c, const Image& source, ImageBitDepth depth);

// One image shape of the border tests.
struct BorderCase {
  int64_t width, height;
  bool grey;
  ImageBitDepth depth;
};

std::string Name(const BorderCase& c);
void PrintTo(const BorderCase& c, std::ostream* os);

}  // namespace filterimages
