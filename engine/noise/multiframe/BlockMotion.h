#pragma once
// The motion of one 16 x 16 block of one pyramid level: where the block's
// content lies in the other frame, the candidate vectors carried down from
// the coarser level, and the cost of the chosen match.

#include <cstdint>

struct BlockMotion {
  int32_t x, y;    // top-left sample of the block in its level
  int32_t vx, vy;  // content at (x + vx, y + vy) in the other frame
  int32_t candX[4], candY[4];
  int32_t cost;  // sum of absolute differences, -1 without a valid match
};
