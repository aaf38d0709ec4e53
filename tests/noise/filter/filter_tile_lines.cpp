// The whole-image filter cut into its tiles against the same stages run on
// the image as one tile: the tiles' cut lines inside the image leave small
// differences where a tile's coarse bands meet its edge, and the outer rows
// and columns differ no more than the rest of the image.
//
// A tile's band planes are cropped at its own edges on every pyramid level,
// and the slanted directional means follow digital lines of slope 1/2 that
// repeat every two samples from the plane's first sample (its last for the
// mirrored angles). A tile that counted its lines from its own edges met
// other lines than the whole image wherever a crop's edge lay an odd number
// of samples from the image's: the outer rows and columns, where the lines
// are short, differed by up to 5 levels of 255, and on average five to
// eight times as much as inside.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/image/Image.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/support/BorderDifferences.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::Bounds;
using filterimages::BorderCase;
using filterimages::ConfiguredEngine;
using filterimages::Differences;
using filterimages::ExpectWithin;
using filterimages::kBorderWidth;
using filterimages::MeasureBorder;

// The bounds on the 0..255 scale, the same for the border and the interior.
// The tiles' own cut lines inside the image leave up to 3.6 levels at a few
// samples and a mean under 0.015 (measured); 8-bit output adds the steps where
// the two runs' dither rounds a sample apart. Lines counted from each tile's
// edges gave border means of 0.027 to 0.047 levels, and 3 to 5 levels in
// 8 bits.
Bounds BoundsFor(ImageBitDepth depth) { return depth == BitDepth8 ? Bounds{2.0, 0.2} : Bounds{4.0, 0.02}; }


class FilterTileLines : public ::testing::TestWithParam<BorderCase> {};

TEST_P(FilterTileLines, OuterRowsAndColumnsAgreeWithTheOneTileResultAsTheInteriorDoes) {
  const BorderCase& c = GetParam();
  filterimages::ThreadCount threads(2);
  const filterimages::NoisyScene scene = filterimages::MakeNoisyScene(c.width, c.height, 6.0f, 0.0f, 4711);
  const auto source = c.grey ? filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, c.depth)
                             : filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], c.depth);
  ConfiguredEngine engine(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
  Image tiled;
  ASSERT_TRUE(engine.engine.Filter(*source, tiled, c.depth));
  const auto whole = filterimages::FilterInOneTile(engine, *source, c.depth);

  Differences border, inside;
  MeasureBorder(tiled, *whole, border, inside);
  ASSERT_GT(border.count, 0);
  ASSERT_GT(inside.count, 0);
  const Bounds bounds = BoundsFor(c.depth);
  ExpectWithin(inside, bounds, Name(c) + ", interior");
  ExpectWithin(border, bounds, Name(c) + ", outer rows and columns");
}

// Sides off the tile side (96), off the pyramid's grid (16), and on both.
INSTANTIATE_TEST_SUITE_P(Shapes, FilterTileLines,
                         ::testing::Values(BorderCase{517, 301, false, BitDepth16}, BorderCase{301, 517, true, BitDepth16},
                                           BorderCase{512, 512, false, BitDepth16}, BorderCase{331, 203, true, BitDepthFloat},
                                           BorderCase{203, 331, false, BitDepthFloat}, BorderCase{331, 203, false, BitDepth8},
                                           BorderCase{233, 185, true, BitDepth8}, BorderCase{1001, 703, false, BitDepth16}),
                         [](const ::testing::TestParamInfo<BorderCase>& info) {
                           std::string name = Name(info.param);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A crop of a plane, told where it lies, follows the plane's lines: away
// from the crop's edges (where a line's window is cut short) its means are
// the whole plane's, for every direction of the eight-direction mode. A
// crop that counts the slanted lines from its own odd-placed edges does not.
TEST(LineMeanPhase, ACropFollowsTheLinesOfThePlaneItWasCutFrom) {
  const int64_t W = 61, H = 47, r = 4;
  std::vector<float> plane(static_cast<size_t>(W * H));
  uint32_t state = 12345;
  for (float& v : plane) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    v = static_cast<float>(state & 0xFFFF) / 65536.0f;
  }
  struct Crop {
    int64_t left, top, right, bottom;  // samples cut off each side
  };
  const float slanted[] = {0.4636476f, 2.0344439f, 1.1071488f, 2.6779451f};
  const float others[] = {0.0f, 1.5707964f, 0.7853982f, 2.3561945f};
  std::vector<float> whole(plane.size()), crop, mean;
  // Worst difference from the whole plane's means away from the crop's edges.
  auto compare = [&](const Crop& c, float angle, LinePhase phase) {
    LineMeanFilter full;
    full.Setup(W, H, angle);
    full.Apply(plane.data(), whole.data(), r);
    const int64_t cw = W - c.left - c.right, ch = H - c.top - c.bottom;
    crop.resize(static_cast<size_t>(cw * ch));
    mean.resize(crop.size());
    for (int64_t y = 0; y < ch; ++y) {
      for (int64_t x = 0; x < cw; ++x) crop[y * cw + x] = plane[(y + c.top) * W + x + c.left];
    }
    LineMeanFilter part;
    part.Setup(cw, ch, angle, phase);
    part.Apply(crop.data(), mean.data(), r);
    double worst = 0;
    for (int64_t y = r + 1; y < ch - r - 1; ++y) {
      for (int64_t x = r + 1; x < cw - r - 1; ++x) {
        worst = std::max(worst, std::fabs(double(mean[y * cw + x]) - double(whole[(y + c.top) * W + x + c.left])));
      }
    }
    return worst;
  };
  auto phaseOf = [](const Crop& c) {
    LinePhase p;
    p.firstColumn = static_cast<uint8_t>(c.left & 1);
    p.lastColumn = static_cast<uint8_t>(c.right & 1);
    p.firstRow = static_cast<uint8_t>(c.top & 1);
    p.lastRow = static_cast<uint8_t>(c.bottom & 1);
    return p;
  };
  for (const Crop& c : {Crop{1, 1, 1, 1}, Crop{3, 2, 2, 5}, Crop{2, 5, 3, 2}, Crop{4, 2, 6, 8}}) {
    const std::string where = "crop " + std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                              std::to_string(c.right) + "," + std::to_string(c.bottom);
    for (float angle : slanted) {
      EXPECT_LT(compare(c, angle, phaseOf(c)), 1e-5) << where << ", angle " << angle;
    }
    for (float angle : others) {
      EXPECT_LT(compare(c, angle, phaseOf(c)), 1e-5) << where << ", angle " << angle;
      EXPECT_LT(compare(c, angle, LinePhase{}), 1e-5) << where << ", angle " << angle;
    }
  }
  // Every edge odd: each slanted angle's own-edge lines are other lines.
  for (float angle : slanted) EXPECT_GT(compare(Crop{1, 1, 1, 1}, angle, LinePhase{}), 0.01) << "angle " << angle;
}

}  // namespace
