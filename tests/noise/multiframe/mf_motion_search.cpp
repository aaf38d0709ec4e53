// Block motion between frame pyramids: whole-frame shifts found for nearly
// every block (also one that only the coarser levels can reach), and the
// search's rules on hand-made planes: starts outside the searchable area,
// candidates near the prediction, the small-level refinement, carrying
// vectors down and levels without a valid block.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "core/image/Image.h"
#include "core/simd/SimdArray.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/BuildFramePyramid.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/MotionSearch.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/PaddedPlane.h"
#include "noise/support/FrameSequence.h"

namespace {

// A padded 8-bit plane in its own storage.
struct OwnedPlane {
  PaddedPlane plane;
  std::vector<uint8_t> memory;
  OwnedPlane(int64_t w, int64_t h) {
    plane.Init(w, h, 8, 1);
    memory.assign(static_cast<size_t>(plane.blockSize), 0);
    plane.Attach(memory.data());
  }
  uint8_t& at(int64_t x, int64_t y) { return plane.Row(y)[x]; }
};

// White-noise texture: no two places look alike, so the cost is low only
// at the true match.
void FillRandom(OwnedPlane& p, uint32_t seed, int64_t dx = 0, int64_t dy = 0, const OwnedPlane* from = nullptr,
                int noise = 0) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(0, 255);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (int64_t y = 0; y < p.plane.height; ++y) {
    for (int64_t x = 0; x < p.plane.width; ++x) {
      int v = value(rng);
      if (from != nullptr) {
        const int64_t sx = x - dx, sy = y - dy;
        if (sx >= 0 && sy >= 0 && sx < from->plane.width && sy < from->plane.height) v = from->plane.Row(sy)[sx];
        v = std::clamp(v + (noise > 0 ? jitter(rng) : 0), 0, 255);
      }
      p.at(x, y) = static_cast<uint8_t>(v);
    }
  }
  MirrorBorders(p.plane, 8);
}

std::vector<BlockMotion> Blocks(int64_t w, int64_t h) {
  const int64_t bx = (w + 15) / 16, by = (h + 15) / 16;
  std::vector<BlockMotion> blocks(static_cast<size_t>(bx * by));
  std::memset(static_cast<void*>(blocks.data()), 0, blocks.size() * sizeof(BlockMotion));
  SetBlockPositions(blocks.data(), bx, by, w, h);
  return blocks;
}

void Search(const OwnedPlane& other, const OwnedPlane& ref, std::vector<BlockMotion>& blocks) {
  std::atomic<int64_t> counter(0);
  SearchBlocks(nullptr, other.plane, ref.plane, static_cast<int64_t>(blocks.size()), &counter, blocks.data());
}

// Share of interior level-0 blocks whose vector is (vx, vy), after a full
// coarse-to-fine search of a frame moved by that vector.
double FoundShare(int64_t vx, int64_t vy) {
  const int64_t w = 320, h = 256;
  const auto ref = frames::NoisyFrame(frames::TexturePlane(w, h, 0, 0, 7), 4.0f, 1);
  const auto other = frames::NoisyFrame(frames::TexturePlane(w, h, vx, vy, 7), 4.0f, 2);
  MultiFrameContext context;
  context.currentSlot = &context.slots[0];
  FrameSlot& slot = context.slots[0];
  const Image* list[1] = {other.get()};
  slot.Configure(*ref, list, 1, false);
  const FramePyramid* refPyramid = BuildFramePyramid(slot, *ref, &context);
  const FramePyramid* otherPyramid = BuildFramePyramid(slot, *other, &context);
  EXPECT_EQ(context.pyramidBuilds.load(), 2);

  std::vector<std::vector<BlockMotion>> arrays;
  std::vector<BlockMotion*> pointers;
  for (int64_t L = 0; L < slot.levelCount; ++L) {
    arrays.emplace_back(static_cast<size_t>(slot.blocksX[L] * slot.blocksY[L]));
    std::memset(static_cast<void*>(arrays.back().data()), 0, arrays.back().size() * sizeof(BlockMotion));
  }
  for (auto& a : arrays) pointers.push_back(a.data());
  int64_t costs[16];
  for (int64_t& c : costs) c = -1;
  context.activeWorkers.store(1);
  MotionSearchLevels(context, *otherPyramid, *refPyramid, pointers.data(), costs, slot.levelCount - 1, 0);
  // Levels lower than 32 samples keep their predictions unmeasured
  // whenever the prediction is as good as the best match.
  for (int64_t L = 0; L < slot.levelCount; ++L) {
    if ((320 >> L) >= 32 && (256 >> L) >= 32) {
      EXPECT_GE(costs[L], 0) << "level " << L;
    }
  }

  int64_t interior = 0, found = 0;
  const int64_t bx = slot.blocksX[0], by = slot.blocksY[0];
  for (int64_t r = 1; r + 1 < by; ++r) {
    for (int64_t c = 1; c + 1 < bx; ++c) {
      const BlockMotion& b = arrays[0][static_cast<size_t>(r * bx + c)];
      // Blocks whose match lies outside the frame cannot be found.
      if (b.x + vx < 0 || b.y + vy < 0 || b.x + vx + 16 > w || b.y + vy + 16 > h) continue;
      ++interior;
      if (b.vx == vx && b.vy == vy) ++found;
    }
  }
  return interior == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(interior);
}

TEST(MfMotionSearch, ShiftsFoundForNearlyEveryBlock) {
  EXPECT_GE(FoundShare(5, -3), 0.95);
  // Beyond the reach of a level-0 search: only the coarser levels find it.
  EXPECT_GE(FoundShare(-13, 9), 0.95);
}

TEST(MfMotionSearch, StartOutsideKeepsThePrediction) {
  OwnedPlane ref(64, 64), other(64, 64);
  FillRandom(ref, 1);
  FillRandom(other, 2, 0, 0, &ref);
  int64_t x, y;
  uint64_t cost;
  EXPECT_EQ(LogSearch(other.plane, ref.plane.Row(0), 16, BlockSAD16, -9, 0, 2, x, y, cost), kInvalidCost);
  EXPECT_EQ(cost, kInvalidCost);
  EXPECT_EQ(x, -9);
  EXPECT_EQ(y, 0);

  std::vector<BlockMotion> blocks = Blocks(64, 64);
  for (BlockMotion& b : blocks) {
    b.vx = -60;  // every start lies left of the searchable area
    for (int i = 0; i < 4; ++i) b.candX[i] = -60;
  }
  Search(other, ref, blocks);
  for (const BlockMotion& b : blocks) {
    EXPECT_EQ(b.vx, -60);
    EXPECT_EQ(b.vy, 0);
    EXPECT_EQ(b.cost, -1);
  }
  EXPECT_EQ(MeanBlockCost(blocks.data(), static_cast<int64_t>(blocks.size())), -1);
}

TEST(MfMotionSearch, LogSearchReachesThreeWithStepTwoAndOneWithStepOne) {
  // A bowl: the cost falls steadily towards the match, so the search goes
  // as far as its steps let it.
  OwnedPlane ref(96, 96), other(96, 96);
  for (int64_t y = 0; y < 96; ++y) {
    for (int64_t x = 0; x < 96; ++x)
      ref.at(x, y) = static_cast<uint8_t>(((x - 48) * (x - 48) + (y - 48) * (y - 48)) / 20);
  }
  MirrorBorders(ref.plane, 8);
  const struct {
    int64_t dx, dy, step;
    bool reachable;
  } cases[] = {{3, 3, 2, true}, {-3, 2, 2, true}, {4, 0, 2, false}, {1, -1, 1, true}, {2, 0, 1, false}};
  for (const auto& c : cases) {
    FillRandom(other, 4, c.dx, c.dy, &ref);
    int64_t x, y;
    uint64_t cost;
    LogSearch(other.plane, ref.plane.Row(40) + 40, 16, BlockSAD16, 40, 40, c.step, x, y, cost);
    EXPECT_EQ(x == 40 + c.dx && y == 40 + c.dy && cost == 0, c.reachable) << c.dx << "," << c.dy;
  }
}

TEST(MfMotionSearch, CandidatesNearThePredictionAreNotMeasured) {
  OwnedPlane ref(128, 128), other(128, 128);
  FillRandom(ref, 5);
  // The true motion is one step beyond what the prediction's search
  // reliably reaches; a candidate names it exactly.
  auto share = [&](int64_t d) {
    FillRandom(other, 6, d, d, &ref, 2);
    std::vector<BlockMotion> blocks = Blocks(128, 128);
    for (BlockMotion& b : blocks) {
      for (int i = 0; i < 4; ++i) {
        b.candX[i] = static_cast<int32_t>(d);
        b.candY[i] = static_cast<int32_t>(d);
      }
    }
    Search(other, ref, blocks);
    int64_t hits = 0, inside = 0;
    for (const BlockMotion& b : blocks) {
      if (b.x + d + 16 > 128 || b.y + d + 16 > 128) continue;
      ++inside;
      hits += (b.vx == d && b.vy == d) ? 1 : 0;
    }
    return static_cast<double>(hits) / static_cast<double>(inside);
  };
  EXPECT_EQ(share(4), 1.0);  // measured: every block takes it
  EXPECT_LT(share(3), 0.5);  // within 3 of (0, 0): left to the search
}

TEST(MfMotionSearch, SmallLevelSkipsTheRefinement) {
  OwnedPlane ref(20, 20), other(20, 20);
  FillRandom(ref, 7);
  FillRandom(other, 8, 0, 0, &ref, 3);
  std::vector<BlockMotion> blocks = Blocks(20, 20);
  ASSERT_EQ(blocks.size(), 4u);
  const int32_t xs[4] = {0, 4, 0, 4}, ys[4] = {0, 0, 4, 4};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i].x, xs[i]);
    EXPECT_EQ(blocks[i].y, ys[i]);
  }
  Search(other, ref, blocks);
  for (const BlockMotion& b : blocks) {
    EXPECT_EQ(b.vx, 0);
    EXPECT_EQ(b.vy, 0);
    EXPECT_EQ(b.cost, -1);  // the prediction is best, but no 32 x 32 window fits
  }

  // The same content on a level that holds the window is refined.
  OwnedPlane bigRef(64, 64), bigOther(64, 64);
  FillRandom(bigRef, 7);
  FillRandom(bigOther, 8, 0, 0, &bigRef, 3);
  std::vector<BlockMotion> big = Blocks(64, 64);
  Search(bigOther, bigRef, big);
  for (const BlockMotion& b : big) {
    EXPECT_EQ(b.vx, 0);
    EXPECT_EQ(b.vy, 0);
    EXPECT_GT(b.cost, 0);
  }
}

TEST(MfMotionSearch, VectorsCarriedDown) {
  // A level of 2 x 2 blocks, all (3, -5), to a finer level of 4 x 4.
  std::vector<BlockMotion> coarse(4), fine(16);
  std::memset(static_cast<void*>(fine.data()), 0, fine.size() * sizeof(BlockMotion));
  for (BlockMotion& b : coarse) {
    b.vx = 3;
    b.vy = -5;
  }
  CarryVectorsDown(coarse.data(), 2, 2, fine.data(), 4, 4);
  for (const BlockMotion& b : fine) {
    EXPECT_EQ(b.vx, 6);
    EXPECT_EQ(b.vy, -10);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b.candX[i], 6);
      EXPECT_EQ(b.candY[i], -10);
    }
  }
  // Different neighbours: bilinear 9/16, 3/16, 3/16, 1/16 of the doubled
  // vectors, truncated towards zero.
  coarse[0].vx = 4;
  coarse[1].vx = -4;
  coarse[2].vx = 0;
  coarse[3].vx = 8;
  CarryVectorsDown(coarse.data(), 2, 2, fine.data(), 4, 4);
  // Fine block (row 1, column 1): coarse (0, 0) with neighbours column 1
  // and row 1.
  const BlockMotion& b = fine[1 * 4 + 1];
  EXPECT_EQ(b.vx, (18 * 4 + 6 * -4 + 6 * 0 + 2 * 8) / 16);
  EXPECT_EQ(b.candX[0], 8);
  EXPECT_EQ(b.candX[1], -8);
  EXPECT_EQ(b.candX[2], 0);
  EXPECT_EQ(b.candX[3], 16);
}

TEST(MfMotionSearch, MeanCostOfInvalidLevelIsMinusOne) {
  std::vector<BlockMotion> blocks(6);
  for (BlockMotion& b : blocks) b.cost = -1;
  EXPECT_EQ(MeanBlockCost(blocks.data(), 6), -1);
  blocks[2].cost = 10;
  blocks[4].cost = 15;
  EXPECT_EQ(MeanBlockCost(blocks.data(), 6), 12);
}

}  // namespace
