#include "noise/stages/LineMeanFilterWide.h"

#include <immintrin.h>

#include "core/simd/SimdTarget.h"

#include <cstdint>
#include <cstring>

// Every function here is marked for AVX2 alone (no fused multiply-add);
// none but the entry point has outside linkage, and no library template is
// used. The two lambdas are scalar: a closure cannot carry the mark.

namespace {

// Lanes whose index c + l lies in [begin, end).
DOVRIN_AVX2
inline __m256i LanesIn(int64_t c, int64_t begin, int64_t end) {
  const __m256i j = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i ge = _mm256_cmpgt_epi32(j, _mm256_set1_epi32(static_cast<int>(begin - 1)));
  const __m256i lt = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(end)), j);
  return _mm256_and_si256(ge, lt);
}

DOVRIN_AVX2 inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
DOVRIN_AVX2 inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

}  // namespace

DOVRIN_AVX2
void SweepSteepWide(const SteepSweep& q, float* sumsSpace) {
  const int64_t w = q.w, h = q.h, r = q.r;
  const int64_t* off = q.off;
  const int64_t total = w + off[h - 1];
  // Sums from a 32-byte boundary, in whole groups of eight. Lanes outside a
  // row's run get +0 added or subtracted, which leaves a sum as it is: sums
  // start at +0 and a sum of rounded additions and subtractions from +0 is
  // never -0.
  float* sums = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(sumsSpace) + 31) & ~uintptr_t(31));
  const int64_t groups = (total + 7) & ~int64_t(7);
  std::memset(sums, 0, static_cast<size_t>(groups) * sizeof(float));
  auto rowOf = [&](int64_t y) { return (q.mirrored ? h - 1 - y : y) * w; };
  auto runOf = [&](int64_t y) { return off[h - 1] - off[y]; };

  for (int64_t y = 0; y < Min64(r, h); ++y) {
    const int64_t ra = runOf(y);
    const float* in = q.src + rowOf(y);
    for (int64_t c = ra & ~int64_t(7); c < ra + w; c += 8) {
      const __m256i m = LanesIn(c, ra, ra + w);
      const __m256 s = _mm256_load_ps(sums + c);
      _mm256_store_ps(sums + c, _mm256_add_ps(s, _mm256_maskload_ps(in + (c - ra), m)));
    }
  }
  for (int64_t y = 0; y < h; ++y) {
    const bool entering = y + r < h;
    const bool leaving = y - r - 1 >= 0;
    const int64_t ro = runOf(y);
    const int64_t ra = entering ? runOf(y + r) : ro;
    const int64_t rb = leaving ? runOf(y - r - 1) : ro;
    const float* in = entering ? q.src + rowOf(y + r) : nullptr;
    const float* out = leaving ? q.src + rowOf(y - r - 1) : nullptr;
    float* dst = q.dst + rowOf(y);
    const int64_t top = Max64(y - r, 0);
    const int64_t bottom = Min64(y + r, h - 1);
    const float scale1 = 1.0f / static_cast<float>(bottom - top + 1);
    const __m256 scale = _mm256_set1_ps(scale1);
    const int64_t xa = q.xa[y], xb = q.xb[y];
    // Runs never grow with y, so ra <= ro <= rb.
    for (int64_t c = ra & ~int64_t(7); c < rb + w; c += 8) {
      __m256 s = _mm256_load_ps(sums + c);
      if (entering) s = _mm256_add_ps(s, _mm256_maskload_ps(in + (c - ra), LanesIn(c, ra, ra + w)));
      if (leaving) s = _mm256_sub_ps(s, _mm256_maskload_ps(out + (c - rb), LanesIn(c, rb, rb + w)));
      _mm256_store_ps(sums + c, s);
    }
    // Whole windows are scaled by 1 / n.
    int64_t x = xa;
    for (; x + 8 <= xb; x += 8) _mm256_storeu_ps(dst + x, _mm256_mul_ps(_mm256_loadu_ps(sums + ro + x), scale));
    for (; x < xb; ++x) dst[x] = sums[ro + x] * scale1;
    // Truncated windows are divided by the samples they hold.
    const float* counts = q.counts + q.first[y];
    for (int64_t x = 0; x < xa; ++x) dst[x] = sums[ro + x] / counts[x];
    for (int64_t x = xb; x < w; ++x) dst[x] = sums[ro + x] / counts[xa + x - xb];
  }
}

