/*
 * Fills in the destructor and Setup of one concrete splitter by forwarding to the shared base
 * routines.
 */
#include "noise/filter/TileSplitterA.h"

TileSplitterA::~TileSplitterA() { FreeRecords(); }

void TileSplitterA::Setup(int64_t imageW, int64_t imageH, int64_t tileW, int64_t tileH, int64_t tileMargin,
                           int64_t x, int64_t y, int64_t w, int64_t h) {
  BuildTree(imageW, imageH, tileW, tileH, tileMargin, x, y, w, h);
}
