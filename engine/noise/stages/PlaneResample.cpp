/*
 * Resamples planes by a factor of two in either direction. Float doubling makes two output rows
 * from each source row, one leaning on the row above and one on the row below, and a row helper
 * blends and widens each pair. That helper handles the edges in scalar code and the interior in
 * vector steps. Index maps are doubled by plain repetition instead, since a blend of two indices
 * would name an unrelated direction.
 */
#include "noise/stages/PlaneResample.h"

#include "core/simd/SimdArray.h"
#include "core/simd/SimdWide.h"
#include "noise/stages/PlaneResampleWide.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// Doubles one vertically mixed row pair into an output row. `a` is the
// source row the output row sits on (weight 3/4) and `b` its neighbour
// (weight 1/4); each output sample first mixes the rows, then the columns.
inline float Mix(float near, float far) { return 0.75f * near + 0.25f * far; }

// With w = 2 and mixed columns 0 and 4 the output is 0, 1, 3, 4: each source column yields one
// sample leaning left and one leaning right.
void DoubleRow(const float* a, const float* b, float* out, int64_t w, int oddWidth) {
  auto column = [&](int64_t x) { return Mix(a[x], b[x]); };
  if (w == 0) return;
  int64_t x = 0;
  // Left edge: the neighbour beyond column 0 is column 0 itself.
  {
    float c = column(0);
    float l = c;
    float r = w > 1 ? column(1) : c;
    out[0] = Mix(c, l);
    out[1] = Mix(c, r);
    x = 1;
  }
  const __m128 k3 = _mm_set1_ps(0.75f);
  const __m128 k1 = _mm_set1_ps(0.25f);
  // Interior, eight (AVX2) or four source columns per step; needs x - 1 >= 0
  // and x + 4 <= w - 1.
  if (SimdWide::Enabled()) x = DoubleRowInteriorWide(a, b, out, x, w);
  for (; x + 4 <= w - 1; x += 4) {
    __m128 vl = _mm_add_ps(_mm_mul_ps(k3, _mm_loadu_ps(a + x - 1)), _mm_mul_ps(k1, _mm_loadu_ps(b + x - 1)));
    __m128 vc = _mm_add_ps(_mm_mul_ps(k3, _mm_loadu_ps(a + x)), _mm_mul_ps(k1, _mm_loadu_ps(b + x)));
    __m128 vr = _mm_add_ps(_mm_mul_ps(k3, _mm_loadu_ps(a + x + 1)), _mm_mul_ps(k1, _mm_loadu_ps(b + x + 1)));
    __m128 even = _mm_add_ps(_mm_mul_ps(k3, vc), _mm_mul_ps(k1, vl));
    __m128 odd = _mm_add_ps(_mm_mul_ps(k3, vc), _mm_mul_ps(k1, vr));
    // Interleaves the left- and right-leaning samples back into column order: four source columns
    // fill out[2x] to out[2x + 7].
    _mm_storeu_ps(out + 2 * x, _mm_unpacklo_ps(even, odd));
    _mm_storeu_ps(out + 2 * x + 4, _mm_unpackhi_ps(even, odd));
  }
  // Finishes the columns too near the right edge for a vector load; the last column is its own
  // right neighbour.
  for (; x < w; ++x) {
    float c = column(x);
    float l = column(x - 1);
    float r = x + 1 < w ? column(x + 1) : c;
    out[2 * x] = Mix(c, l);
    out[2 * x + 1] = Mix(c, r);
  }
  if (oddWidth) out[2 * w] = out[2 * w - 1];
}

}  // namespace

void DownsamplePlane2x2(const float* src, float* dst, int64_t width, int64_t height) {
  const int64_t ow = width / 2;
  // Rows advance by the full source width, odd column included, while output rows are packed at
  // width / 2. A 5 x 5 plane gives 2 x 2.
  for (int64_t y = 0; y < height / 2; ++y) Downsample2x2(src + 2 * y * width, width, dst + y * ow, width);
}

void UpsamplePlane2x(const float* src, float* dst, int64_t srcWidth, int64_t srcHeight, int oddWidth,
                     int oddHeight) {
  if (srcWidth <= 0 || srcHeight <= 0) return;
  const int64_t dw = 2 * srcWidth + (oddWidth ? 1 : 0);
  for (int64_t y = 0; y < srcHeight; ++y) {
    const float* row = src + y * srcWidth;
    // At the top and bottom the missing neighbour is the row itself, so the vertical mix leaves
    // the edge value as it is.
    const float* above = y > 0 ? row - srcWidth : row;
    const float* below = y + 1 < srcHeight ? row + srcWidth : row;
    DoubleRow(row, above, dst + (2 * y) * dw, srcWidth, oddWidth);
    DoubleRow(row, below, dst + (2 * y + 1) * dw, srcWidth, oddWidth);
  }
  if (oddHeight) {
    // Copies the finished last row, so it must follow the loop; the early return ensures that such
    // a row exists.
    std::memcpy(dst + 2 * srcHeight * dw, dst + (2 * srcHeight - 1) * dw, static_cast<size_t>(dw) * sizeof(float));
  }
}

void UpsampleIndex2x(const uint8_t* src, uint8_t* dst, int64_t srcWidth, int64_t srcHeight, int oddWidth,
                     int oddHeight) {
  if (srcWidth <= 0 || srcHeight <= 0) return;
  const int64_t dw = 2 * srcWidth + (oddWidth ? 1 : 0);
  for (int64_t y = 0; y < srcHeight; ++y) {
    const uint8_t* row = src + y * srcWidth;
    uint8_t* out = dst + 2 * y * dw;
    for (int64_t x = 0; x < srcWidth; ++x) {
      out[2 * x] = row[x];
      out[2 * x + 1] = row[x];
    }
    if (oddWidth) out[2 * srcWidth] = out[2 * srcWidth - 1];
    // The second row is copied after the odd column is filled in, so it gets that sample too.
    std::memcpy(out + dw, out, static_cast<size_t>(dw));
  }
  if (oddHeight) std::memcpy(dst + 2 * srcHeight * dw, dst + (2 * srcHeight - 1) * dw, static_cast<size_t>(dw));
}
