#pragma once
// The AVX2 bulk loop of PlaneResample's row doubling; only to be called when
// SimdWide::Enabled().

#include <cstdint>

// Doubles source columns x, x + 1, ... of the row pair (a near, b far) into
// out[2x], out[2x + 1], ..., eight columns at a time while x + 8 <= w - 1;
// returns the first column not done. Needs x >= 1.
int64_t DoubleRowInteriorWide(const float* a, const float* b, float* out, int64_t x, int64_t w);
