#include "noise/stages/DirectionSet.h"

const DirectionMode DirectionSet[3] = {
    {{0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1},
     {1, 1, 1, 1, 1, 1, 1, 1},
     0,
     0},
    {{0.0f, 1.5707964f, 0.7853982f, 2.3561945f, 0, 0, 0, 0},
     {1, 0, 3, 2, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1},
     {1, 1, 1, 1, 1, 1, 1, 1},
     3,
     4},
    // The in-between angles of mode 2 are smoothed once more along the
    // nearest axis, so that their line means are not thinner than the
    // axis-aligned ones.
    {{0.0f, 1.5707964f, 0.7853982f, 2.3561945f, 0.4636476f, 2.0344439f, 1.1071488f, 2.6779451f},
     {1, 0, 3, 2, 1, 0, 0, 1},
     {-1, -1, -1, -1, 0, 1, 1, 0},
     {1, 1, 1, 1, 1, 1, 1, 1},
     4,
     8},
};
