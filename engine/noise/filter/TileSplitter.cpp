/*
 * Cuts a region into a tree of tiles and hands its nodes to CPU and GPU threads so that no sample
 * is filtered for two holders. BuildTree stores the levels one after another in a single array,
 * coarsest first, and the last level covers the whole region with leaves. PrepareHandOut then
 * resets states and cursors, after which threads call NextTile, and ReturnTile when a piece
 * failed. CPU threads take leaves, GPU threads take the larger nodes that fit their area limit.
 * Hand-out state is guarded by the lock, but BuildTree takes none and must not run while threads
 * are drawing tiles.
 */
#include "noise/filter/TileSplitter.h"

#include <algorithm>
#include <new>

#include "core/memory/Memory.h"

namespace {

constexpr uint32_t kTagTileRecords = 0x54494C45;

// Along one axis: a core under this extent gets this margin, so that the
// stages always see enough neighbours around a thin strip.
constexpr int64_t kThinCore = 40;

// Holds the splitter's lock for one scope.
class RegionLock {
 public:
  explicit RegionLock(CriticalRegion region) : held(region) { EnterCriticalRegion(held); }
  ~RegionLock() { ExitCriticalRegion(held); }
  RegionLock(const RegionLock&) = delete;
  RegionLock& operator=(const RegionLock&) = delete;

 private:
  CriticalRegion held;
};

}  // namespace

TileSplitter::TileSplitter() { CreateCriticalRegion(&lock); }

TileSplitter::~TileSplitter() {
  FreeRecords();
  DeleteCriticalRegion(&lock);
}

void TileSplitter::FreeRecords() {
  Free(records);
  records = nullptr;
  recordCount = 0;
  levelCount = 0;
}

// Half the extent, rounded up to a multiple of the tile, so cuts fall on tile boundaries. With
// tile 96, an extent of 200 gives 195 - 195 % 96 = 192 and leaves 8. For an extent above one tile
// the result is always smaller than the extent, so neither part is empty.
int64_t TileSplitter::FirstPart(int64_t extent, int64_t tile) {
  const int64_t j = extent / 2 + tile - 1;
  return j - j % tile;
}

void TileSplitter::StartRecord(TileRecord& r, int64_t x, int64_t y, int64_t w, int64_t h, TileRecord* parent) const {
  r = TileRecord{};
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  SetMargins(r);
  r.parent = parent;
  r.state = tsFree;
}

// Margins are clipped to the image, not to the region, so padding may reach outside the region.
// With an image width of 200, a core at x = 192 of width 8 is thin: it gets 40 samples on the
// left, none on the right, and a padded width of 48.
void TileSplitter::SetMargins(TileRecord& r) const {
  auto axis = [this](int64_t start, int64_t extent, int64_t image, int64_t& before, int64_t& after) {
    const int64_t m = extent < kThinCore ? kThinCore : margin;
    before = std::max<int64_t>(0, std::min(m, start));
    after = std::max<int64_t>(0, std::min(m, image - (start + extent)));
  };
  int64_t left, right, top, bottom;
  axis(r.x, r.width, imageWidth, left, right);
  axis(r.y, r.height, imageHeight, top, bottom);
  r.paddedX = r.x - left;
  r.paddedY = r.y - top;
  r.paddedWidth = r.width + left + right;
  r.paddedHeight = r.height + top + bottom;
  r.marginLeft = left;
  r.marginTop = top;
}

int64_t TileSplitter::SplitsBelow(int64_t w, int64_t h) const {
  if (w <= tileWidth && h <= tileHeight) return 0;
  // The same choice of axis as SplitLevel.
  if (w > tileWidth && (h < w || h <= tileHeight)) {
    const int64_t j = FirstPart(w, tileWidth);
    return 1 + std::max(SplitsBelow(j, h), SplitsBelow(w - j, h));
  }
  const int64_t j = FirstPart(h, tileHeight);
  return 1 + std::max(SplitsBelow(w, j), SplitsBelow(w, h - j));
}

// Must follow SplitLevel's choices exactly, because SplitLevel writes its records without a bounds
// check. For 200 x 96 with 96 x 96 tiles the depth is 3: the root, then widths 192 and 8, then 96,
// 96 and the copied 8, making 6 records.
int64_t TileSplitter::CountRecords(int64_t w, int64_t h, int64_t level, int64_t depth) const {
  if (level + 1 >= depth) return 1;
  if (w <= tileWidth && h <= tileHeight) return depth - level;  // copied down to the last level
  if (w > tileWidth && (h < w || h <= tileHeight)) {
    const int64_t j = FirstPart(w, tileWidth);
    return 1 + CountRecords(j, h, level + 1, depth) + CountRecords(w - j, h, level + 1, depth);
  }
  const int64_t j = FirstPart(h, tileHeight);
  return 1 + CountRecords(w, j, level + 1, depth) + CountRecords(w, h - j, level + 1, depth);
}

void TileSplitter::BuildTree(int64_t imageW, int64_t imageH, int64_t tileW, int64_t tileH, int64_t tileMargin,
                             int64_t x, int64_t y, int64_t w, int64_t h) {
  FreeRecords();
  imageWidth = imageW;
  imageHeight = imageH;
  tileWidth = std::max<int64_t>(1, tileW);
  tileHeight = std::max<int64_t>(1, tileH);
  margin = std::max<int64_t>(0, tileMargin);
  regionX = x;
  regionY = y;
  regionWidth = w;
  regionHeight = h;
  gpuCursor = 0;
  gpuStarted = 0;
  cpuCursor = 0;
  handedOut = 0;
  if (w <= 0 || h <= 0) return;

  // The array is sized exactly: the tree's depth first, then the records
  // of a tree of that depth.
  const int64_t depth = std::min<int64_t>(SplitsBelow(w, h) + 1, kMaxLevels);
  const int64_t count = CountRecords(w, h, 0, depth);
  // Dividing the limit keeps the byte count from overflowing. On a throw the old tree is already
  // gone and levelCount is 0, so NextTile returns null.
  if (count <= 0 || count > MaxRequestBytes / int64_t(sizeof(TileRecord))) throw std::bad_alloc();
  records = static_cast<TileRecord*>(Malloc(count * int64_t(sizeof(TileRecord)), kTagTileRecords));

  StartRecord(records[0], x, y, w, h, nullptr);
  levels[0] = Level{records, 1};
  levelCount = 1;
  recordCount = 1;
  while (levelCount < depth) {
    const Level& last = levels[levelCount - 1];
    TileRecord* out = records + recordCount;
    const int64_t written = SplitLevel(last.first, last.count, out);
    if (written == 0) break;
    levels[levelCount] = Level{out, written};
    ++levelCount;
    recordCount += written;
  }
}

int64_t TileSplitter::SplitLevel(TileRecord* level, int64_t count, TileRecord* out) {
  if (count <= 0) return 0;
  // The first record of a level is one of its largest, since every halving
  // gives the first child the larger part; all are checked all the same, so
  // that no leaf can ever exceed one tile.
  bool whole = true;
  for (int64_t i = 0; i < count && whole; ++i) whole = FitsTile(level[i]);
  if (whole) return 0;

  int64_t written = 0;
  for (int64_t i = 0; i < count; ++i) {
    TileRecord& r = level[i];
    TileRecord* first = out + written;
    auto child = [&](int64_t cx, int64_t cy, int64_t cw, int64_t ch) {
      StartRecord(out[written++], cx, cy, cw, ch, &r);
    };
    if (r.width > tileWidth && (r.height < r.width || r.height <= tileHeight)) {
      const int64_t j = FirstPart(r.width, tileWidth);
      child(r.x, r.y, j, r.height);
      child(r.x + j, r.y, r.width - j, r.height);
      r.childCount = 2;
    } else if (r.height > tileHeight) {
      const int64_t j = FirstPart(r.height, tileHeight);
      child(r.x, r.y, r.width, j);
      child(r.x, r.y + j, r.width, r.height - j);
      r.childCount = 2;
    } else {
      // A record that already fits is repeated one level down; without the copy its area would be
      // missing from the last level, the only one CPU threads scan.
      child(r.x, r.y, r.width, r.height);
      r.childCount = 1;
    }
    // Children are written consecutively, which lets MarkSubtree reach the second one as
    // firstChild + 1.
    r.firstChild = first;
  }
  return written;
}

void TileSplitter::MarkAncestors(TileRecord* record, int32_t state) {
  for (TileRecord* p = record; p != nullptr; p = p->parent) p->state = state;
}

void TileSplitter::MarkSubtree(TileRecord* record, int32_t state) {
  record->state = state;
  for (int64_t i = 0; i < record->childCount; ++i) MarkSubtree(record->firstChild + i, state);
}

// A maxArea of 0 or less asks for a leaf, as CPU threads do; a positive one limits the padded area
// of a GPU piece. Finished pieces stay tsTaken, so only ReturnTile or PrepareHandOut makes them
// available again.
TileRecord* TileSplitter::NextTile(int64_t maxArea, int64_t* handedOutBefore) {
  RegionLock hold(lock);
  if (handedOutBefore != nullptr) *handedOutBefore = handedOut;
  if (levelCount == 0) return nullptr;
  TileRecord* taken = nullptr;
  if (maxArea <= 0) {
    const Level& leaves = levels[levelCount - 1];
    while (cpuCursor < leaves.count && taken == nullptr) {
      TileRecord* r = leaves.first + cpuCursor;
      ++cpuCursor;
      // Accepts tsCpuOnly as well as tsFree.
      if (r->state != tsTaken) taken = r;
    }
    // A leaf has no children, so marking upwards is enough to keep GPU threads from taking a
    // larger node that contains it.
    if (taken != nullptr) MarkAncestors(taken, tsTaken);
  } else {
    auto qualifies = [maxArea](const TileRecord& r) {
      return r.state == tsFree && r.paddedWidth * r.paddedHeight <= maxArea;
    };
    // The first GPU request searches for the largest qualifying piece and leaves the cursor alone.
    // Later ones move the cursor forward from coarse to fine and do not come back to records they
    // passed over.
    if (gpuStarted == 0) {
      gpuStarted = 1;
      int64_t bestArea = -1;
      for (int64_t i = gpuCursor; i < recordCount; ++i) {
        const TileRecord& r = records[i];
        const int64_t area = r.paddedWidth * r.paddedHeight;
        if (qualifies(r) && area > bestArea) {
          bestArea = area;
          taken = records + i;
        }
      }
    } else {
      while (gpuCursor < recordCount && taken == nullptr) {
        TileRecord* r = records + gpuCursor;
        ++gpuCursor;
        if (qualifies(*r)) taken = r;
      }
    }
    if (taken != nullptr) {
      MarkAncestors(taken, tsTaken);
      MarkSubtree(taken, tsTaken);
    }
  }
  if (taken != nullptr) ++handedOut;
  return taken;
}

// Ancestors stay tsTaken because other parts of them may be held or done. The piece can be taken
// again whole or in parts, and both cursors restart since they may already have passed it.
void TileSplitter::ReturnTile(TileRecord* record) {
  RegionLock hold(lock);
  MarkSubtree(record, tsFree);
  --handedOut;
  gpuCursor = 0;
  cpuCursor = 0;
}

void TileSplitter::PrepareHandOut(int64_t gpuThreads, int64_t threads) {
  RegionLock hold(lock);
  for (int64_t i = 0; i < recordCount; ++i) records[i].state = tsFree;
  gpuCursor = 0;
  // Skips levels with fewer nodes than GPU threads, but never the last level. With levels of 1, 2
  // and 3 records and two GPU threads, the cursor starts at record 1.
  for (int64_t k = 0; k + 1 < levelCount && levels[k].count < gpuThreads; ++k) gpuCursor += levels[k].count;
  gpuStarted = 0;
  cpuCursor = 0;
  handedOut = 0;
  // With CPU threads present, the first leaf and all nodes containing it are kept from the GPU, so
  // one device piece cannot swallow the whole region.
  if (threads > gpuThreads && levelCount > 0) MarkAncestors(levels[levelCount - 1].first, tsCpuOnly);
}
