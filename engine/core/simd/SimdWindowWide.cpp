/*
 * Computes window means, maxima over a stack of planes and lookups by plane index, eight floats at
 * a time. BoxMeanColumnsPlane and BoxMeanRowsPlane keep a running sum: the first window is summed
 * whole, then each step drops the value that leaves and adds the one that enters, with MirrorIndex
 * folding positions past an edge back inside. The row version transposes strips of eight rows into
 * scratch so that the same scheme works on them. Plane data is read at src + plane * planeStride +
 * position.
 */
#include "core/simd/SimdWindowWide.h"

#include <immintrin.h>

#include "core/simd/SimdTarget.h"

#include <cstdint>

// Every function here is marked for AVX2 alone (no fused multiply-add); see
// SimdArrayWide.cpp for why none is a library template or has outside
// linkage other than the entry points.

namespace {

// Reflects once about the first or last element without repeating it: with n = 5, both -2 and 6
// give 2. One fold is enough only for i from -(n - 1) to 2 * (n - 1), so the box means need r <= n
// - 1.
DOVRIN_AVX2
inline int64_t MirrorIndex(int64_t i, int64_t n)
{
    if (i < 0)
        return -i;
    if (i > n - 1)
        return 2 * (n - 1) - i;
    return i;
}

// Eight rows of eight floats (rows `stride` apart) into eight columns: out
// receives column j of the block at out + j * outStride.
DOVRIN_AVX2
inline void Transpose8(const float* in, int64_t stride, float* out, int64_t outStride)
{
    __m256 r0 = _mm256_loadu_ps(in), r1 = _mm256_loadu_ps(in + stride);
    __m256 r2 = _mm256_loadu_ps(in + 2 * stride), r3 = _mm256_loadu_ps(in + 3 * stride);
    __m256 r4 = _mm256_loadu_ps(in + 4 * stride), r5 = _mm256_loadu_ps(in + 5 * stride);
    __m256 r6 = _mm256_loadu_ps(in + 6 * stride), r7 = _mm256_loadu_ps(in + 7 * stride);
    // Unpack and shuffle work inside each 128-bit half, so s0 gets column 0 of rows 0 to 3 in its
    // low half and column 4 in its high half; s4 holds the same for rows 4 to 7.
    __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    // 0x20 joins two low halves (columns 0 to 3), 0x31 two high halves (columns 4 to 7).
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(s0, s4, 0x20));
    _mm256_storeu_ps(out + outStride, _mm256_permute2f128_ps(s1, s5, 0x20));
    _mm256_storeu_ps(out + 2 * outStride, _mm256_permute2f128_ps(s2, s6, 0x20));
    _mm256_storeu_ps(out + 3 * outStride, _mm256_permute2f128_ps(s3, s7, 0x20));
    _mm256_storeu_ps(out + 4 * outStride, _mm256_permute2f128_ps(s0, s4, 0x31));
    _mm256_storeu_ps(out + 5 * outStride, _mm256_permute2f128_ps(s1, s5, 0x31));
    _mm256_storeu_ps(out + 6 * outStride, _mm256_permute2f128_ps(s2, s6, 0x31));
    _mm256_storeu_ps(out + 7 * outStride, _mm256_permute2f128_ps(s3, s7, 0x31));
}

} // namespace

namespace SimdWide {

// Each lane of `sums` carries the window sum of one column down the plane, so `sums` needs room
// for the width rounded down to a multiple of eight. Rows of src are still read after rows of dst
// are written, so the two must not overlap.
DOVRIN_AVX2
int64_t BoxMeanColumnsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                            float* sums)
{
    const int64_t columns = width & ~int64_t(7);
    if (columns == 0)
        return 0;
    const __m256 vScale = _mm256_set1_ps(scale);
    // S = x[0] + 2 * (x[1] + ... + x[r]), the inner sum built in order.
    for (int64_t x = 0; x < columns; x += 8)
        _mm256_storeu_ps(sums + x, _mm256_setzero_ps());
    for (int64_t k = 1; k <= r; ++k) {
        const float* row = src + MirrorIndex(k, height) * width;
        for (int64_t x = 0; x < columns; x += 8)
            _mm256_storeu_ps(sums + x, _mm256_add_ps(_mm256_loadu_ps(sums + x), _mm256_loadu_ps(row + x)));
    }
    for (int64_t x = 0; x < columns; x += 8) {
        const __m256 inner = _mm256_loadu_ps(sums + x);
        _mm256_storeu_ps(sums + x, _mm256_add_ps(_mm256_loadu_ps(src + x), _mm256_add_ps(inner, inner)));
    }
    for (int64_t p = 0; p < height; ++p) {
        float* out = dst + p * width;
        // The last row is written without a slide, because the next entering index may not fold
        // back inside: with height 3, r = 2 and p = 2 it would be 5, and 4 - 5 = -1.
        if (p + 1 >= height) {
            for (int64_t x = 0; x < columns; x += 8)
                _mm256_storeu_ps(out + x, _mm256_mul_ps(_mm256_loadu_ps(sums + x), vScale));
            break;
        }
        // Moves the window from p to p + 1. With height 5, r = 2 and p = 0 the sum holds rows 2 1
        // 0 1 2; row 2 leaves (index -2 folded) and row 3 enters, giving 1 0 1 2 3.
        const float* leaving = src + MirrorIndex(p - r, height) * width;
        const float* entering = src + MirrorIndex(p + r + 1, height) * width;
        for (int64_t x = 0; x < columns; x += 8) {
            const __m256 s = _mm256_loadu_ps(sums + x);
            _mm256_storeu_ps(out + x, _mm256_mul_ps(s, vScale));
            _mm256_storeu_ps(sums + x, _mm256_add_ps(_mm256_sub_ps(s, _mm256_loadu_ps(leaving + x)),
                                                     _mm256_loadu_ps(entering + x)));
        }
    }
    return columns;
}

DOVRIN_AVX2
int64_t BoxMeanRowsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                         float* scratch)
{
    // Eight rows at a time, transposed so that each lane runs along one row:
    // column x of the strip is at t + 8 x.
    const int64_t rows = height & ~int64_t(7);
    // `scratch` must hold 16 * width floats: the transposed input strip, then its means.
    float* t = scratch;
    float* o = scratch + 8 * width;
    const __m256 vScale = _mm256_set1_ps(scale);
    const int64_t blocked = width & ~int64_t(7);
    for (int64_t y = 0; y < rows; y += 8) {
        const float* in = src + y * width;
        for (int64_t x = 0; x < blocked; x += 8)
            Transpose8(in + x, width, t + 8 * x, 8);
        for (int64_t x = blocked; x < width; ++x)
            for (int64_t l = 0; l < 8; ++l)
                t[8 * x + l] = in[l * width + x];

        __m256 inner = _mm256_setzero_ps();
        for (int64_t k = 1; k <= r; ++k)
            inner = _mm256_add_ps(inner, _mm256_loadu_ps(t + 8 * MirrorIndex(k, width)));
        __m256 sum = _mm256_add_ps(_mm256_loadu_ps(t), _mm256_add_ps(inner, inner));
        // The store comes before the end test, so width must be at least 1.
        for (int64_t p = 0;; ++p) {
            _mm256_storeu_ps(o + 8 * p, _mm256_mul_ps(sum, vScale));
            if (p + 1 >= width)
                break;
            sum = _mm256_add_ps(_mm256_sub_ps(sum, _mm256_loadu_ps(t + 8 * MirrorIndex(p - r, width))),
                                _mm256_loadu_ps(t + 8 * MirrorIndex(p + r + 1, width)));
        }

        float* out = dst + y * width;
        for (int64_t x = 0; x < blocked; x += 8)
            Transpose8(o + 8 * x, 8, out + x, width);
        for (int64_t x = blocked; x < width; ++x)
            for (int64_t l = 0; l < 8; ++l)
                out[l * width + x] = o[8 * x + l];
    }
    return rows;
}

DOVRIN_AVX2
int64_t BoxMean3TapInterior(const float* src, float* dst, int64_t n, float scale)
{
    const __m256 vScale = _mm256_set1_ps(scale);
    int64_t i = 1;
    // The last lane reads src[i + 8], hence the bound n - 1. With n = 10 one pass writes outputs 1
    // to 8 and returns 9; with n = 9 nothing is written and 1 is returned.
    for (; i + 8 <= n - 1; i += 8) {
        __m256 s = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(src + i - 1), _mm256_loadu_ps(src + i)),
                                 _mm256_loadu_ps(src + i + 1));
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(s, vScale));
    }
    return i;
}

DOVRIN_AVX2
int64_t ArgMaxAcrossPlanes(const float* src, int64_t planeStride, int64_t m, float* maxOut, uint8_t* indexOut,
                           int64_t n)
{
    // The baseline keeps the low byte of the index; packing saturates.
    if (m > 256)
        return 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Starting from 0 with index 0 means that a position where every plane is negative yields
        // 0 and index 0. NaN fails the comparison and is passed over.
        __m256 best = _mm256_setzero_ps();
        __m256 index = _mm256_setzero_ps();
        for (int64_t k = 0; k < m; ++k) {
            const __m256 v = _mm256_loadu_ps(src + k * planeStride + i);
            const __m256 take = _mm256_cmp_ps(v, best, _CMP_GE_OS); // ties go to the later plane
            best = _mm256_blendv_ps(best, v, take);
            index = _mm256_blendv_ps(index, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(k))), take);
        }
        _mm256_storeu_ps(maxOut + i, best);
        // Indexes below 256: the low byte of each 32-bit lane.
        const __m256i idx = _mm256_castps_si256(index);
        // The 256-bit pack would interleave the two halves; splitting first keeps the eight
        // indexes in order.
        const __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
        const __m128i words = _mm_packus_epi32(lo, hi);
        const __m128i bytes = _mm_packus_epi16(words, words);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(indexOut + i), bytes);
    }
    return i;
}

namespace {

// Eight indexes from bytes, and back.
DOVRIN_AVX2
inline __m256i LoadIndexes(const uint8_t* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
DOVRIN_AVX2
inline void StoreIndexes(uint8_t* p, __m256i v)
{
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}
// Whether plane indexes up to `planes` and positions up to n fit the 32-bit
// offsets of a gather.
DOVRIN_AVX2
inline bool GatherFits(int64_t planeStride, int64_t planes, int64_t n)
{
    // With 256 planes a stride of 8388607 passes for n up to 255, while 8388608 gives 2^31 and is
    // refused.
    return planeStride >= 0 && planes <= 256 && planeStride * planes + n < (int64_t(1) << 31);
}

} // namespace

DOVRIN_AVX2
int64_t GatherFromPlanes(const float* src, int64_t planeStride, const uint8_t* index, float* out, int64_t n)
{
    // An index byte can reach 255 and no plane count is passed, so the test covers 256 planes. The
    // caller must ensure that each index names an existing plane.
    if (!GatherFits(planeStride, 256, n))
        return 0;
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(planeStride));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // With stride 100 and index 2 in lane 3 the offset is 203, which is plane 2 at position i
        // + 3.
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(LoadIndexes(index + i), stride), lanes);
        _mm256_storeu_ps(out + i, _mm256_i32gather_ps(src + i, offsets, 4));
    }
    return i;
}

// Gives the plane named by `carried` a second chance against the current maximum, with its value
// scaled by weight + 1. Where it wins, maxOut and index change; in every lane handled, `carried`
// then receives the index from before the merge.
DOVRIN_AVX2
int64_t MergeCarriedIndex(const float* src, int64_t planeStride, int64_t m, const float* weight, float* maxOut,
                          uint8_t* index, uint8_t* carried, int64_t n)
{
    if (m < 0 || !GatherFits(planeStride, 256, n))
        return 0;
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(planeStride));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Clamping to 256 loses nothing, since a byte index is below that, and keeps the cast to int
    // from truncating a large m.
    const __m256i planes = _mm256_set1_epi32(static_cast<int>(m > 256 ? 256 : m));
    const __m256 one = _mm256_set1_ps(1.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i b = LoadIndexes(carried + i);
        const __m256i best = LoadIndexes(index + i);
        const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(planes, b));
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(b, stride), lanes);
        // Lanes whose carried index names no plane read nothing.
        const __m256 e = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), src + i, offsets, valid, 4);
        const __m256 c = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(weight + i), one), e);
        const __m256 m0 = _mm256_loadu_ps(maxOut + i);
        // The `valid` term is needed although masked lanes load 0, because 0 would beat a negative
        // maximum. The strict comparison keeps the current index on a tie.
        const __m256 take = _mm256_and_ps(valid, _mm256_cmp_ps(c, m0, _CMP_GT_OQ));
        _mm256_storeu_ps(maxOut + i, _mm256_blendv_ps(m0, c, take));
        StoreIndexes(index + i, _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(best),
                                                                      _mm256_castsi256_ps(b), take)));
        StoreIndexes(carried + i, best);
    }
    return i;
}

} // namespace SimdWide

