/*
 * Fills the three tent tables from one integer formula during static initialisation, so the
 * integer and float copies hold the same whole numbers.
 */
#include "noise/multiframe/TentWeightTables.h"

#include <cstdlib>

namespace {

TentWeightTables BuildTables() {
  TentWeightTables t;
  for (int64_t i = 0; i < 32; ++i) {
    for (int64_t k = 0; k < 32; ++k) {
      const int32_t w = TentWeight(i, k);
      t.weights16[i * 32 + k] = static_cast<uint16_t>(w);
      t.weights32[i * 32 + k] = static_cast<uint32_t>(w);
      t.weightsFloat[i * 32 + k] = static_cast<float>(w);
    }
  }
  return t;
}

// A static initialiser: the tables exist before any engine call.
const TentWeightTables kTables = BuildTables();

}  // namespace

int32_t TentWeight(int64_t i, int64_t k) {
  // For indices 0 to 32 both factors are zero or negative, so the product is not: i = 16, k = 8
  // gives (-8 * -16) / 16 = 8.
  const int64_t a = std::llabs(k - 16) - 16;
  const int64_t b = std::llabs(i - 16) - 16;
  return static_cast<int32_t>((a * b) / 16);
}

const TentWeightTables& TentWeights() { return kTables; }
