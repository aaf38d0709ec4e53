#pragma once
// Cuts an image region into overlapping tiles and hands them out to the
// threads of one filter call. The region is cut into a binary tree rather
// than a flat grid: the root is the whole region, each level halves the
// nodes above it (rounded to whole tiles), and the leaves are at most one
// tile. CPU threads take single leaves; a GPU thread takes the largest free
// subtree its memory holds, so a device filters a big piece at once while
// the CPU threads work through the leaves from the front. A held node, its
// ancestors and its descendants are all marked taken, so no two threads
// ever hold overlapping cores.

#include <cstdint>

#include "core/threads/CriticalRegion.h"
#include "noise/filter/TileRecord.h"

class TileSplitter {
 public:
  // More levels than any image whose planes fit in memory can need.
  static constexpr int kMaxLevels = 64;

  struct Level {
    TileRecord* first;
    int64_t count;
  };

  TileSplitter();
  virtual ~TileSplitter();
  TileSplitter(const TileSplitter&) = delete;
  TileSplitter& operator=(const TileSplitter&) = delete;

  virtual TileRecord* Records() = 0;
  // Builds the tree for a region (at least 1 x 1, inside the image). Tile
  // sizes and margin must be positive.
  virtual void Setup(int64_t imageWidth, int64_t imageHeight, int64_t tileWidth, int64_t tileHeight,
                     int64_t margin, int64_t regionX, int64_t regionY, int64_t regionWidth,
                     int64_t regionHeight) = 0;

  // Writes level k + 1 from the `count` records of level k at `level`;
  // returns the number written, 0 when level k holds only whole tiles.
  int64_t SplitLevel(TileRecord* level, int64_t count, TileRecord* out);

  // Hands out a node: a leaf for a CPU thread (maxArea 0), else the
  // largest (first request of a call) or the first free node whose padded
  // area is at most maxArea. Null when nothing suitable is left. The caller
  // holds no other node of this splitter. handedOutBefore, when given,
  // receives the hand-out counter before this request.
  TileRecord* NextTile(int64_t maxArea, int64_t* handedOutBefore = nullptr);
  // Gives a held node back unfiltered; every search starts again from the
  // front so that its leaves are found.
  void ReturnTile(TileRecord* record);
  // The state of a node and of all its descendants, depth first.
  void MarkSubtree(TileRecord* record, int32_t state);

  // Prepares the hand-out state for one call with `threads` threads of
  // which at most `gpuThreads` may run on a GPU: every node free, the GPU
  // search starting at the first level that holds at least gpuThreads
  // nodes, and, when some thread works on the CPU, the first leaf and its
  // ancestors reserved for the CPU, so that a GPU thread never takes the
  // whole image while CPU threads wait.
  void PrepareHandOut(int64_t gpuThreads, int64_t threads);

  int64_t imageWidth = 0, imageHeight = 0;
  int64_t regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
  int64_t tileWidth = 0, tileHeight = 0;
  int64_t margin = 0;
  int64_t recordCount = 0;
  Level levels[kMaxLevels] = {};
  int64_t levelCount = 0;
  CriticalRegion lock = nullptr;
  int64_t gpuCursor = 0;
  uint8_t gpuStarted = 0;
  int64_t cpuCursor = 0;
  int64_t handedOut = 0;
  TileRecord* records = nullptr;

 protected:
  // The body both concrete splitters share.
  void BuildTree(int64_t imageWidth, int64_t imageHeight, int64_t tileWidth, int64_t tileHeight, int64_t margin,
                 int64_t regionX, int64_t regionY, int64_t regionWidth, int64_t regionHeight);
  void FreeRecords();

 private:
  // A node's padded rectangle and margins from its core, by the margin rule.
  void SetMargins(TileRecord& record) const;
  // A free node with core (x, y, w, h) under `parent`, margins set and
  // no children yet.
  void StartRecord(TileRecord& record, int64_t x, int64_t y, int64_t w, int64_t h, TileRecord* parent) const;
  bool FitsTile(const TileRecord& record) const {
    return record.width <= tileWidth && record.height <= tileHeight;
  }
  // Splits along one axis: the first part is half the extent rounded up to
  // whole tiles.
  static int64_t FirstPart(int64_t extent, int64_t tile);
  // Depth of the split below a core of w x h, and the records a subtree
  // starting at `level` takes in a tree of `depth` levels.
  int64_t SplitsBelow(int64_t w, int64_t h) const;
  int64_t CountRecords(int64_t w, int64_t h, int64_t level, int64_t depth) const;
  void MarkAncestors(TileRecord* record, int32_t state);
};
