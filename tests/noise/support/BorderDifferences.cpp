/*
 * Runs an image through the CPU filter as a single tile and sorts the sample differences of two
 * images into border and interior tallies. MeasureBorder feeds both tallies through Add, and
 * ExpectWithin then checks a tally against its bounds.
 */
#include "noise/support/BorderDifferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterTilesCPU.h"
#include "noise/filter/TileSplitterB.h"
#include "noise/support/FilterImages.h"

namespace filterimages {

void Differences::Add(double d, int64_t x, int64_t y) {
  sum += d;
  ++count;
  // The strict comparison keeps the position of the first sample among equal worst ones.
  if (d > worst) {
    worst = d;
    worstX = x;
    worstY = y;
  }
}

void MeasureBorder(const Image& a, const Image& b, Differences& border, Differences& inside) {
  const int planes = a.singlePlane ? 1 : 3;
  for (int p = 0; p < planes; ++p) {
    const synthetic::Plane pa = ReadPlane(a, p);
    const synthetic::Plane pb = ReadPlane(b, p);
    for (int64_t y = 0; y < a.height; ++y) {
      for (int64_t x = 0; x < a.width; ++x) {
        // Distance to the nearest edge, 0 on the outermost row or column. With width 100 and a
        // border of 4, x = 3 and x = 96 are border, x = 4 is inside. An image 8 samples or less
        // across has no inside, and its mean is then 0.
        const int64_t edge = std::min({x, y, a.width - 1 - x, a.height - 1 - y});
        const double d = std::fabs(double(pa.at(x, y)) - double(pb.at(x, y)));
        (edge < kBorderWidth ? border : inside).Add(d, x, y);
      }
    }
  }
}

void ExpectWithin(const Differences& d, const Bounds& bounds, const std::string& what) {
  EXPECT_LE(d.worst, bounds.worst) << what << ": worst at (" << d.worstX << ", " << d.worstY << "), mean "
                                   << d.Mean();
  // The mean must stay strictly below its bound, so a bound of 0 fails even for identical images.
  EXPECT_LT(d.Mean(), bounds.mean) << what << ": worst " << d.worst;
}

std::unique_ptr<Image> FilterInOneTile(ConfiguredEngine& c, const Image& source, ImageBitDepth depth) {
  c.engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
  c.engine.ComputeFilterParams(0.0f);
  auto out = std::make_unique<Image>();
  out->Allocate(source.width, source.height, depth, source.singlePlane, false, false);
  TileSplitterB whole;
  whole.Setup(source.width, source.height, source.width, source.height, 16, 0, 0, source.width, source.height);
  whole.PrepareHandOut(0, 1);
  GrowingMemoryStack stack;
  FilterTilesCPU(c.engine, source, *out, nullptr, nullptr, nullptr, nullptr, whole, &stack);
  return out;
}

std::string Name(const BorderCase& c) {
  const char* depth = c.depth == BitDepth8 ? "8-bit" : (c.depth == BitDepth16 ? "16-bit" : "float");
  return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.grey ? " grey " : " colour ") + depth;
}

void PrintTo(const BorderCase& c, std::ostream* os) { *os << Name(c); }

}  // namespace filterimages
