#include "core/simd/SimdArrayWide.h"

#include <immintrin.h>

#include "core/simd/SimdTarget.h"

#include <cstdint>

// Every function here is compiled for AVX2 (and nothing more: no fused
// multiply-add) whatever the engine's baseline, through its DOVRIN_AVX2 mark.
// They have internal linkage or are the entry points, and use no library
// templates, so no AVX2 copy of a shared inline function can be picked by
// the linker for baseline code.

namespace {

DOVRIN_AVX2 inline __m256 Abs8(__m256 v)
{
    return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
}

template <class Vec>
DOVRIN_AVX2
inline int64_t Unary8(const float* src, float* dst, int64_t n, Vec vec)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, vec(_mm256_loadu_ps(src + i)));
    return i;
}

template <class Vec>
DOVRIN_AVX2
inline int64_t Binary8(const float* a, const float* b, float* c, int64_t n, Vec vec)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(c + i, vec(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
    return i;
}

// Operations as aggregates rather than lambdas: a closure's call operator
// cannot carry the target mark, nor can compiler-made members (or a default
// member initialiser). Every constant is passed in from the entry point.
struct Square {
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_mul_ps(x, x); }
};
struct SqrtAbs {
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_sqrt_ps(Abs8(x)); }
};
struct RsqrtAbs {
    __m256 one;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_div_ps(one, _mm256_sqrt_ps(Abs8(x))); }
};
struct ScaledSqrtAbs {
    __m256 s;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_mul_ps(s, _mm256_sqrt_ps(Abs8(x))); }
};
struct Reciprocal {
    __m256 one;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_div_ps(one, x); }
};
struct Scale {
    __m256 s;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_mul_ps(s, x); }
};
struct Affine {
    __m256 s, o;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return _mm256_add_ps(_mm256_mul_ps(x, s), o); }
};
struct AffineClamp {
    __m256 s, o, low, high;
    DOVRIN_AVX2 __m256 operator()(__m256 x) const
    {
        return _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(x, s), o), low), high);
    }
};
struct Absolute {
    DOVRIN_AVX2 __m256 operator()(__m256 x) const { return Abs8(x); }
};
struct Multiply {
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_mul_ps(x, y); }
};
struct DivideByOffset {
    __m256 s;
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_div_ps(x, _mm256_add_ps(s, y)); }
};
struct Divide {
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_div_ps(x, y); }
};
struct Subtract {
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_sub_ps(x, y); }
};
struct Add {
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_add_ps(x, y); }
};
struct AddScaled {
    __m256 s;
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return _mm256_add_ps(x, _mm256_mul_ps(s, y)); }
};

// x / max(|y| / s, 1), with the two divisions skipped for a group in which
// every |y| <= s and no x is NaN: there the quotient is at most 1, the
// divisor 1 and the result x itself.
DOVRIN_AVX2
inline __m256 Limit8(__m256 x, __m256 y, __m256 vs, __m256 one)
{
    const __m256 ay = Abs8(y);
    const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(ay, vs, _CMP_LE_OQ), _mm256_cmp_ps(x, x, _CMP_ORD_Q));
    if (_mm256_movemask_ps(plain) == 0xFF)
        return x;
    return _mm256_div_ps(x, _mm256_max_ps(_mm256_div_ps(ay, vs), one));
}
struct Limit {
    __m256 s, one;
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 y) const { return Limit8(x, y, s, one); }
};
// Deviations beyond s are common: always divided, a branch would mispredict.
struct LimitDev {
    __m256 s, one;
    DOVRIN_AVX2 __m256 operator()(__m256 x, __m256 m) const
    {
        return _mm256_div_ps(x, _mm256_max_ps(_mm256_div_ps(Abs8(_mm256_sub_ps(x, m)), s), one));
    }
};

} // namespace

namespace SimdWide {

DOVRIN_AVX2
int64_t SquareArray(const float* src, float* dst, int64_t n) { return Unary8(src, dst, n, Square()); }
DOVRIN_AVX2
int64_t SqrtAbsArray(const float* src, float* dst, int64_t n) { return Unary8(src, dst, n, SqrtAbs()); }
DOVRIN_AVX2
int64_t RsqrtAbsArray(const float* src, float* dst, int64_t n) { return Unary8(src, dst, n, RsqrtAbs{_mm256_set1_ps(1.0f)}); }

DOVRIN_AVX2
int64_t ScaledSqrtAbsArray(const float* src, float* dst, int64_t n, float s)
{
    return Unary8(src, dst, n, ScaledSqrtAbs{_mm256_set1_ps(s)});
}

DOVRIN_AVX2
int64_t ReciprocalArray(const float* src, float* dst, int64_t n) { return Unary8(src, dst, n, Reciprocal{_mm256_set1_ps(1.0f)}); }

DOVRIN_AVX2
int64_t ScaleArray(const float* src, float* dst, int64_t n, float s)
{
    return Unary8(src, dst, n, Scale{_mm256_set1_ps(s)});
}

DOVRIN_AVX2
int64_t MultiplyArrays(const float* a, const float* b, float* c, int64_t n) { return Binary8(a, b, c, n, Multiply()); }

DOVRIN_AVX2
int64_t MultiplyAddArrays(const float* a, const float* b, const float* c, float* d, int64_t n)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 p = _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
        _mm256_storeu_ps(d + i, _mm256_add_ps(p, _mm256_loadu_ps(c + i)));
    }
    return i;
}

DOVRIN_AVX2
int64_t AffineArray(const float* src, float* dst, int64_t n, float scale, float offset)
{
    return Unary8(src, dst, n, Affine{_mm256_set1_ps(scale), _mm256_set1_ps(offset)});
}

DOVRIN_AVX2
int64_t AffineClampArray(const float* src, float* dst, int64_t n, float scale, float offset, float low,
                         float high)
{
    return Unary8(src, dst, n,
                  AffineClamp{_mm256_set1_ps(scale), _mm256_set1_ps(offset), _mm256_set1_ps(low),
                              _mm256_set1_ps(high)});
}

DOVRIN_AVX2
int64_t DivideByOffsetArray(const float* a, const float* b, float* c, int64_t n, float s)
{
    return Binary8(a, b, c, n, DivideByOffset{_mm256_set1_ps(s)});
}

DOVRIN_AVX2
int64_t DivideArrays(const float* a, const float* b, float* c, int64_t n) { return Binary8(a, b, c, n, Divide()); }
DOVRIN_AVX2
int64_t SubtractArrays(const float* a, const float* b, float* c, int64_t n) { return Binary8(a, b, c, n, Subtract()); }
DOVRIN_AVX2
int64_t AddArrays(const float* a, const float* b, float* c, int64_t n) { return Binary8(a, b, c, n, Add()); }

DOVRIN_AVX2
int64_t AddScaledArray(const float* a, const float* b, float* c, int64_t n, float s)
{
    return Binary8(a, b, c, n, AddScaled{_mm256_set1_ps(s)});
}

DOVRIN_AVX2
int64_t AbsArray(const float* src, float* dst, int64_t n) { return Unary8(src, dst, n, Absolute()); }

DOVRIN_AVX2
int64_t LimitByMagnitude(const float* a, const float* b, float* c, int64_t n, float s)
{
    return Binary8(a, b, c, n, Limit{_mm256_set1_ps(s), _mm256_set1_ps(1.0f)});
}

DOVRIN_AVX2
int64_t LimitDeviation(const float* a, const float* m, float* c, int64_t n, float s)
{
    return Binary8(a, m, c, n, LimitDev{_mm256_set1_ps(s), _mm256_set1_ps(1.0f)});
}

} // namespace SimdWide

