#pragma once
// One node of the tile tree: a core rectangle whose filtered samples are
// kept, inside a padded rectangle of source samples the stages read around
// it. Coordinates are sample positions in the whole image.

#include <cstdint>

enum TileState : int32_t {
  tsFree = 0,     // may be handed out
  tsTaken = 1,    // held by a thread, or an ancestor or descendant of a held node
  tsCpuOnly = 2,  // free for a CPU thread, never for a GPU thread
};

struct TileRecord {
  int64_t paddedX, paddedY;
  int64_t paddedWidth, paddedHeight;
  int64_t x, y;
  int64_t width, height;
  int64_t marginLeft, marginTop;  // x - paddedX, y - paddedY
  TileRecord* parent;             // null for the root
  TileRecord* firstChild;         // the second child, when there is one, follows it
  int64_t childCount;             // 0 leaf, 1 copied down unchanged, 2 halved
  int32_t state;                  // TileState
};
