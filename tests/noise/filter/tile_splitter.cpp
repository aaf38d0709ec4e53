// The tile tree: its geometry on the worked example and at the edges, and
// the hand-out to many threads at once, CPU and GPU kinds mixed, with tiles
// given back.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "noise/filter/TileSplitterA.h"
#include "noise/filter/TileSplitterB.h"

namespace {

struct Size {
  int64_t w, h;
  bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

std::vector<Size> LevelSizes(const TileSplitter& s, int64_t k) {
  std::vector<Size> out;
  for (int64_t i = 0; i < s.levels[k].count; ++i) out.push_back({s.levels[k].first[i].width, s.levels[k].first[i].height});
  return out;
}

TEST(TileSplitter, WorkedExample300x200) {
  TileSplitterB s;
  s.Setup(300, 200, 96, 96, 16, 0, 0, 300, 200);
  ASSERT_EQ(s.levelCount, 5);
  EXPECT_EQ(s.recordCount, 27);
  EXPECT_EQ(s.Records(), s.records);
  const std::vector<std::vector<Size>> expected = {
      {{300, 200}},
      {{192, 200}, {108, 200}},
      {{192, 192}, {192, 8}, {108, 192}, {108, 8}},
      {{192, 96}, {192, 96}, {96, 8}, {96, 8}, {108, 96}, {108, 96}, {96, 8}, {12, 8}},
      {{96, 96}, {96, 96}, {96, 96}, {96, 96}, {96, 8}, {96, 8}, {96, 96}, {12, 96}, {96, 96}, {12, 96}, {96, 8},
       {12, 8}},
  };
  for (int64_t k = 0; k < 5; ++k) EXPECT_EQ(LevelSizes(s, k), expected[k]) << "level " << k;

  // Children follow their parents in order; copies keep the core.
  for (int64_t k = 1; k < 5; ++k) {
    for (int64_t i = 0; i < s.levels[k].count; ++i) {
      const TileRecord& r = s.levels[k].first[i];
      ASSERT_NE(r.parent, nullptr);
      EXPECT_GE(&r, r.parent->firstChild);
      EXPECT_LT(&r, r.parent->firstChild + r.parent->childCount);
    }
  }
  // The thin leaf at (192, 192): 8 rows, so 40 rows of margin above and
  // none below (the image ends); 16 columns either side.
  const TileRecord& thin = s.levels[4].first[4];
  EXPECT_EQ(thin.x, 0);
  EXPECT_EQ(thin.y, 192);
  const TileRecord& corner = s.levels[4].first[11];
  EXPECT_EQ(corner.x, 288);
  EXPECT_EQ(corner.y, 192);
  EXPECT_EQ(corner.paddedY, 152);
  EXPECT_EQ(corner.paddedHeight, 48);
  EXPECT_EQ(corner.marginTop, 40);
  EXPECT_EQ(corner.paddedX, 248);  // a 12-wide core: 40 columns before it
  EXPECT_EQ(corner.paddedWidth, 52);
  // The first leaf sits at the corner: no margin before it.
  const TileRecord& first = s.levels[4].first[0];
  EXPECT_EQ(first.paddedX, 0);
  EXPECT_EQ(first.paddedY, 0);
  EXPECT_EQ(first.paddedWidth, 112);
  EXPECT_EQ(first.paddedHeight, 112);
}

TEST(TileSplitter, MarginsAtTheEdges) {
  struct Case {
    int64_t imageW, imageH, margin, rx, ry, rw, rh;
    int64_t px, py, pw, ph;  // the root's padded rectangle
  } cases[] = {
      {96, 96, 16, 0, 0, 96, 96, 0, 0, 96, 96},
      {40, 40, 16, 0, 0, 40, 40, 0, 0, 40, 40},
      {500, 500, 32, 200, 200, 100, 40, 168, 168, 164, 104},
      {500, 500, 32, 200, 200, 100, 39, 168, 160, 164, 119},
  };
  for (const Case& c : cases) {
    TileSplitterA s;
    s.Setup(c.imageW, c.imageH, 96, 96, c.margin, c.rx, c.ry, c.rw, c.rh);
    const TileRecord& root = s.records[0];
    EXPECT_EQ(root.paddedX, c.px);
    EXPECT_EQ(root.paddedY, c.py);
    EXPECT_EQ(root.paddedWidth, c.pw);
    EXPECT_EQ(root.paddedHeight, c.ph);
    EXPECT_EQ(root.marginLeft, c.rx - c.px);
    EXPECT_EQ(root.marginTop, c.ry - c.py);
  }
  // 96 x 96: the root is the only leaf.
  TileSplitterA one;
  one.Setup(96, 96, 96, 96, 16, 0, 0, 96, 96);
  EXPECT_EQ(one.levelCount, 1);
  // 97 x 96: a 1-sample-wide core at x = 96 with 40 columns before it.
  TileSplitterA narrow;
  narrow.Setup(97, 96, 96, 96, 16, 0, 0, 97, 96);
  ASSERT_EQ(narrow.levelCount, 2);
  const TileRecord& strip = narrow.levels[1].first[1];
  EXPECT_EQ(strip.x, 96);
  EXPECT_EQ(strip.width, 1);
  EXPECT_EQ(strip.paddedX, 56);
  EXPECT_EQ(strip.paddedWidth, 41);
}

TEST(TileSplitter, HandOutOrderReservationsAndReturns) {
  TileSplitterB s;
  s.Setup(300, 200, 96, 96, 16, 0, 0, 300, 200);
  // One GPU thread among two: the first leaf and its ancestors stay with
  // the CPU, so the GPU takes the largest free record off that branch: the
  // lower 192 x 96 half of the top-left block (padded 208 x 120), larger
  // than the right-hand 108 x 200 column (padded 124 x 200).
  s.PrepareHandOut(1, 2);
  EXPECT_EQ(s.levels[2].first->state, tsCpuOnly);
  TileRecord* gpu = s.NextTile(1 << 30);
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu, s.levels[3].first + 1);
  EXPECT_EQ(s.levels[0].first->state, tsTaken);
  EXPECT_EQ(s.levels[4].first[2].state, tsTaken);  // its leaf
  // CPU leaves come from the front and skip the GPU's subtree.
  int64_t before = -1;
  TileRecord* leaf = s.NextTile(0, &before);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(leaf, s.levels[4].first);
  // The GPU gives its subtree back: the CPU cursor restarts and finds it.
  s.ReturnTile(gpu);
  EXPECT_EQ(s.handedOut, 1);
  int64_t leaves = 1;
  while (s.NextTile(0) != nullptr) ++leaves;
  EXPECT_EQ(leaves, 12);
  EXPECT_EQ(s.NextTile(0), nullptr);
  EXPECT_EQ(s.NextTile(1 << 30), nullptr);

  // A budget below every padded rectangle takes nothing; then the smallest
  // free records one after another.
  s.PrepareHandOut(2, 2);
  EXPECT_EQ(s.gpuCursor, 1);  // level 1 is the first with two records
  EXPECT_EQ(s.NextTile(100), nullptr);
  EXPECT_EQ(s.gpuStarted, 1);
}

// Random images and regions: every leaf is at most one tile, its padded
// rectangle lies inside the image and within the loops' 160 x 160 buffers,
// and the leaves cover the region exactly once.
TEST(TileSplitter, LeavesFitTheirBuffersAndCoverRandomRegions) {
  std::mt19937 rng(12);
  for (int round = 0; round < 300; ++round) {
    const int64_t W = 40 + rng() % 900, H = 40 + rng() % 900;
    const int64_t rw = 1 + rng() % W, rh = 1 + rng() % H;
    const int64_t rx = rng() % (W - rw + 1), ry = rng() % (H - rh + 1);
    const int64_t margin = (rng() & 1) ? 32 : 16;
    TileSplitterA s;
    s.Setup(W, H, 96, 96, margin, rx, ry, rw, rh);
    int64_t total = 0;
    for (int64_t k = 0; k < s.levelCount; ++k) total += s.levels[k].count;
    ASSERT_EQ(total, s.recordCount);
    std::vector<uint8_t> cover(static_cast<size_t>(rw * rh), 0);
    const TileSplitter::Level& leaves = s.levels[s.levelCount - 1];
    for (int64_t i = 0; i < leaves.count; ++i) {
      const TileRecord& r = leaves.first[i];
      ASSERT_LE(r.width, 96);
      ASSERT_LE(r.height, 96);
      ASSERT_GE(r.paddedX, 0);
      ASSERT_GE(r.paddedY, 0);
      ASSERT_LE(r.paddedX + r.paddedWidth, W);
      ASSERT_LE(r.paddedY + r.paddedHeight, H);
      ASSERT_LE(r.paddedWidth * r.paddedHeight, 160 * 160);
      ASSERT_EQ(r.marginLeft, r.x - r.paddedX);
      ASSERT_EQ(r.marginTop, r.y - r.paddedY);
      for (int64_t y = r.y; y < r.y + r.height; ++y) {
        for (int64_t x = r.x; x < r.x + r.width; ++x) ++cover[static_cast<size_t>((y - ry) * rw + (x - rx))];
      }
    }
    for (uint8_t c : cover) ASSERT_EQ(c, 1) << W << " x " << H << " region " << rx << ", " << ry << ", " << rw
                                             << " x " << rh;
  }
}

// Many threads take tiles at once; GPU-kind threads take subtrees and give
// some back. A per-sample count of holders must never exceed 1, and at the
// end every sample of the region is covered exactly once.
TEST(TileSplitter, ConcurrentHandOutCoversEveryLeafOnce) {
  const int64_t W = 1100, H = 700;
  for (int round = 0; round < 3; ++round) {
    TileSplitterB s;
    s.Setup(W, H, 96, 96, 32, 0, 0, W, H);
    const int threads = 8;
    const int gpuThreads = round;  // 0, 1 or 2 of them
    s.PrepareHandOut(gpuThreads, threads);
    std::unique_ptr<std::atomic<int>[]> holders(new std::atomic<int>[W * H]);
    for (int64_t i = 0; i < W * H; ++i) holders[i] = 0;
    std::atomic<bool> overlap{false};
    auto mark = [&](const TileRecord* r, int delta) {
      for (int64_t y = r->y; y < r->y + r->height; ++y) {
        for (int64_t x = r->x; x < r->x + r->width; ++x) {
          if (holders[y * W + x].fetch_add(delta) + delta > 1) overlap = true;
        }
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        bool gpu = t < gpuThreads;
        int returns = 1;
        for (;;) {
          TileRecord* r = s.NextTile(gpu ? 200000 : 0);
          if (r == nullptr) {
            if (!gpu) return;
            gpu = false;  // the budget fits nothing more: go on as a CPU thread
            continue;
          }
          mark(r, 1);
          if (gpu && returns-- > 0) {
            // A failing device: the piece goes back unfiltered.
            mark(r, -1);
            s.ReturnTile(r);
            gpu = false;
          }
        }
      });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_FALSE(overlap.load()) << "round " << round;
    int64_t wrong = 0;
    for (int64_t i = 0; i < W * H; ++i) wrong += holders[i].load() != 1;
    EXPECT_EQ(wrong, 0) << "round " << round;
    EXPECT_EQ(s.NextTile(0), nullptr);
  }
}

}  // namespace
