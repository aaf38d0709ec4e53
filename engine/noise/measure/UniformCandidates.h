#pragma once
// The least textured windows of a plane, picked one by one without overlap
// and spread over brightness bins.

#include <cstdint>

// Window (2 cx + 1) x (2 cy + 1); nb brightness bins of at most `per`
// candidates each. The four output arrays hold per x nb entries, filled in
// order of non-decreasing roughness; unused slots are -1 in all four.
void FindUniformCandidates(const float* plane, int64_t width, int64_t height, int64_t cx, int64_t cy, int64_t nb,
                           int64_t per, int64_t* columns, int64_t* rows, float* roughness, float* brightness);
