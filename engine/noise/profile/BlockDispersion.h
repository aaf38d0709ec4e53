#pragma once

#include <cstdint>

// Tolerances of per-block statistics of one RGB channel: 35 floats (the
// RMS over 32 x 32 blocks of how far each block's band ratios stray from the
// whole area's). A profile stores three, R, G and B.
struct BlockDispersion {
    static constexpr int kCount = 35;

    float entry[kCount];

    float& operator[](int64_t i) { return entry[i]; }
    const float& operator[](int64_t i) const { return entry[i]; }
};

static_assert(sizeof(BlockDispersion) == 140, "a profile stores the record as 35 floats");
