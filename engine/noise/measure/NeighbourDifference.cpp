/*
 * Compares every sample outside the last row and column with its right and lower neighbour in one
 * pass, collecting the absolute differences in scratch while summing their squares. The sum gives
 * the RMS, and FindQuantile then searches the collected values.
 */
#include "noise/measure/NeighbourDifference.h"

#include <cmath>

#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMath.h"

NeighbourDifferences MeasureNeighbourDifferences(const float* plane, int64_t width, int64_t height, float fraction,
                                                 float quantum, float* scratch, float minShare) {
  NeighbourDifferences result;
  if (width < 2 || height < 2) return result;
  const int64_t pairs = 2 * (width - 1) * (height - 1);
  int64_t n = 0;
  double sum = 0.0;
  uint32_t state = 0x2545F491u;
  for (int64_t y = 0; y + 1 < height; ++y) {
    const float* row = plane + y * width;
    const float* below = row + width;
    for (int64_t x = 0; x + 1 < width; ++x) {
      const float d[2] = {row[x + 1] - row[x], below[x] - row[x]};
      for (float v : d) {
        // Stepped before the finite test, so a skipped pair does not shift the jitter of the pairs
        // after it.
        state = StepHash(state);
        if (!std::isfinite(v)) continue;
        const float jitter = quantum * (static_cast<float>(state & 0xFFFF) * (1.0f / 65536.0f) - 0.5f);
        const float a = std::fabs(v + jitter);
        scratch[n++] = a;
        sum += double(a) * a;
      }
    }
  }
  // The separate test for zero guards the division below when minShare is 0.
  if (static_cast<double>(n) < static_cast<double>(minShare) * static_cast<double>(pairs) || n == 0) return result;
  result.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
  // The quantile search may settle a little below 0 when more than the
  // fraction of the differences are exactly 0.
  const float q = FindQuantile(scratch, n, fraction);
  result.quantile = q > 0.0f ? q : 0.0f;
  return result;
}
