#pragma once
// How Gaussian a plane's finest detail is: noise is Gaussian at every
// sample, while texture made of areas of even tone (fur, foliage, fabric)
// leaves most neighbours inside one area and puts its energy into few large
// steps. The low quantile of the differences between neighbouring samples
// follows the noise; their RMS follows noise and texture together.

#include <cstdint>

struct NeighbourDifferences {
  float quantile = -1.0f;  // the asked quantile of |difference|
  float rms = -1.0f;       // RMS of the differences
};

// Over |p(x + 1, y) - p(x, y)| and |p(x, y + 1) - p(x, y)|. Samples
// quantised to whole steps of `quantum` (1 for 8-bit samples on the 0..255
// scale, 0 for float) get a fixed sub-step jitter, so that the quantile
// moves smoothly with the noise. Pairs with a sample that is not finite are
// left out; both results are -1 when fewer than `minShare` of the pairs
// remain (half unless told).
// scratch: 2 x width x height floats.
NeighbourDifferences MeasureNeighbourDifferences(const float* plane, int64_t width, int64_t height, float fraction,
                                                 float quantum, float* scratch, float minShare = 0.5f);
