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

#include "core/GrowingMemoryStack.h"
#include "core/Image.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/FilterTilesCPU.h"
#include "noise/FilterTilesGPU.h"
#include "noise/TileSplitterB.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::ConfiguredEngine;

// The outer rows and columns judged on their own.
constexpr int64_t kBorder = 4;
// A budget whose pieces are a few tiles each (padded samples per piece).
constexpr uint64_t kPieceArea = 30000;

// The bounds of the agreement on the 0..255 scale, the same for the border
// and the interior. The device computes what the CPU stages compute on one
// piece, so the float results agree to rounding; pieces differ where one
// piece's filters reach the next one's samples (measured at most 0.6 levels,
// mean under 0.01). Integer output adds one step where the two runs' dither (which
// starts afresh in every written rectangle) rounds a sample apart.
struct Bounds {
  double worst;  // no sample further apart (levels)
  double mean;   // mean absolute difference below this (levels)
};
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

struct Differences {
  double worst = 0, sum = 0;
  int64_t count = 0;
  int64_t worstX = 0, worstY = 0;
  double Mean() const { return count > 0 ? sum / double(count) : 0.0; }
  void Add(double d, int64_t x, int64_t y) {
    sum += d;
    ++count;
    if (d > worst) {
      worst = d;
      worstX = x;
      worstY = y;
    }
  }
};

// Differences on the border (the kBorder outer rows and columns) and inside.
void Measure(const Image& a, const Image& b, Differences& border, Differences& inside) {
  const int planes = a.singlePlane ? 1 : 3;
  for (int p = 0; p < planes; ++p) {
    const synthetic::Plane pa = filterimages::ReadPlane(a, p);
    const synthetic::Plane pb = filterimages::ReadPlane(b, p);
    for (int64_t y = 0; y < a.height; ++y) {
      for (int64_t x = 0; x < a.width; ++x) {
        const int64_t edge = std::min({x, y, a.width - 1 - x, a.height - 1 - y});
        const double d = std::fabs(double(pa.at(x, y)) - double(pb.at(x, y)));
        (edge < kBorder ? border : inside).Add(d, x, y);
      }
    }
  }
}

void ExpectWithin(const Differences& d, const Bounds& bounds, const std::string& what) {
  EXPECT_LE(d.worst, bounds.worst) << what << ": worst at (" << d.worstX << ", " << d.worstY << "), mean "
                                   << d.Mean();
  EXPECT_LT(d.Mean(), bounds.mean) << what << ": worst " << d.worst;
}

struct Case {
  int64_t width, height;
  bool grey;
  ImageBitDepth depth;
};

std::string Name(const Case& c) {
  const char* depth = c.depth == BitDepth8 ? "8-bit" : (c.depth == BitDepth16 ? "16-bit" : "float");
  return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.grey ? " grey " : " colour ") + depth;
}

void PrintTo(const Case& c, std::ostream* os) { *os << Name(c); }

class GPUFilterBorders : public ::testing::TestWithParam<Case> {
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

  filterimages::ThreadCount oneThread{1};
};

TEST_P(GPUFilterBorders, OuterRowsAndColumnsAgreeAsTheInteriorDoes) {
  const Case& c = GetParam();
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
    Measure(*gpu, *cpu, border, inside);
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
  const Case& c = GetParam();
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
  Measure(*gpu, cpu, border, inside);
  ExpectWithin(inside, bounds, Name(c) + ", interior");
  ExpectWithin(border, bounds, Name(c) + ", outer rows and columns");
}

// Sides off the tile side (96) and off the pyramid's grid (16).
INSTANTIATE_TEST_SUITE_P(Shapes, GPUFilterBorders,
                         ::testing::Values(Case{331, 203, false, BitDepth16}, Case{203, 331, true, BitDepth16},
                                           Case{517, 301, true, BitDepthFloat}, Case{203, 331, false, BitDepthFloat},
                                           Case{331, 203, true, BitDepth8}, Case{203, 331, false, BitDepth8},
                                           Case{232, 184, false, BitDepthFloat}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = Name(info.param);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
