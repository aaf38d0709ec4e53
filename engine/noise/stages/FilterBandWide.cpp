/*
 * Picks, eight positions at a time, the direction with the strongest response. JudgeDirection runs
 * once per direction and keeps the running best in M (strength), I (index) and Dsel (the matching
 * D value); index 0 has to come first because it sets these up. On the way it gathers in Ec and Dc
 * the values of the direction each position carries in J. MergeCarriedDirection then weighs those
 * against the best, so it has to follow the last JudgeDirection call.
 */
#include "noise/stages/FilterBandWide.h"

#include <immintrin.h>

#include <cstring>

#include "core/simd/SimdTarget.h"

namespace FilterBandWide {

namespace {

DOVRIN_AVX2 inline __m256i LoadIndexes(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

DOVRIN_AVX2 inline void StoreIndexes(uint8_t* p, __m256i v) {
  // Packing the two 128-bit halves keeps the eight values in order, which a 256-bit pack would
  // not; 0 to 255 pass the saturation unchanged.
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}

}  // namespace

DOVRIN_AVX2
int64_t JudgeDirection(const float* A, float scale, const float* D, uint8_t index, float* M, uint8_t* I, float* Dsel,
                       const uint8_t* J, float* Ec, float* Dc, int64_t n) {
  const __m256 vs = _mm256_set1_ps(scale);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256i vindex = _mm256_set1_epi32(index);
  int64_t p = 0;
  for (; p + 8 <= n; p += 8) {
    // As ScaledSqrtAbsArray: scale x sqrt(|A|).
    const __m256 e = _mm256_mul_ps(vs, _mm256_sqrt_ps(_mm256_and_ps(_mm256_loadu_ps(A + p), magnitude)));
    const __m256 d = _mm256_loadu_ps(D + p);
    if (index == 0) {
      // The ordered compare turns a NaN or negative e into 0, so M never starts as a NaN that no
      // later direction could beat.
      _mm256_storeu_ps(M + p, _mm256_and_ps(_mm256_cmp_ps(e, _mm256_setzero_ps(), _CMP_GE_OS), e));
      _mm256_storeu_ps(Dsel + p, d);
      std::memset(I + p, 0, 8);
    } else {
      const __m256 m = _mm256_loadu_ps(M + p);
      // Branch-free: which lanes change follows the noise, no predictor
      // could learn it.
      const __m256 take = _mm256_cmp_ps(e, m, _CMP_GE_OS);  // ties go to the later direction
      _mm256_storeu_ps(M + p, _mm256_blendv_ps(m, e, take));
      _mm256_storeu_ps(Dsel + p, _mm256_blendv_ps(_mm256_loadu_ps(Dsel + p), d, take));
      const __m256 best = _mm256_castsi256_ps(LoadIndexes(I + p));
      StoreIndexes(I + p, _mm256_castps_si256(_mm256_blendv_ps(best, _mm256_castsi256_ps(vindex), take)));
    }
    // Ec and Dc change just in lanes whose carried index equals this one; with J null they are not
    // touched.
    if (J != nullptr) {
      // The carried directions come in patches from the coarser band, so
      // whether any lane carries this one is well predicted; skipping the
      // others keeps two planes out of the cache.
      const __m256 hit = _mm256_castsi256_ps(_mm256_cmpeq_epi32(LoadIndexes(J + p), vindex));
      if (!_mm256_testz_ps(hit, hit)) {
        _mm256_storeu_ps(Ec + p, _mm256_blendv_ps(_mm256_loadu_ps(Ec + p), e, hit));
        _mm256_storeu_ps(Dc + p, _mm256_blendv_ps(_mm256_loadu_ps(Dc + p), d, hit));
      }
    }
  }
  // For n = 21 this is 16, leaving positions 16 to 20 to the caller.
  return p;
}

DOVRIN_AVX2
int64_t MergeCarriedDirection(int64_t count, const float* W, const float* Ec, const float* Dc, float* M, uint8_t* I,
                              float* Dsel, uint8_t* J, int64_t n) {
  if (count < 0 || count > 255) return 0;
  const __m256i planes = _mm256_set1_epi32(static_cast<int>(count));
  const __m256 one = _mm256_set1_ps(1.0f);
  int64_t p = 0;
  for (; p + 8 <= n; p += 8) {
    const __m256i b = LoadIndexes(J + p);
    const __m256i best = LoadIndexes(I + p);
    // J takes the best from before the merge, so it hands on the direction measured here; b must
    // already be loaded.
    StoreIndexes(J + p, best);
    const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(planes, b));
    const __m256 c = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(W + p), one), _mm256_loadu_ps(Ec + p));
    const __m256 m = _mm256_loadu_ps(M + p);
    // Strict, so a tie keeps the measured direction: W 0.5 and Ec 2 give 3, which replaces an M of
    // 2.5 but not of 3.
    const __m256 take = _mm256_and_ps(valid, _mm256_cmp_ps(c, m, _CMP_GT_OQ));
    _mm256_storeu_ps(M + p, _mm256_blendv_ps(m, c, take));
    _mm256_storeu_ps(Dsel + p, _mm256_blendv_ps(_mm256_loadu_ps(Dsel + p), _mm256_loadu_ps(Dc + p), take));
    StoreIndexes(I + p, _mm256_castps_si256(
                            _mm256_blendv_ps(_mm256_castsi256_ps(best), _mm256_castsi256_ps(b), take)));
  }
  return p;
}

}  // namespace FilterBandWide
