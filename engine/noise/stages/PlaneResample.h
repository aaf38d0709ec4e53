#pragma once
// Halving and doubling of float planes for the band pyramids, and doubling
// of direction-index maps.

#include <cstdint>

// dst (width / 2 x height / 2) = mean of each 2 x 2 block of src; an odd last
// column or row of src is not used.
void DownsamplePlane2x2(const float* src, float* dst, int64_t width, int64_t height);

// Doubles src into dst of (2 srcWidth + oddWidth) x (2 srcHeight + oddHeight)
// samples: separable bilinear, weights 3/4 and 1/4, edges replicated, the
// vertical pass before the horizontal one. An odd last column or row repeats
// the one before it.
void UpsamplePlane2x(const float* src, float* dst, int64_t srcWidth, int64_t srcHeight, int oddWidth,
                     int oddHeight);

// Doubles a direction-index map by repeating each index into a 2 x 2 block;
// an odd last column or row repeats the one before it.
void UpsampleIndex2x(const uint8_t* src, uint8_t* dst, int64_t srcWidth, int64_t srcHeight, int oddWidth,
                     int oddHeight);
