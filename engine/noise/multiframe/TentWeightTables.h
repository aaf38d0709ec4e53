#pragma once
// The 32 x 32 tent window of the motion-compensated reconstruction in the
// three accumulator types: entry [i][k] = (16 - |k - 16|) x (16 - |i - 16|)
// / 16 rounded down. The one-dimensional factor is a tent of width 32 whose
// copies 16 samples apart sum to 16, so windows on a 16-sample grid cover
// every sample with weights summing to about 16. Built once, before main.

#include <cstdint>

struct TentWeightTables {
  alignas(32) uint16_t weights16[32 * 32];  // 8-bit frames
  alignas(32) uint32_t weights32[32 * 32];  // 16-bit frames
  alignas(32) float weightsFloat[32 * 32];  // float frames
};

const TentWeightTables& TentWeights();

// Entry [i][k] in integer arithmetic.
int32_t TentWeight(int64_t i, int64_t k);
