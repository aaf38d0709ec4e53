/*
 * Element-wise loops over 8-, 16- and 32-bit samples feed running accumulators that belong to the
 * caller, and a separate routine scores how well two 16x16 blocks match. Products are widened
 * before they are multiplied, then either added, shifted down to their high part or cut to the
 * output width. The tent routines add one weighted 32x32 block into a set of accumulator rows, so
 * overlapping blocks build up over repeated calls. No state is kept between calls.
 */
#include "core/simd/SimdArray.h"

#include <emmintrin.h>

// Integer routines of the multi-frame path: 16-bit accumulators with
// wrap-around, the block-matching cost and the tent-window accumulation.
// Plain loops with fixed-width unsigned types: the compiler turns them into
// the packed instructions, and wrap-around is defined behaviour.

void AddInt16Arrays(const uint16_t* a, const uint16_t* b, uint16_t* c, int64_t nBytes)
{
    // The length arrives in bytes, and an odd last byte is ignored: 7 bytes give 3 words.
    const int64_t n = nBytes / 2;
    for (int64_t i = 0; i < n; ++i)
        c[i] = static_cast<uint16_t>(a[i] + b[i]);
}

void MulAddBytesToInt16(const uint8_t* a, const uint8_t* b, uint16_t* acc, int64_t n)
{
    // One product fits a word (255 * 255 = 65025), but the running sum may not: adding that
    // product twice leaves 130050 - 65536 = 64514.
    for (int64_t i = 0; i < n; ++i)
        acc[i] = static_cast<uint16_t>(acc[i] + uint32_t(a[i]) * b[i]);
}

void AddWeightedWords(const uint16_t* w, const float* f, float* acc, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        float p = static_cast<float>(w[i]) * f[i];
        p = p * (1.0f / 256.0f);
        acc[i] = acc[i] + p;
    }
}

void ScaleBytesToInt16(const uint8_t* in, uint16_t* out, int64_t n, uint16_t s)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(uint32_t(in[i]) * s);
}

void MulHi16ToBytes(const uint16_t* a, const uint16_t* b, uint8_t* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        // Without the cast both words would promote to signed int, and 65535 * 65535 overflows it.
        uint32_t v = (uint32_t(a[i]) * b[i]) >> 16;
        out[i] = static_cast<uint8_t>(v > 255u ? 255u : v);
    }
}

void MulHi32To16(const uint32_t* a, const uint32_t* b, uint16_t* out, int64_t n)
{
    // The high half is cut to its low 16 bits, not clamped as in MulHi16ToBytes, so a high half of
    // 65536 becomes 0.
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>((uint64_t(a[i]) * b[i]) >> 32);
}

uint32_t BlockSAD16(const uint8_t* a, const uint8_t* b, int64_t stride)
{
    // PSADBW sums each half row exactly; 256 differences of at most 255 give
    // at most 65280, so the 16-bit total never saturates.
    __m128i sum = _mm_setzero_si128();
    for (int row = 0; row < 16; ++row) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + row * stride));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + row * stride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(x, y));
    }
    // Each 64-bit half holds at most 128 * 255 = 32640, so its low 32 bits carry the whole sum.
    uint32_t total = static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) +
                     static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    return total > 0xFFFFu ? 0xFFFFu : total;
}

void AccumulateTentBlock8(const uint8_t* in, int64_t inStride, const uint16_t* weights,
                          uint16_t* const* accRows, int64_t offset)
{
    for (int row = 0; row < 32; ++row) {
        const uint8_t* s = in + row * inStride;
        const uint16_t* w = weights + row * 32;
        // Rows are reached through a pointer table, so they need not be contiguous; offset counts
        // elements, not bytes, and each row needs 32 elements from there.
        uint16_t* acc = accRows[row] + offset;
        for (int j = 0; j < 32; ++j)
            acc[j] = static_cast<uint16_t>(acc[j] + uint32_t(s[j]) * w[j]);
    }
}

void AccumulateTentBlock16(const uint16_t* in, int64_t inStride, const uint32_t* weights,
                           uint32_t* const* accRows, int64_t offset)
{
    for (int row = 0; row < 32; ++row) {
        const uint16_t* s = in + row * inStride;
        const uint32_t* w = weights + row * 32;
        uint32_t* acc = accRows[row] + offset;
        for (int j = 0; j < 32; ++j)
            acc[j] = acc[j] + uint32_t(s[j]) * w[j];
    }
}

void AccumulateTentBlockFloat(const float* in, int64_t inStride, const float* weights,
                              float* const* accRows, int64_t offset)
{
    for (int row = 0; row < 32; ++row) {
        const float* s = in + row * inStride;
        const float* w = weights + row * 32;
        float* acc = accRows[row] + offset;
        for (int j = 0; j < 32; ++j) {
            float p = s[j] * w[j];
            acc[j] = acc[j] + p;
        }
    }
}
