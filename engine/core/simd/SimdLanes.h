#pragma once

// Internal helpers of the SIMD routines: one loop shape for every element-wise
// routine (four lanes at a time, then the tail one element at a time) and
// scalar twins of the SSE2 instructions whose NaN behaviour matters, so that
// the tail computes exactly what a vector lane computes.

#include <emmintrin.h>

#include <cstdint>

namespace SimdLanes {

// MINPS / MAXPS return their second operand when either is NaN or both are
// equal; the scalar tails must do the same.
inline float MinPs(float a, float b) { return a < b ? a : b; }
inline float MaxPs(float a, float b) { return a > b ? a : b; }

// min(max(v, 0), top): NaN becomes 0, +Inf becomes top.
inline __m128 ClampVec(__m128 v, __m128 top) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), top); }
inline float Clamp(float v, float top) { return MinPs(MaxPs(v, 0.0f), top); }

// Round to nearest, ties to even (the default rounding of CVTPS2DQ); the
// argument is already clamped into int range.
inline int32_t RoundEven(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

inline __m128 AbsVec(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }

template <class Vec, class Scalar>
inline void Unary(const float* src, float* dst, int64_t n, Vec vec, Scalar scalar)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 x0 = _mm_loadu_ps(src + i);
        __m128 x1 = _mm_loadu_ps(src + i + 4);
        _mm_storeu_ps(dst + i, vec(x0));
        _mm_storeu_ps(dst + i + 4, vec(x1));
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, vec(_mm_loadu_ps(src + i)));
    for (; i < n; ++i)
        dst[i] = scalar(src[i]);
}

template <class Vec, class Scalar>
inline void Binary(const float* a, const float* b, float* c, int64_t n, Vec vec, Scalar scalar)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 a0 = _mm_loadu_ps(a + i), b0 = _mm_loadu_ps(b + i);
        __m128 a1 = _mm_loadu_ps(a + i + 4), b1 = _mm_loadu_ps(b + i + 4);
        _mm_storeu_ps(c + i, vec(a0, b0));
        _mm_storeu_ps(c + i + 4, vec(a1, b1));
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(c + i, vec(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    for (; i < n; ++i)
        c[i] = scalar(a[i], b[i]);
}

} // namespace SimdLanes
