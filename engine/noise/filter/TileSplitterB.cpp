/*
 * Gives the second concrete splitter its destructor and Setup, again by forwarding to the shared
 * base routines.
 */
#include "noise/filter/TileSplitterB.h"

TileSplitterB::~TileSplitterB() { FreeRecords(); }

void TileSplitterB::Setup(int64_t imageW, int64_t imageH, int64_t tileW, int64_t tileH, int64_t tileMargin,
                           int64_t x, int64_t y, int64_t w, int64_t h) {
  BuildTree(imageW, imageH, tileW, tileH, tileMargin, x, y, w, h);
}
