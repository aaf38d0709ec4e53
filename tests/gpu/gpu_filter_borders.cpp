// The outer rows and columns of the whole-image filter on the GPU (OpenCL
// on PoCL, one device, one thread): the device's output agrees with the
// CPU stages run on the image as one piece as closely on the four outer
// rows and columns as inside, whether the device filters the image at once
// or in pieces cut by a small memory budget, for 8-bit, 16-bit and float
// samples, colour and grey, wider than tall and taller than wide, with
// sides that are no multiple of the tile side; and it agrees as closely on
// those rows and columns with the normal CPU run, cut into tiles.
//
// A piece cut out of the image smooths its band planes along digital lines
// that start from the plane's first sample (from its last for the mirrored
// slanted angles); a piece placed off the image's pyramid grid or ending
// off it met other lines than the whole image, which showed most in the
// outer rows and columns, where the lines are short (up to 4.9 levels there
// against 2.3 inside).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "core/image/Image.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/filter/FilterTilesGPU.h"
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

// A budget whose pieces are a few tiles each (padded samples per piece).
constexpr uint64_t kPieceArea = 30000;

// The bounds of the agreement on the 0..255 scale, the same for the border
// and the interior. The device computes what the CPU stages compute on one
// piece, so the float results agree to rounding; pieces differ where one
// piece's filters reach the next one's samples (measured at most 0.6 levels,
// mean under 0.01). Integer output adds one step where the two runs' dither (which
// starts afresh in every written rectangle) rounds a sample apart.
Bounds BoundsFor(ImageBitDepth depth) {
  switch (depth) {
    case BitDepth8: return Bounds{2.0, 0.6};
    case BitDepth16: return Bounds{1.0, 0.03};
    default: return Bounds{1.0, 0.03};
  }
}

// Against the CPU's output filtered in its tiles, whose cut lines inside
// the image leave differences of their own (measured up to 3.6 levels where
// a tile's coarse bands meet its edge, means under 0.025; 8-bit output adds
// the dither's steps): the bounds the whole-image agreement test holds
// the device to, one more level for 8-bit output.
Bounds TiledBoundsFor(ImageBitDepth depth) {
  return depth == BitDepth8 ? Bounds{5.0, 0.6} : Bounds{4.0, 0.035};
}

class GPUFilterBorders : public ::testing::TestWithParam<BorderCase> {
 public:
  void SetUp() override {
    if (!GPUFilterRig::Start()) GTEST_SKIP() << "no OpenCL processor device (PoCL)";
    GPUFilterRig::Reset();
  }
  void TearDown() override {
    SetGPUFilterBudgetForTesting(0);
    if (GPUFilterRig::Start()) GPUFilterRig::UseGPU(true);
  }

  // The whole filter on the device alone: every sample must come from it.
  static std::unique_ptr<Image> OnTheGPU(ConfiguredEngine& c, const Image& source, ImageBitDepth depth) {
    GPUFilterRig::UseGPU(true);
    ResetGPUFilteredSamples();
    auto out = std::make_unique<Image>();
    EXPECT_TRUE(c.engine.Filter(source, *out, depth));
    EXPECT_FALSE(c.engine.GPUFailed());
    EXPECT_EQ(GPUFilteredSamples(), source.width * source.height);
    return out;
  }

  // The CPU stages on the image as one piece (no tile edges anywhere).
  static std::unique_ptr<Image> OnTheCPUInOnePiece(ConfiguredEngine& c, const Image& source, ImageBitDepth depth) {
    GPUFilterRig::UseGPU(false);
    return filterimages::FilterInOneTile(c, source, depth);
  }

  filterimages::ThreadCount oneThread{1};
};

TEST_P(GPUFilterBorders, OuterRowsAndColumnsAgreeAsTheInteriorDoes) {
  const BorderCase& c = GetParam();
  const filterimages::NoisyScene scene = filterimages::MakeNoisyScene(c.width, c.height, 6.0f, 0.0f, 4711);
  const auto source = c.grey ? filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, c.depth)
                             : filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], c.depth);
  ConfiguredEngine engine(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
  const Bounds bounds = BoundsFor(c.depth);

  const auto whole = OnTheGPU(engine, *source, c.depth);
  SetGPUFilterBudgetForTesting(400 * kPieceArea);
  const auto pieces = OnTheGPU(engine, *source, c.depth);
  SetGPUFilterBudgetForTesting(0);
  const auto cpu = OnTheCPUInOnePiece(engine, *source, c.depth);

  for (const Image* gpu : {whole.get(), pieces.get()}) {
    const std::string what = Name(c) + (gpu == whole.get() ? ", one piece" : ", in pieces");
    Differences border, inside;
    MeasureBorder(*gpu, *cpu, border, inside);
    ASSERT_GT(border.count, 0);
    ASSERT_GT(inside.count, 0);
    ExpectWithin(inside, bounds, what + ", interior");
    ExpectWithin(border, bounds, what + ", outer rows and columns");
  }
}

// Against the CPU's own output, filtered in its tiles: the outer rows and
// columns differ no more than the rest. Each CPU tile follows the whole
// image's directional lines as the device's pieces do; tiles that counted
// their lines from their own edges differed by up to 4.9 levels there, with
// border means five to eleven times the interior's.
TEST_P(GPUFilterBorders, OuterRowsAndColumnsAgreeWithTheTiledCPUAsTheInteriorDoes) {
  const BorderCase& c = GetParam();
  const filterimages::NoisyScene scene = filterimages::MakeNoisyScene(c.width, c.height, 6.0f, 0.0f, 4711);
  const auto source = c.grey ? filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, c.depth)
                             : filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], c.depth);
  ConfiguredEngine engine(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
  const Bounds bounds = TiledBoundsFor(c.depth);
  const auto gpu = OnTheGPU(engine, *source, c.depth);
  GPUFilterRig::UseGPU(false);
  ResetGPUFilteredSamples();
  Image cpu;
  ASSERT_TRUE(engine.engine.Filter(*source, cpu, c.depth));
  EXPECT_EQ(GPUFilteredSamples(), 0);
  Differences border, inside;
  MeasureBorder(*gpu, cpu, border, inside);
  ExpectWithin(inside, bounds, Name(c) + ", interior");
  ExpectWithin(border, bounds, Name(c) + ", outer rows and columns");
}

// Sides off the tile side (96) and off the pyramid's grid (16).
INSTANTIATE_TEST_SUITE_P(Shapes, GPUFilterBorders,
                         ::testing::Values(BorderCase{331, 203, false, BitDepth16}, BorderCase{203, 331, true, BitDepth16},
                                           BorderCase{517, 301, true, BitDepthFloat}, BorderCase{203, 331, false, BitDepthFloat},
                                           BorderCase{331, 203, true, BitDepth8}, BorderCase{203, 331, false, BitDepth8},
                                           BorderCase{232, 184, false, BitDepthFloat}),
                         [](const ::testing::TestParamInfo<BorderCase>& info) {
                           std::string name = Name(info.param);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
