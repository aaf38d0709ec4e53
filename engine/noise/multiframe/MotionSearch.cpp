/*
 * Finds, for each 16 x 16 block of a reference level, the displacement to its best match in
 * another frame. MotionSearchLevels goes from the coarsest level to the finest: it sets the block
 * positions, lets several threads run SearchBlocks on a shared counter, averages the costs and
 * hands doubled vectors to the next finer level as prediction and candidates. The vectors of the
 * top level must be filled in by the caller, since they are read as the first prediction. A block
 * cost of -1 means that no valid match was measured.
 */
#include "noise/multiframe/MotionSearch.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/memory/AtomicAdd64.h"
#include "core/simd/SimdArray.h"
#include "core/threads/ProcessorCount.h"
#include "noise/multiframe/FramePyramid.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/MultiFrameWorker.h"

namespace {

// Blocks may hang over the edge of a level by this much, so the planes searched need a border of
// at least 8 samples.
constexpr int64_t kBorder = 8;

const uint8_t* At(const PaddedPlane& p, int64_t x, int64_t y) { return p.origin + y * p.stride + x; }

}  // namespace

// Adds the four 16 x 16 quadrants. Both blocks are read with the same stride, so the two planes
// must share one.
uint32_t SAD32(const uint8_t* a, const uint8_t* b, int64_t stride) {
  const int64_t down = 16 * stride;
  return BlockSAD16(a, b, stride) + BlockSAD16(a + 16, b + 16, stride) + BlockSAD16(a + down, b + down, stride) +
         BlockSAD16(a + down + 16, b + down + 16, stride);
}

// Tries the eight neighbours at distance step, moves to the best, halves the distance and repeats.
// It returns the cost at the start, while outCost gets the best cost, so the caller can tell how
// much the search gained. With step 2 it measures up to 1 + 8 + 8 = 17 positions.
uint64_t LogSearch(const PaddedPlane& level, const uint8_t* refBlock, int64_t blockSize, BlockCostFn costFn,
                   int64_t startX, int64_t startY, int64_t step, int64_t& outX, int64_t& outY, uint64_t& outCost) {
  // At width 100 and block size 16, maxX is 92: the block then covers samples 92 to 107, 8 past
  // the edge.
  const int64_t maxX = level.width + kBorder - blockSize;
  const int64_t maxY = level.height + kBorder - blockSize;
  auto allowed = [&](int64_t x, int64_t y) { return x >= -kBorder && x <= maxX && y >= -kBorder && y <= maxY; };
  outX = startX;
  outY = startY;
  // With a start outside the area nothing is measured, and both the result and outCost are
  // kInvalidCost.
  if (!allowed(startX, startY)) {
    outCost = kInvalidCost;
    return kInvalidCost;
  }
  const int64_t stride = level.stride;
  const uint64_t startCost = costFn(refBlock, At(level, startX, startY), stride);
  uint64_t best = startCost;
  int64_t bx = startX;
  int64_t by = startY;
  static const int kOrder[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  // Steps s, s / 2, ... reach at most 2s - 1 from the start: when all of
  // that is allowed, no position needs checking.
  const int64_t reach = 2 * step - 1;
  // The allowed area is a rectangle, so testing two opposite corners of the reach covers
  // everything between them.
  const bool checked = !(allowed(startX - reach, startY - reach) && allowed(startX + reach, startY + reach));
  for (int64_t s = step; s > 0; s /= 2) {
    // The centre stays fixed during a round even when a better position turns up.
    const int64_t cx = bx;
    const int64_t cy = by;
    for (const auto& d : kOrder) {
      const int64_t x = cx + d[0] * s;
      const int64_t y = cy + d[1] * s;
      if (checked && !allowed(x, y)) continue;
      const uint64_t cost = costFn(refBlock, At(level, x, y), stride);
      // Strictly less: on equal costs the earlier position wins, so a flat area keeps its start.
      if (cost < best) {
        best = cost;
        bx = x;
        by = y;
      }
    }
  }
  outX = bx;
  outY = by;
  outCost = best;
  return startCost;
}

void SetBlockPositions(BlockMotion* blocks, int64_t bx, int64_t by, int64_t w, int64_t h) {
  for (int64_t i = 0; i < by; ++i) {
    for (int64_t j = 0; j < bx; ++j) {
      BlockMotion& b = blocks[i * bx + j];
      // The last column is moved back inside: at width 100 the blocks start at 0, 16, ..., 80 and
      // 84.
      b.x = static_cast<int32_t>(std::min<int64_t>(16 * j, w - 16));
      b.y = static_cast<int32_t>(std::min<int64_t>(16 * i, h - 16));
    }
  }
}

void SearchBlocks(MultiFrameContext* context, const PaddedPlane& other, const PaddedPlane& ref, int64_t blockCount,
                  std::atomic<int64_t>* counter, BlockMotion* blocks) {
  const int64_t w = other.width;
  const int64_t h = other.height;
  const int64_t stride = ref.stride;
  for (;;) {
    if (context != nullptr && context->CancelRequested()) return;
    // Threads draw indices from the shared counter, so each block has one owner and its fields
    // need no lock.
    const int64_t index = AtomicAdd64(counter, 1);
    if (index >= blockCount) return;
    BlockMotion& b = blocks[index];
    const int64_t x = b.x;
    const int64_t y = b.y;
    const uint8_t* refBlock = At(ref, x, y);
    // Exits further down that skip the block leave this mark, and MeanBlockCost then ignores it.
    b.cost = -1;

    int64_t b1x, b1y;
    uint64_t c1;
    // c0 is the cost of the prediction itself, c1 the best found within 3 samples of it.
    const uint64_t c0 = LogSearch(other, refBlock, 16, BlockSAD16, x + b.vx, y + b.vy, 2, b1x, b1y, c1);

    // Candidates clearly apart from the prediction and inside the searchable
    // area are measured; the cheapest (first among equals) is searched from.
    bool measured = false;
    uint64_t bestCand = 0;
    int64_t cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) {
      // A step of 2 followed by 1 reaches 3 samples, so a candidate this close lies in the area
      // just searched.
      if (std::abs(b.candX[i] - b.vx) <= 3 && std::abs(b.candY[i] - b.vy) <= 3) continue;
      const int64_t px = x + b.candX[i];
      const int64_t py = y + b.candY[i];
      // For a 16 x 16 block these are the same limits as in LogSearch, since w + 8 - 16 = w - 8.
      if (px < -kBorder || px > w - kBorder || py < -kBorder || py > h - kBorder) continue;
      const uint64_t cost = BlockSAD16(refBlock, At(other, px, py), stride);
      if (!measured || cost < bestCand) {
        measured = true;
        bestCand = cost;
        cx = px;
        cy = py;
      }
    }
    if (measured) {
      int64_t b2x, b2y;
      uint64_t c2;
      const uint64_t cc = LogSearch(other, refBlock, 16, BlockSAD16, cx, cy, 2, b2x, b2y, c2);
      // The candidate's match replaces the first one only if it is cheaper and also passes the 15
      // percent test against the cost at the candidate itself.
      if (c2 != kInvalidCost && WithinFifteenPercent(c2, cc) && c2 < c1) {
        b1x = b2x;
        b1y = b2y;
        c1 = c2;
      }
    }
    if (c1 == kInvalidCost) continue;  // prediction kept, cost -1

    if (c0 != kInvalidCost && WithinFifteenPercent(c0, c1)) {
      // The prediction is about as good as the best match: refine it on the
      // 32 x 32 window around the block.
      if (w < 32 || h < 32) continue;
      // The window starts 8 samples before the block but stays inside the level: at width 100, a
      // block at 84 gets 68 instead of 76 and is still fully covered.
      const int64_t wx = std::clamp<int64_t>(x - 8, 0, w - 32);
      const int64_t wy = std::clamp<int64_t>(y - 8, 0, h - 32);
      int64_t rx, ry;
      uint64_t rc;
      LogSearch(other, At(ref, wx, wy), 32, SAD32, wx + b.vx, wy + b.vy, 1, rx, ry, rc);
      if (rc == kInvalidCost) continue;
      b.vx = static_cast<int32_t>(rx - wx);
      b.vy = static_cast<int32_t>(ry - wy);
      // The window has four times the samples of a block, so a quarter of its cost is comparable
      // with the 16 x 16 costs: 4000 becomes 1000.
      b.cost = static_cast<int32_t>(rc >> 2);
    } else {
      b.vx = static_cast<int32_t>(b1x - x);
      b.vy = static_cast<int32_t>(b1y - y);
      b.cost = static_cast<int32_t>(c1);
    }
  }
}

void CarryVectorsDown(const BlockMotion* coarse, int64_t cbx, int64_t cby, BlockMotion* fine, int64_t fbx,
                      int64_t fby) {
  for (int64_t r = 0; r < fby; ++r) {
    const int64_t m = std::min(r >> 1, cby - 1);
    // q is the coarse row on the side nearer to the fine block: row 5 has m = 2 and q = 3, row 4
    // has m = 2 and q = 1. At the edges q falls back to m. The clamp on m matters too: height 33
    // has three block rows, but its half, 16, has only one.
    const int64_t q = (r & 1) ? std::min(m + 1, cby - 1) : std::max<int64_t>(m - 1, 0);
    for (int64_t c = 0; c < fbx; ++c) {
      const int64_t a = std::min(c >> 1, cbx - 1);
      const int64_t bcol = (c & 1) ? std::min(a + 1, cbx - 1) : std::max<int64_t>(a - 1, 0);
      const BlockMotion& v1 = coarse[m * cbx + a];
      const BlockMotion& v2 = coarse[m * cbx + bcol];
      const BlockMotion& v3 = coarse[q * cbx + a];
      const BlockMotion& v4 = coarse[q * cbx + bcol];
      BlockMotion& f = fine[r * fbx + c];
      const BlockMotion* v[4] = {&v1, &v2, &v3, &v4};
      for (int i = 0; i < 4; ++i) {
        f.candX[i] = 2 * v[i]->vx;
        f.candY[i] = 2 * v[i]->vy;
      }
      // The weights add up to 32, so dividing by 16 gives twice the weighted mean, as a vector
      // doubles in length on the finer level. Four vectors of 3 give 96 / 16 = 6; fractions are
      // cut towards zero.
      f.vx = (18 * v1.vx + 6 * v2.vx + 6 * v3.vx + 2 * v4.vx) / 16;
      f.vy = (18 * v1.vy + 6 * v2.vy + 6 * v3.vy + 2 * v4.vy) / 16;
    }
  }
}

int64_t MeanBlockCost(const BlockMotion* blocks, int64_t count) {
  uint64_t sum = 0;
  int64_t valid = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (blocks[i].cost < 0) continue;
    sum += static_cast<uint64_t>(blocks[i].cost);
    ++valid;
  }
  // With no valid block the result is -1, not 0, which would look like a perfect match.
  return valid == 0 ? -1 : static_cast<int64_t>(sum / static_cast<uint64_t>(valid));
}

void MotionSearchLevels(MultiFrameContext& context, const FramePyramid& other, const FramePyramid& reference,
                        BlockMotion* const* blockArrays, int64_t* levelCosts, int64_t topLevel, int64_t bottomLevel) {
  const FrameSlot& slot = *context.currentSlot;
  for (int64_t L = topLevel; L >= bottomLevel; --L) {
    const PaddedPlane& otherLevel = other.levels[L];
    const PaddedPlane& refLevel = reference.levels[L];
    const int64_t bx = slot.blocksX[L];
    const int64_t by = slot.blocksY[L];
    const int64_t count = bx * by;
    BlockMotion* blocks = blockArrays[L];
    SetBlockPositions(blocks, bx, by, otherLevel.width, otherLevel.height);

    // Extra search threads: more of them as fewer frame workers remain.
    const int64_t threads = ClampProcessorCount(WorkerThreadCount.load());
    const int64_t active = std::max<int64_t>(context.activeWorkers.load(), 1);
    // The loop starts at 1 because the calling thread searches too. With 8 threads and 2 active
    // workers, helpers is 5, which makes 4 extra workers.
    const int64_t helpers = threads < 2 ? 0 : threads / active + 1;
    std::atomic<int64_t> counter(0);
    std::vector<std::unique_ptr<MultiFrameWorker>> workers;
    for (int64_t k = 1; k < helpers; ++k) {
      auto worker = std::make_unique<MultiFrameWorker>();
      worker->mode = mfwBlockSearch;
      worker->context = &context;
      worker->counter = &counter;
      worker->blocks = blocks;
      worker->blockCount = count;
      worker->otherLevel = &otherLevel;
      worker->refLevel = &refLevel;
      // A thread the system refuses takes no blocks; the others share them.
      worker->Start();
      workers.push_back(std::move(worker));
    }
    SearchBlocks(&context, otherLevel, refLevel, count, &counter, blocks);
    // The workers use the local counter and write into blocks, so all must finish before the costs
    // are averaged and the vectors carried down.
    for (auto& worker : workers) worker->Wait();
    workers.clear();

    levelCosts[L] = MeanBlockCost(blocks, count);
    if (L > 0) {
      // This also runs at bottomLevel when that is above 0, so a later call can continue one level
      // below.
      CarryVectorsDown(blocks, bx, by, blockArrays[L - 1], slot.blocksX[L - 1], slot.blocksY[L - 1]);
    }
  }
}
