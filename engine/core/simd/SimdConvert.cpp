#include "core/simd/SimdArray.h"

#include "core/simd/SimdConvertWide.h"
#include "core/simd/SimdLanes.h"
#include "core/simd/SimdWide.h"

// Conversions between bytes, words and floats, the grey images of the motion
// search and the 32-bit display pixels. Every float-to-integer step clamps
// first (NaN to 0), then rounds to nearest with ties to even.

using namespace SimdLanes;

namespace {

// Four clamped floats to four bytes in the low 32 bits.
inline int32_t PackFourBytes(__m128 v, __m128 top)
{
    __m128i i = _mm_cvtps_epi32(ClampVec(v, top));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return _mm_cvtsi128_si32(i);
}

inline uint8_t ScalarByte(float v) { return static_cast<uint8_t>(RoundEven(Clamp(v, 255.0f))); }

template <class Vec, class Scalar>
void FloatsToBytes(const float* in, uint8_t* out, int64_t n, Vec vec, Scalar scalar)
{
    const __m128 top = _mm_set1_ps(255.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_cvtps_epi32(ClampVec(vec(_mm_loadu_ps(in + i), i), top));
        __m128i b = _mm_cvtps_epi32(ClampVec(vec(_mm_loadu_ps(in + i + 4), i + 4), top));
        __m128i w = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
    }
    for (; i + 4 <= n; i += 4) {
        int32_t four = PackFourBytes(vec(_mm_loadu_ps(in + i), i), top);
        __builtin_memcpy(out + i, &four, 4);
    }
    for (; i < n; ++i)
        out[i] = ScalarByte(scalar(in[i], i));
}

} // namespace

void BytesToFloat(const uint8_t* in, float* out, int64_t n)
{
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)), zero);
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)));
    }
    for (; i < n; ++i)
        out[i] = static_cast<float>(in[i]);
}

void ScaleBytesToFloat(const uint8_t* in, float* out, int64_t n, float s)
{
    // Converted first, then scaled: no allocation, the output is the scratch.
    BytesToFloat(in, out, n);
    ScaleArray(out, out, n, s);
}

void FloatToBytes(const float* in, uint8_t* out, int64_t n)
{
    FloatsToBytes(in, out, n, [](__m128 x, int64_t) { return x; }, [](float x, int64_t) { return x; });
}

void ScaleFloatToBytes(const float* in, uint8_t* out, int64_t n, float s)
{
    const __m128 vs = _mm_set1_ps(s);
    FloatsToBytes(in, out, n, [vs](__m128 x, int64_t) { return _mm_mul_ps(vs, x); },
                  [s](float x, int64_t) { return s * x; });
}

void FloatToBytesDithered(const float* in, uint8_t* out, int64_t n, const float* ditherRow, int64_t d)
{
    // d is a multiple of 8 and every vector starts at a multiple of 4 from it,
    // so the four table entries of a step never wrap around the row's end.
    // Any other offset takes the element-wise path rather than read past it.
    if (d & 3) {
        for (int64_t i = 0; i < n; ++i)
            out[i] = ScalarByte(in[i] + ditherRow[(d + i) & 0xFF]);
        return;
    }
    // The wide loop takes the leading groups of eight; the rest goes on from
    // where it stopped, with the table offset moved on by as much.
    const int64_t done = SimdWide::Enabled() ? SimdWide::FloatToBytesDithered(in, out, n, ditherRow, d) : 0;
    const int64_t e = d + done;
    FloatsToBytes(in + done, out + done, n - done,
                  [ditherRow, e](__m128 x, int64_t i) { return _mm_add_ps(x, _mm_loadu_ps(ditherRow + ((e + i) & 0xFF))); },
                  [ditherRow, e](float x, int64_t i) { return x + ditherRow[(e + i) & 0xFF]; });
}

void RGB2Grey8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((r[i] + 2 * g[i] + b[i]) >> 2);
}

void RGB2Grey16(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((uint32_t(r[i]) + 2u * g[i] + b[i]) >> 10);
}

void RGB2GreyFloat(const float* r, const float* g, const float* b, uint8_t* out, int64_t n)
{
    const __m128 two = _mm_set1_ps(2.0f), quarter = _mm_set1_ps(0.25f), top = _mm_set1_ps(255.0f);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(r + i), _mm_mul_ps(two, _mm_loadu_ps(g + i))),
                              _mm_loadu_ps(b + i));
        int32_t four = PackFourBytes(_mm_mul_ps(s, quarter), top);
        __builtin_memcpy(out + i, &four, 4);
    }
    for (; i < n; ++i) {
        float twoG = 2.0f * g[i];
        float s = (r[i] + twoG) + b[i];
        out[i] = ScalarByte(s * 0.25f);
    }
}

void FloatPlanesToRGB32(const float* r, const float* g, const float* b, const float* alpha,
                        uint32_t* out, int64_t count, float scale, float offset, float backdrop)
{
    const __m128 vs = _mm_set1_ps(scale), vo = _mm_set1_ps(offset), vb = _mm_set1_ps(backdrop);
    const __m128 toUnit = _mm_set1_ps(0.003921569f), one = _mm_set1_ps(1.0f);
    const __m128 top = _mm_set1_ps(255.0f);
    const int64_t n = count & ~int64_t(3);
    for (int64_t i = 0; i < n; i += 4) {
        __m128 ch[3] = {_mm_loadu_ps(r + i), _mm_loadu_ps(g + i), _mm_loadu_ps(b + i)};
        __m128 o = _mm_setzero_ps(), back = _mm_setzero_ps();
        if (alpha) {
            o = _mm_mul_ps(_mm_loadu_ps(alpha + i), toUnit);
            back = _mm_mul_ps(vb, _mm_sub_ps(one, o));
        }
        __m128i bytes[3];
        for (int k = 0; k < 3; ++k) {
            __m128 v = _mm_add_ps(_mm_mul_ps(ch[k], vs), vo);
            if (alpha)
                v = _mm_add_ps(_mm_mul_ps(v, o), back);
            bytes[k] = _mm_cvtps_epi32(ClampVec(v, top));
        }
        __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(bytes[0], 16), _mm_slli_epi32(bytes[1], 8)),
                                  bytes[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), px);
    }
}
