#pragma once
// The three direction modes of the directional band analysis: 0 none,
// 1 four directions (0, 90, 45, 135 degrees), 2 eight directions (also the
// four in-between angles atan(1/2), 180 - atan(2), atan(2), 180 - atan(1/2)).

#include <cstdint>

struct DirectionMode {
  float angle[8];               // radians
  int64_t partner[8];           // the direction across this one
  int64_t secondPass[8];        // direction of the extra smoothing pass, -1 = none
  int64_t secondPassRadius[8];  // radius of this direction when used as a second pass
  int64_t lineRadius;           // radius of the directional means
  int64_t count;                // directions in this mode
};

extern const DirectionMode DirectionSet[3];
