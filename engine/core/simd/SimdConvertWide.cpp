#include "core/simd/SimdConvertWide.h"

#include <immintrin.h>

#include "core/simd/SimdTarget.h"

#include <cstdint>

// The entry points are marked for AVX2 alone (no fused multiply-add).

namespace SimdWide {

DOVRIN_AVX2
int64_t FloatToWordsDithered(const float* in, const int32_t* dither, uint16_t* out, int64_t n)
{
    const __m256 k1028 = _mm256_set1_ps(1028.0f), half = _mm256_set1_ps(0.5f);
    const __m256 low = _mm256_set1_ps(-8.0f), high = _mm256_set1_ps(262160.0f);
    const __m256i one = _mm256_set1_epi32(1);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 t = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(in + i), k1028), half);
        t = _mm256_and_ps(t, _mm256_cmp_ps(t, t, _CMP_ORD_Q)); // NaN to 0
        t = _mm256_min_ps(_mm256_max_ps(t, low), high);
        __m256i v = _mm256_cvttps_epi32(t);
        v = _mm256_sub_epi32(_mm256_add_epi32(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dither + i))),
                             one);
        v = _mm256_srai_epi32(v, 2);
        // Saturating to 0 .. 65535 is the clamp.
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
    }
    return i;
}

DOVRIN_AVX2
int64_t FloatToBytesDithered(const float* in, uint8_t* out, int64_t n, const float* ditherRow, int64_t d)
{
    // Groups start at multiples of 8 from d, so their eight table entries
    // never wrap around the row's end.
    if (d & 7)
        return 0;
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_add_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(ditherRow + ((d + i) & 0xFF)));
        v = _mm256_min_ps(_mm256_max_ps(v, zero), top); // NaN to 0, as the baseline clamp
        const __m256i k = _mm256_cvtps_epi32(v);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(k), _mm256_extracti128_si256(k, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    return i;
}

} // namespace SimdWide

