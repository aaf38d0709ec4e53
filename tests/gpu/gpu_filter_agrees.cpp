// The whole-image filter on the GPU (OpenCL on PoCL, one device, one
// thread) against the CPU-only run of the same engine: every tile goes
// through the device, the float output agrees within single-precision
// tolerance (the device filters whole pyramid levels, so samples whose
// local filters reach the CPU's region edges may differ slightly), the
// 8-bit output is as honest as the CPU's, preview band images agree, and
// 32-bit direction-index planes give the result of 8-bit ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/image/Image.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/filter/FilterTilesGPU.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::ConfiguredEngine;
using synthetic::Plane;

constexpr float kSigma = 6.0f;
constexpr int64_t kWidth = 232;
constexpr int64_t kHeight = 184;
// One tile with margin 0: the tile covers the image, so the CPU's level
// regions are the whole levels too.
constexpr int64_t kTileSide = 96;

// Bounds of the agreement. On one tile the two paths run the same maths.
// Across tiles the CPU filters each tile's level regions (cut where its
// kept area's reach ends) while the device filters whole levels of large
// pieces, so the coarse bands near the CPU's tile edges differ: measured
// here at about 99.85 % of samples within 0.5 levels, mean differences of
// 0.01 (three bands) to 0.03 (four bands) and single samples up to 3.2
// levels.
struct Bounds {
  double level;     // a sample agrees within this many levels
  double share;     // of at least this share of samples
  double meanAbs;   // mean absolute difference below this
  double worst;     // no sample further apart
};
constexpr Bounds kOneTile{0.01, 0.999, 0.002, 1e9};
constexpr Bounds kPieces{0.5, 0.997, 0.035, 4.0};
// Band images are 4 x band + 127.5: four times the filtered differences.
constexpr Bounds kPieceBands{2.0, 0.999, 0.03, 10.0};

void ExpectAgree(const Image& gpu, const Image& cpu, const Bounds& bounds, const std::string& what) {
  int64_t within = 0, count = 0;
  double sum = 0, worst = 0;
  const int planes = gpu.singlePlane ? 1 : 3;
  for (int p = 0; p < planes; ++p) {
    const Plane pa = filterimages::ReadPlane(gpu, p);
    const Plane pb = filterimages::ReadPlane(cpu, p);
    ASSERT_EQ(pa.data.size(), pb.data.size());
    for (size_t i = 0; i < pa.data.size(); ++i) {
      const double d = std::fabs(double(pa.data[i]) - double(pb.data[i]));
      within += d <= bounds.level ? 1 : 0;
      sum += d;
      worst = std::max(worst, d);
      ++count;
    }
  }
  const double share = double(within) / double(count);
  const double mean = sum / double(count);
  EXPECT_GE(share, bounds.share) << what << ": mean " << mean << ", worst " << worst;
  EXPECT_LT(mean, bounds.meanAbs) << what << ": share " << share << ", worst " << worst;
  EXPECT_LE(worst, bounds.worst) << what << ": share " << share << ", mean " << mean;
}

// The honesty floors of the CPU filter's own test: noise halved in the flat
// patches, levels kept, the edge kept.
void ExpectHonest(const synthetic::Scene& s, const Image& out, const std::string& what) {
  auto edge = [&](const Plane& p) {
    double e = 0, previous = synthetic::ColumnMean(p, s.edgeColumn - 7, s.edgeTop, s.edgeBottom);
    for (int64_t x = s.edgeColumn - 6; x <= s.edgeColumn + 6; ++x) {
      const double m = synthetic::ColumnMean(p, x, s.edgeTop, s.edgeBottom);
      e += (m - previous) * (m - previous);
      previous = m;
    }
    return e;
  };
  const int planes = out.singlePlane ? 1 : 3;
  for (int c = 0; c < planes; ++c) {
    const Plane p = filterimages::ReadPlane(out, c);
    for (const synthetic::Rect& r : {s.flatLow, s.flatHigh}) {
      const synthetic::Moments m = synthetic::RectMoments(p, &s.clean, r);
      EXPECT_LE(m.stddev, 0.5 * kSigma) << what << " plane " << c;
      EXPECT_LT(std::fabs(m.mean), 0.3) << what << " plane " << c;
    }
    EXPECT_LT(std::fabs(synthetic::RectMoments(p, &s.clean, s.ramp).mean), 0.3) << what << " plane " << c;
    EXPECT_GE(edge(p) / edge(s.clean), 0.85) << what << " plane " << c;
  }
}

class GPUFilterAgrees : public ::testing::Test {
 public:
  void SetUp() override {
    if (!GPUFilterRig::Start()) GTEST_SKIP() << "no OpenCL processor device (PoCL)";
    GPUFilterRig::Reset();
    scene = filterimages::MakeNoisyScene(kWidth, kHeight, kSigma, 0.0f, 4711);
    rgb = filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepth8);
    grey = filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, BitDepth8);
  }
  void TearDown() override {
    if (GPUFilterRig::Start()) GPUFilterRig::UseGPU(true);
  }



  // One filter call on the GPU or CPU only; on the GPU every sample must
  // come from the device.
  std::unique_ptr<Image> Run(ConfiguredEngine& c, const Image& source, ImageBitDepth depth, bool gpu) {
    GPUFilterRig::UseGPU(gpu);
    ResetGPUFilteredSamples();
    auto out = std::make_unique<Image>();
    EXPECT_TRUE(c.engine.Filter(source, *out, depth));
    if (gpu) {
      EXPECT_FALSE(c.engine.GPUFailed());
      EXPECT_EQ(GPUFilteredSamples(), source.width * source.height);
    } else {
      EXPECT_EQ(GPUFilteredSamples(), 0);
    }
    return out;
  }

  filterimages::NoisyScene scene;
  std::unique_ptr<Image> rgb, grey;
  filterimages::ThreadCount oneThread{1};
};

// Float output of every variant: RGB and grey sources, the three colour
// spaces, three and four bands, carried directions.
void FilterVariants(GPUFilterAgrees& t, const filterimages::NoisyScene& scene, const Bounds& bounds) {
  const auto rgb = filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepth8);
  const auto grey = filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, BitDepth8);
  for (const Image* source : {rgb.get(), grey.get()}) {
    for (int32_t space = 0; space < 3; ++space) {
      for (uint8_t veryLow : {0, 1}) {
        FilterPreset preset = FilterPreset::Default(space);
        preset.highResolution = 1;  // carried directions
        preset.veryLowFreq = veryLow;
        ConfiguredEngine c(*source, scene.scene.flatLow, space, preset);
        const std::string what = std::string(source->singlePlane ? "grey" : "rgb") + ", space " +
                                 std::to_string(space) + ", very low " + std::to_string(veryLow);
        const auto gpu = t.Run(c, *source, BitDepthFloat, true);
        const auto cpu = t.Run(c, *source, BitDepthFloat, false);
        ExpectAgree(*gpu, *cpu, bounds, what);
      }
    }
  }
}

TEST_F(GPUFilterAgrees, OneTileMatchesTheCPU) {
  const filterimages::NoisyScene tile = filterimages::MakeNoisyScene(kTileSide, kTileSide, kSigma, 0.0f, 99);
  FilterVariants(*this, tile, kOneTile);
}

TEST_F(GPUFilterAgrees, LargePiecesAgreeWithTheCPUTiles) {
  FilterVariants(*this, scene, kPieces);
}

TEST_F(GPUFilterAgrees, EightBitOutputIsHonest) {
  for (int32_t space = 0; space < 3; ++space) {
    ConfiguredEngine c(*rgb, scene.scene.flatLow, space, FilterPreset::Default(space));
    const auto gpu = Run(c, *rgb, BitDepth8, true);
    ExpectHonest(scene.scene, *gpu, "rgb, space " + std::to_string(space));
  }
  ConfiguredEngine c(*grey, scene.scene.flatLow, 1, FilterPreset::Default(1));
  ExpectHonest(scene.scene, *Run(c, *grey, BitDepth8, true), "grey");
}

TEST_F(GPUFilterAgrees, PreviewBandImagesAgree) {
  const filterimages::NoisyScene tile = filterimages::MakeNoisyScene(kTileSide, kTileSide, kSigma, 0.0f, 5);
  const auto small = filterimages::MakeImage(tile.noisy[0], &tile.noisy[1], &tile.noisy[2], BitDepth8);
  for (const Image* source : {small.get(), rgb.get()}) {
    const bool oneTile = source == small.get();
    ConfiguredEngine c(*source, (oneTile ? tile : scene).scene.flatLow, 1, FilterPreset::Default(1));
    Image out[2], bands[2][3];
    for (int run = 0; run < 2; ++run) {
      GPUFilterRig::UseGPU(run == 0);
      ResetGPUFilteredSamples();
      ASSERT_TRUE(c.engine.FilterPreview(*source, out[run], BitDepthFloat, &bands[run][0], &bands[run][1],
                                         &bands[run][2]));
      EXPECT_EQ(GPUFilteredSamples(), run == 0 ? source->width * source->height : 0);
    }
    const std::string what = oneTile ? "one tile" : "pieces";
    ExpectAgree(out[0], out[1], oneTile ? kOneTile : kPieces, what + ", preview");
    for (int j = 0; j < 3; ++j) {
      ExpectAgree(bands[0][j], bands[1][j], oneTile ? kOneTile : kPieceBands, what + ", band image " + std::to_string(j));
    }
  }
}

TEST_F(GPUFilterAgrees, WideIndexPlanesGiveTheByteResult) {
  FilterPreset preset = FilterPreset::Default(1);
  preset.highResolution = 1;
  ConfiguredEngine c(*rgb, scene.scene.flatLow, 1, preset);
  // The slot's launch configuration outlives the thread's hold on it.
  GrowingMemoryStack* stack = nullptr;
  int backend = 0;
  ASSERT_TRUE(TheGPUManager.load()->AcquireDevice(&stack, &backend, 0, 1));
  GPULaunchConfig* config = CurrentGPULaunchConfig();
  ASSERT_NE(config, nullptr);
  const uint8_t saved = config->use8BitIndexes;
  TheGPUManager.load()->ReleaseDevice(1);

  std::unique_ptr<Image> outs[2];
  for (int bytes8 = 0; bytes8 < 2; ++bytes8) {
    config->use8BitIndexes = uint8_t(bytes8);
    outs[bytes8] = Run(c, *rgb, BitDepthFloat, true);
  }
  config->use8BitIndexes = saved;
  EXPECT_TRUE(filterimages::SameSamples(*outs[0], *outs[1]));
}

}  // namespace
