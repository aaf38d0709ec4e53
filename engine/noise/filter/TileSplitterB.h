#pragma once
// The tile splitter of the whole-image filter and the multi-frame path; it
// behaves exactly like TileSplitterA.

#include "noise/filter/TileSplitter.h"

class TileSplitterB : public TileSplitter {
 public:
  TileSplitterB() = default;
  ~TileSplitterB() override;

  TileRecord* Records() override { return records; }
  void Setup(int64_t imageWidth, int64_t imageHeight, int64_t tileWidth, int64_t tileHeight, int64_t margin,
             int64_t regionX, int64_t regionY, int64_t regionWidth, int64_t regionHeight) override;
};
