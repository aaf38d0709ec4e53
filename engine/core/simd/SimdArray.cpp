/*
 * Runs float arithmetic over whole arrays, plus a few reductions to a single value and a byte
 * copy. An element-wise routine first lets its SimdWide counterpart do the leading elements, gets
 * back how many were done, and passes the rest to Unary or Binary with two lambdas, one for four
 * lanes and one for a single float. The same formula therefore exists in three forms (wide,
 * four-lane, scalar), and a change to one must be made to the others, down to operand order, or
 * results would depend on an element's position. The reductions do not use the wide loops. Nothing
 * is kept between calls.
 */
#include "core/simd/SimdArray.h"

#include "core/simd/SimdArrayWide.h"
#include "core/simd/SimdLanes.h"
#include "core/simd/SimdWide.h"

#include <cmath>
#include <cstring>

// Element-wise float routines and reductions. Every operation is a single
// IEEE operation per step (no approximate reciprocal or square root, no
// fused multiply-add), so a vector lane and the scalar tail give the same bits.
// With AVX2 the leading groups of eight go through the wide loops first.

using namespace SimdLanes;

void SquareArray(const float* src, float* dst, int64_t n)
{
    // The wide loop returns the number of elements it finished, a multiple of 8, and the pointers
    // and count are moved on by that much. Enabled() has to be asked first, because AVX2
    // instructions fault on a processor without them.
    const int64_t i = SimdWide::Enabled() ? SimdWide::SquareArray(src, dst, n) : 0;
    Unary(src + i, dst + i, n - i, [](__m128 x) { return _mm_mul_ps(x, x); }, [](float x) { return x * x; });
}

// The sign is cleared before the root, so -4 gives 2 rather than NaN.
void SqrtAbsArray(const float* src, float* dst, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::SqrtAbsArray(src, dst, n) : 0;
    Unary(src + i, dst + i, n - i, [](__m128 x) { return _mm_sqrt_ps(AbsVec(x)); },
          [](float x) { return std::sqrt(std::fabs(x)); });
}

// A zero of either sign gives +Inf, since the sign is gone before the division; -4 gives 1 / 2 =
// 0.5.
void RsqrtAbsArray(const float* src, float* dst, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::RsqrtAbsArray(src, dst, n) : 0;
    const __m128 one = _mm_set1_ps(1.0f);
    Unary(src + i, dst + i, n - i, [one](__m128 x) { return _mm_div_ps(one, _mm_sqrt_ps(AbsVec(x))); },
          [](float x) { return 1.0f / std::sqrt(std::fabs(x)); });
}

void ScaledSqrtAbsArray(const float* src, float* dst, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::ScaledSqrtAbsArray(src, dst, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s);
    Unary(src + i, dst + i, n - i, [vs](__m128 x) { return _mm_mul_ps(vs, _mm_sqrt_ps(AbsVec(x))); },
          [s](float x) { return s * std::sqrt(std::fabs(x)); });
}

// Zeros are not screened out: +0 gives +Inf and -0 gives -Inf.
void ReciprocalArray(const float* src, float* dst, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::ReciprocalArray(src, dst, n) : 0;
    const __m128 one = _mm_set1_ps(1.0f);
    Unary(src + i, dst + i, n - i, [one](__m128 x) { return _mm_div_ps(one, x); },
          [](float x) { return 1.0f / x; });
}

void ScaleArray(const float* src, float* dst, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::ScaleArray(src, dst, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s);
    Unary(src + i, dst + i, n - i, [vs](__m128 x) { return _mm_mul_ps(vs, x); }, [s](float x) { return s * x; });
}

void MultiplyArrays(const float* a, const float* b, float* c, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::MultiplyArrays(a, b, c, n) : 0;
    Binary(a + i, b + i, c + i, n - i, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); },
           [](float x, float y) { return x * y; });
}

void MultiplyFloatArrays(const float* a, const float* b, float* c, int64_t n)
{
    MultiplyArrays(a, b, c, n);
}

// Has its own loops because it reads three sources, while Unary and Binary take one and two. With
// n = 15 and AVX2, the wide loop does 0 to 7, the four-lane loop 8 to 11 and the scalar loop 12 to
// 14; without AVX2, i starts at 0.
void MultiplyAddArrays(const float* a, const float* b, const float* c, float* d, int64_t n)
{
    int64_t i = SimdWide::Enabled() ? SimdWide::MultiplyAddArrays(a, b, c, d, n) : 0;
    for (; i + 4 <= n; i += 4) {
        __m128 p = _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        _mm_storeu_ps(d + i, _mm_add_ps(p, _mm_loadu_ps(c + i)));
    }
    for (; i < n; ++i) {
        // Product and sum are two steps with a rounding after each, as in the loop above. A fused
        // form rounds once and could differ in the last bit.
        float p = a[i] * b[i];
        d[i] = p + c[i];
    }
}

void AffineArray(const float* src, float* dst, int64_t n, float scale, float offset)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::AffineArray(src, dst, n, scale, offset) : 0;
    const __m128 vs = _mm_set1_ps(scale), vo = _mm_set1_ps(offset);
    Unary(src + i, dst + i, n - i, [vs, vo](__m128 x) { return _mm_add_ps(_mm_mul_ps(x, vs), vo); },
          [scale, offset](float x) {
              float p = x * scale;
              return p + offset;
          });
}

// The operand order decides what NaN does: MAXPS returns its second operand when either is NaN, so
// a NaN sample becomes low. The upper bound is applied last, so high wins if low exceeds it.
void AffineClampArray(const float* src, float* dst, int64_t n, float scale, float offset,
                      float low, float high)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::AffineClampArray(src, dst, n, scale, offset, low, high) : 0;
    const __m128 vs = _mm_set1_ps(scale), vo = _mm_set1_ps(offset);
    const __m128 vl = _mm_set1_ps(low), vh = _mm_set1_ps(high);
    Unary(src + i, dst + i, n - i,
          [=](__m128 x) { return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(x, vs), vo), vl), vh); },
          [=](float x) {
              float p = x * scale;
              return MinPs(MaxPs(p + offset, low), high);
          });
}

// With s above 0 and no negative b, the divisor cannot be zero.
void DivideByOffsetArray(const float* a, const float* b, float* c, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::DivideByOffsetArray(a, b, c, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s);
    Binary(a + i, b + i, c + i, n - i, [vs](__m128 x, __m128 y) { return _mm_div_ps(x, _mm_add_ps(vs, y)); },
           [s](float x, float y) { return x / (s + y); });
}

// Has no guard for a zero divisor: a nonzero finite a gives an infinity and 0 / 0 gives NaN.
void DivideArrays(const float* a, const float* b, float* c, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::DivideArrays(a, b, c, n) : 0;
    Binary(a + i, b + i, c + i, n - i, [](__m128 x, __m128 y) { return _mm_div_ps(x, y); },
           [](float x, float y) { return x / y; });
}

void SubtractArrays(const float* a, const float* b, float* c, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::SubtractArrays(a, b, c, n) : 0;
    Binary(a + i, b + i, c + i, n - i, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); },
           [](float x, float y) { return x - y; });
}

void AddArrays(const float* a, const float* b, float* c, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::AddArrays(a, b, c, n) : 0;
    Binary(a + i, b + i, c + i, n - i, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); },
           [](float x, float y) { return x + y; });
}

void AddScaledArray(const float* a, const float* b, float* c, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::AddScaledArray(a, b, c, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s);
    Binary(a + i, b + i, c + i, n - i, [vs](__m128 x, __m128 y) { return _mm_add_ps(x, _mm_mul_ps(vs, y)); },
           [s](float x, float y) {
               float p = s * y;
               return x + p;
           });
}

void AbsArray(const float* src, float* dst, int64_t n)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::AbsArray(src, dst, n) : 0;
    Unary(src + i, dst + i, n - i, [](__m128 x) { return AbsVec(x); }, [](float x) { return std::fabs(x); });
}

namespace {

// x / max(|y| / s, 1), with the two divisions skipped for a group in which
// every |y| <= s and no x is NaN: there the quotient is at most 1, the
// divisor 1 and the result x itself, so the skip changes no bit.
inline __m128 Limit4(__m128 x, __m128 y, __m128 vs, __m128 one)
{
    const __m128 ay = AbsVec(y);
    // A NaN in y fails the first comparison, so that group is divided; MAXPS then takes 1 as the
    // divisor and x keeps its value. The ordered test on x matters because the division would
    // quiet a signalling NaN, while returning x would not.
    const __m128 plain = _mm_and_ps(_mm_cmple_ps(ay, vs), _mm_cmpord_ps(x, x));
    // One failing lane sends all four through the division, which leaves the other lanes unchanged
    // because their divisor is 1.
    if (_mm_movemask_ps(plain) == 0xF)
        return x;
    return _mm_div_ps(x, _mm_max_ps(_mm_div_ps(ay, vs), one));
}

// Needs no shortcut to match Limit4: when |y| <= s the division is by 1 and gives x back.
inline float Limit1(float x, float y, float s) { return x / MaxPs(std::fabs(y) / s, 1.0f); }

} // namespace

// With a = 6, b = 4 and s = 2 the divisor is 4 / 2 = 2 and the result 3. When b is a itself and s
// is positive, this holds a within -s to s: 6 / (6 / 2) = 2.
void LimitByMagnitude(const float* a, const float* b, float* c, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::LimitByMagnitude(a, b, c, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s), one = _mm_set1_ps(1.0f);
    Binary(a + i, b + i, c + i, n - i, [vs, one](__m128 x, __m128 y) { return Limit4(x, y, vs, one); },
           [s](float x, float y) { return Limit1(x, y, s); });
}

// It is a that shrinks, not its distance from m: a = 10, m = 4, s = 2 gives a deviation of 6, a
// divisor of 3 and a result of about 3.33, which is pulled towards 0 rather than m.
void LimitDeviation(const float* a, const float* m, float* c, int64_t n, float s)
{
    const int64_t i = SimdWide::Enabled() ? SimdWide::LimitDeviation(a, m, c, n, s) : 0;
    const __m128 vs = _mm_set1_ps(s), one = _mm_set1_ps(1.0f);
    // Deviations beyond s are common here: no skip, so no mispredicted branch.
    Binary(a + i, m + i, c + i, n - i,
           [vs, one](__m128 x, __m128 y) {
               return _mm_div_ps(x, _mm_max_ps(_mm_div_ps(AbsVec(_mm_sub_ps(x, y)), vs), one));
           },
           [s](float x, float y) { return Limit1(x, x - y, s); });
}

float RmsAround(const float* src, int64_t n, float v)
{
    // Summed in one fixed order in double: the result must not depend on the
    // vector width, and long rows would lose the small terms in float.
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        // Both values are widened before the subtraction, so the difference is not first rounded
        // to float.
        double d = static_cast<double>(src[i]) - static_cast<double>(v);
        sum += d * d;
    }
    // For samples 1 and 3 around v = 2 the sum is 2, the mean 1 and the result 1. An n of 0 would
    // divide 0 by 0 and give NaN.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

// Adds in index order in double and rounds to float once at the end. One NaN sample makes the
// whole mean NaN.
float MeanOfArray(const float* src, int64_t n)
{
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i)
        sum += src[i];
    return static_cast<float>(sum / static_cast<double>(n));
}

int64_t CountBelow(const float* array, int64_t n, float value)
{
    const __m128 vv = _mm_set1_ps(value);
    int64_t count = 0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Each lane that passes sets one bit of the mask, so its bit count is the number of
        // matches: lanes 1, 5, 2, 9 against 4 give two bits. Comparisons with NaN are false here
        // and in the scalar loop.
        int mask = _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(array + i), vv));
        count += __builtin_popcount(static_cast<unsigned>(mask));
    }
    for (; i < n; ++i)
        count += array[i] <= value ? 1 : 0;
    return count;
}

void MinMaxArray(const float* src, int64_t n, float* minOut, float* maxOut)
{
    // Non-finite samples are skipped: MINPS/MAXPS would let a NaN replace the
    // running value in some lanes and not in others, and an infinity would
    // swamp every range computed from the result.
    const float top = 3.4028235e38f;
    const __m128 vTop = _mm_set1_ps(top), vBottom = _mm_set1_ps(-top), zero = _mm_setzero_ps();
    __m128 vMin = vTop, vMax = vBottom;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 x = _mm_loadu_ps(src + i);
        // x - x is 0 for a finite x and NaN for an infinity or a NaN, so the comparison selects
        // just the finite lanes.
        __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(x, x), zero);
        // A rejected lane is replaced by the starting value of its own search, the top for the
        // minimum and the bottom for the maximum, so it can never win.
        __m128 forMin = _mm_or_ps(_mm_and_ps(finite, x), _mm_andnot_ps(finite, vTop));
        __m128 forMax = _mm_or_ps(_mm_and_ps(finite, x), _mm_andnot_ps(finite, vBottom));
        vMin = _mm_min_ps(vMin, forMin);
        vMax = _mm_max_ps(vMax, forMax);
    }
    float lanesMin[4], lanesMax[4];
    _mm_storeu_ps(lanesMin, vMin);
    _mm_storeu_ps(lanesMax, vMax);
    float mn = top, mx = -top;
    // With fewer than four samples the lanes still hold the starting values, which leave mn and mx
    // as they are. If no sample is finite, the minimum comes back larger than the maximum, and
    // callers can recognise that case by it.
    for (int k = 0; k < 4; ++k) {
        mn = lanesMin[k] < mn ? lanesMin[k] : mn;
        mx = lanesMax[k] > mx ? lanesMax[k] : mx;
    }
    for (; i < n; ++i) {
        float x = src[i];
        if (!std::isfinite(x))
            continue;
        mn = x < mn ? x : mn;
        mx = x > mx ? x : mx;
    }
    *minOut = mn;
    *maxOut = mx;
}

void CopyBytes(const void* src, void* dst, int64_t n)
{
    // The test keeps a negative count from turning into a huge size_t. memmove allows the two
    // ranges to overlap.
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n));
}
