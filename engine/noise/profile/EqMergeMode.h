#pragma once

#include <cstdint>

// How a new equalizer measurement combines with a point that already holds
// a trusted measurement. Stored as an i32 in the profile.
enum EqMergeMode : int32_t {
    KeepHigher = 0,
    KeepLower = 1,
    Average = 2,
    Replace = 3,
};
