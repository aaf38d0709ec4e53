// How large the GPU pieces are and what goes to the device: the piece area
// follows the memory budget (never under one padded leaf), a budget above
// the image lets the first request take the largest record a GPU thread
// may have, the dither table goes up only for integer output, and a grey
// source is uploaded once per piece and filtered as one channel whose
// copies fill the other two.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/image/DitherTable.h"
#include "core/image/Image.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/filter/FilterTilesGPU.h"
#include "noise/filter/TileSplitterB.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::ConfiguredEngine;

constexpr int64_t kLeaf = 25600;
constexpr uint64_t kDitherBytes = sizeof(float) * DitherTableSize;

TEST(GPUFilterBudget, PieceAreaFollowsTheBudget) {
  // (image area, budget, threads per device) -> padded samples per piece
  struct Case {
    int64_t image;
    uint64_t budget;
    int64_t threads;
    int64_t area;
  };
  const Case cases[] = {
      {1000000, 0, 1, kLeaf},                       // no budget: leaves still fit
      {1000000, 400 * kLeaf - 1, 1, kLeaf},         // under one leaf
      {1000000, 400 * 100000, 1, 100000},           // the budget decides
      {1000000, 400 * 100000, 2, 50000},            // shared by the device's slots
      {1000000, 400 * 100000 + 399, 1, 100000},     // whole samples only
      {60000, uint64_t(1) << 40, 1, 60000},         // the image decides
      {10000, uint64_t(1) << 40, 1, kLeaf},         // a small image: one leaf's room
      {1000000, uint64_t(1) << 40, 0, 1000000},     // no thread count: one thread
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GPUTileArea(c.image, c.budget, c.threads), c.area)
        << c.image << " " << c.budget << " " << c.threads;
  }
}

class GPUFilterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GPUFilterRig::Start()) GTEST_SKIP() << "no OpenCL processor device (PoCL)";
    GPUFilterRig::Reset();
    GPUFilterRig::UseGPU(true);
    scene = filterimages::MakeNoisyScene(240, 200, 6.0f, 0.0f, 77);
    rgb = filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepth8);
    grey = filterimages::MakeImage(scene.noisy[1], nullptr, nullptr, BitDepth8);
  }
  void TearDown() override { SetGPUFilterBudgetForTesting(0); }

  // Uploads other than the dither table: one 8-bit plane of a piece each.
  static std::vector<uint64_t> PlaneUploads() {
    std::vector<uint64_t> sizes = GPUFilterRig::UploadSizes();
    sizes.erase(std::remove(sizes.begin(), sizes.end(), kDitherBytes), sizes.end());
    return sizes;
  }

  filterimages::NoisyScene scene;
  std::unique_ptr<Image> rgb, grey;
  filterimages::ThreadCount oneThread{1};
};

TEST_F(GPUFilterRun, SmallBudgetGivesLeaves) {
  SetGPUFilterBudgetForTesting(400 * kLeaf - 1);
  ConfiguredEngine c(*rgb, scene.scene.flatLow, 1, FilterPreset::Default(1));
  ResetGPUFilteredSamples();
  Image out;
  ASSERT_TRUE(c.engine.Filter(*rgb, out, BitDepth8));
  EXPECT_EQ(GPUFilteredSamples(), rgb->width * rgb->height);
  const std::vector<uint64_t> uploads = PlaneUploads();
  ASSERT_GT(uploads.size(), 3u);
  EXPECT_EQ(uploads.size() % 3, 0u);
  for (uint64_t bytes : uploads) EXPECT_LE(bytes, uint64_t(kLeaf));
}

TEST_F(GPUFilterRun, LargeBudgetTakesTheLargestRecordAGPUThreadMayHave) {
  SetGPUFilterBudgetForTesting(uint64_t(1) << 40);
  // Alone on the GPU the thread takes the whole image at once.
  ConfiguredEngine c(*rgb, scene.scene.flatLow, 1, FilterPreset::Default(1));
  Image out;
  ASSERT_TRUE(c.engine.Filter(*rgb, out, BitDepth8));
  std::vector<uint64_t> uploads = PlaneUploads();
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0], uint64_t(rgb->width * rgb->height));

  // Beside CPU threads the first request skips the first leaf's branch and
  // takes the largest free record outside it.
  TileSplitterB splitter;
  splitter.Setup(rgb->width, rgb->height, 96, 96, 16, 0, 0, rgb->width, rgb->height);
  splitter.PrepareHandOut(1, 3);
  const int64_t A = GPUTileArea(rgb->width * rgb->height, uint64_t(1) << 40, 1);
  int64_t largest = 0;
  for (int64_t i = 0; i < splitter.recordCount; ++i) {
    const TileRecord& r = splitter.records[i];
    if (r.state == tsFree && r.paddedWidth * r.paddedHeight <= A) {
      largest = std::max(largest, r.paddedWidth * r.paddedHeight);
    }
  }
  TileRecord* first = splitter.NextTile(A);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->parent, nullptr) << "a GPU thread took the whole image while CPU threads wait";
  EXPECT_EQ(first->paddedWidth * first->paddedHeight, largest);
  EXPECT_GT(first->childCount, 0) << "a subtree, not a leaf";
}

TEST_F(GPUFilterRun, DitherTableOnlyForIntegerOutput) {
  SetGPUFilterBudgetForTesting(400 * kLeaf);
  ConfiguredEngine c(*rgb, scene.scene.flatLow, 1, FilterPreset::Default(1));
  for (ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
    GPUFilterRig::Reset();
    Image out;
    ASSERT_TRUE(c.engine.Filter(*rgb, out, depth));
    const std::vector<uint64_t> all = GPUFilterRig::UploadSizes();
    const auto tables = std::count(all.begin(), all.end(), kDitherBytes);
    EXPECT_EQ(tables, depth == BitDepthFloat ? 0 : 1) << "depth " << depth;
  }
}

TEST_F(GPUFilterRun, GreySourceFillsThreeEqualPlanes) {
  SetGPUFilterBudgetForTesting(400 * kLeaf);
  ConfiguredEngine c(*grey, scene.scene.flatLow, 1, FilterPreset::Default(1));
  Image out, bands[3];
  ResetGPUFilteredSamples();
  ASSERT_TRUE(c.engine.FilterPreview(*grey, out, BitDepthFloat, &bands[0], &bands[1], &bands[2]));
  EXPECT_EQ(GPUFilteredSamples(), grey->width * grey->height);
  // One plane goes up per piece; channels 1 and 2 are device copies.
  const std::vector<uint64_t> uploads = PlaneUploads();
  EXPECT_GE(GPUFilterRig::Copies(GPUFilterRig::DtoD), 4 * int(uploads.size()));
  EXPECT_TRUE(out.singlePlane);
  EXPECT_TRUE(filterimages::SameSamples(bands[0], bands[1]));
  EXPECT_TRUE(filterimages::SameSamples(bands[0], bands[2]));
}

}  // namespace
