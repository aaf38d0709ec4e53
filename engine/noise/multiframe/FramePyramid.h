#pragma once
// The grey-level pyramid of one frame: level 0 is the grey image at full
// size, level L has width >> L by height >> L samples; all levels hold 8-bit
// samples with a border of 8. Only a slot's first levelCount levels are used.

#include "noise/multiframe/PaddedPlane.h"

struct FramePyramid {
  static constexpr int kMaxLevels = 16;
  PaddedPlane levels[kMaxLevels];
};
