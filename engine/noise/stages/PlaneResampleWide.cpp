/*
 * Doubles the interior of a row eight source columns at a time and returns the first column left
 * over, which the caller finishes. The caller must start at x of at least 1, because the left
 * neighbour is loaded from x - 1.
 */
#include "noise/stages/PlaneResampleWide.h"

#include <immintrin.h>

#include "core/simd/SimdTarget.h"

// Marked for AVX2 alone (no fused multiply-add).

DOVRIN_AVX2
int64_t DoubleRowInteriorWide(const float* a, const float* b, float* out, int64_t x, int64_t w) {
  const __m256 k3 = _mm256_set1_ps(0.75f);
  const __m256 k1 = _mm256_set1_ps(0.25f);
  // The right neighbours reach x + 8. With w = 20 and x = 1, steps run at 1 and 9, and 17 is
  // returned.
  for (; x + 8 <= w - 1; x += 8) {
    // The rows mixed first, then the columns, as in the four-lane loop.
    __m256 vl = _mm256_add_ps(_mm256_mul_ps(k3, _mm256_loadu_ps(a + x - 1)), _mm256_mul_ps(k1, _mm256_loadu_ps(b + x - 1)));
    __m256 vc = _mm256_add_ps(_mm256_mul_ps(k3, _mm256_loadu_ps(a + x)), _mm256_mul_ps(k1, _mm256_loadu_ps(b + x)));
    __m256 vr = _mm256_add_ps(_mm256_mul_ps(k3, _mm256_loadu_ps(a + x + 1)), _mm256_mul_ps(k1, _mm256_loadu_ps(b + x + 1)));
    __m256 even = _mm256_add_ps(_mm256_mul_ps(k3, vc), _mm256_mul_ps(k1, vl));
    __m256 odd = _mm256_add_ps(_mm256_mul_ps(k3, vc), _mm256_mul_ps(k1, vr));
    __m256 lo = _mm256_unpacklo_ps(even, odd);  // pairs 0, 1 | 4, 5
    __m256 hi = _mm256_unpackhi_ps(even, odd);  // pairs 2, 3 | 6, 7
    // Unpacking works within 128-bit halves, so the halves are regrouped: 0x20 joins the low ones
    // into pairs 0 to 3, 0x31 the high ones into pairs 4 to 7.
    _mm256_storeu_ps(out + 2 * x, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(out + 2 * x + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
  return x;
}

