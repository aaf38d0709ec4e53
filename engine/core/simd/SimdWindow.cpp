/*
 * Box means are computed by keeping a running sum per column or row, adding the sample that enters
 * the window and subtracting the one that leaves, so the cost per output does not depend on the
 * radius. The other routines pick the strongest of several planes per element, read or revise that
 * choice, and resample by two. Where a wide version exists it runs first and returns the position
 * from which the four-lane loop and then the scalar loop carry on. The scalar tails keep the
 * vector loops' order of additions, because float sums depend on it. Scratch buffers come from the
 * caller.
 */
#include "core/simd/SimdArray.h"

#include "core/simd/SimdWide.h"
#include "core/simd/SimdWindowWide.h"

#include <emmintrin.h>
#include <xmmintrin.h>

// Sliding-window routines: running box means with mirrored ends, the 3-tap
// mean, the direction arg-max, and the 2x down- and up-sampling of the band
// pyramids. The lanes of a vector are independent columns, so each column
// gets exactly the arithmetic of a one-column loop.

namespace {

// Reflection about the end samples without repeating them.
inline int64_t Mirror(int64_t i, int64_t n)
{
    // Only one reflection is made, so i must lie in -(n - 1) .. 2 * (n - 1). With n = 5, -2 gives
    // 2 and 6 gives 2. The box means stay within this as long as r is at most n - 1.
    if (i < 0)
        return -i;
    if (i > n - 1)
        return 2 * (n - 1) - i;
    return i;
}

// Filters Lanes adjacent columns at once, with stride as the distance between rows and end as the
// number of input rows to mirror at. src and dst must not overlap: a source row is read again when
// it leaves the window, after the output row at the same position has been written.
template <int Lanes>
void BoxMeanColumns(const float* src, float* dst, const float* dstEnd, int64_t r, int64_t stride,
                    int64_t end, float scale)
{
    static_assert(Lanes % 4 == 0, "whole vectors only");
    constexpr int V = Lanes / 4;
    const __m128 vScale = _mm_set1_ps(scale);
    __m128 sum[V];
    __m128 inner[V];
    for (int v = 0; v < V; ++v)
        inner[v] = _mm_setzero_ps();
    // S = x[0] + 2 * (x[1] + ... + x[r]): the r samples above position 0
    // mirror those below it.
    for (int64_t k = 1; k <= r; ++k)
        for (int v = 0; v < V; ++v)
            inner[v] = _mm_add_ps(inner[v], _mm_loadu_ps(src + Mirror(k, end) * stride + 4 * v));
    for (int v = 0; v < V; ++v)
        sum[v] = _mm_add_ps(_mm_loadu_ps(src + 4 * v), _mm_add_ps(inner[v], inner[v]));

    // dstEnd points into the last output row, not past it: dst + 9 * stride gives 10 outputs. At
    // least one row is written.
    const int64_t outputs = (dstEnd - dst) / stride + 1;
    for (int64_t p = 0;; ++p) {
        for (int v = 0; v < V; ++v)
            _mm_storeu_ps(dst + p * stride + 4 * v, _mm_mul_ps(sum[v], vScale));
        // Leaving before the slide matters: with r = end - 1, a slide after the last row would
        // mirror end + r to -1 and read before src.
        if (p + 1 >= outputs)
            break;
        // With r = 2 at p = 0 the window is x2 x1 x0 x1 x2. Position -2 leaves, which mirrors to
        // x2, and x3 enters, giving x1 x0 x1 x2 x3 for p = 1.
        const float* leaving = src + Mirror(p - r, end) * stride;
        const float* entering = src + Mirror(p + r + 1, end) * stride;
        for (int v = 0; v < V; ++v)
            sum[v] = _mm_add_ps(_mm_sub_ps(sum[v], _mm_loadu_ps(leaving + 4 * v)),
                                _mm_loadu_ps(entering + 4 * v));
    }
}

} // namespace

void BoxMeanColumns4(const float* src, float* dst, const float* dstEnd, int64_t r, int64_t stride,
                     int64_t end, float scale)
{
    BoxMeanColumns<4>(src, dst, dstEnd, r, stride, end, scale);
}

void BoxMeanColumns8(const float* src, float* dst, const float* dstEnd, int64_t r, int64_t stride,
                     int64_t end, float scale)
{
    BoxMeanColumns<8>(src, dst, dstEnd, r, stride, end, scale);
}

// Runs the same sliding sum along one row of three planes that lie planeStride elements apart. The
// fourth lane is filled with zero and never stored.
void BoxMeanRows3(const float* src, float* dst, int64_t n, int64_t r, int64_t planeStride,
                  float scale)
{
    if (n <= 0)
        return;
    // Three planes side by side in lanes 0..2 of one vector.
    auto gather = [src, planeStride](int64_t i) {
        return _mm_setr_ps(src[i], src[planeStride + i], src[2 * planeStride + i], 0.0f);
    };
    const __m128 vScale = _mm_set1_ps(scale);
    __m128 inner = _mm_setzero_ps();
    for (int64_t k = 1; k <= r; ++k)
        inner = _mm_add_ps(inner, gather(Mirror(k, n)));
    __m128 sum = _mm_add_ps(gather(0), _mm_add_ps(inner, inner));
    for (int64_t p = 0;; ++p) {
        float out[4];
        _mm_storeu_ps(out, _mm_mul_ps(sum, vScale));
        dst[p] = out[0];
        dst[planeStride + p] = out[1];
        dst[2 * planeStride + p] = out[2];
        if (p + 1 >= n)
            break;
        // The subtraction comes before the addition, as in the other box means; swapping them
        // could change the rounding.
        sum = _mm_add_ps(_mm_sub_ps(sum, gather(Mirror(p - r, n))), gather(Mirror(p + r + 1, n)));
    }
}

// Planes are packed, with width elements from one row to the next. sums holds one running sum per
// column and needs room for width floats; its previous content is ignored by the loops here. src
// must stay unchanged during the call, so dst cannot share its memory.
void BoxMeanColumnsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                         float* sums)
{
    if (width <= 0 || height <= 0)
        return;
    // Row by row over the whole width, so that memory is read in order; each
    // column still gets the running sum of BoxMeanColumns4.
    int64_t x0 = SimdWide::Enabled() ? SimdWide::BoxMeanColumnsPlane(src, dst, width, height, r, scale, sums) : 0;
    // With width 23 and x0 = 16, columns becomes 16 + 4 = 20; columns 20 to 22 go to the scalar
    // loop at the end.
    const int64_t columns = x0 + ((width - x0) & ~int64_t(3));
    const __m128 vScale = _mm_set1_ps(scale);
    if (columns > x0) {
        // Up to the sliding loop, sums gathers rows 1 to r only; it is then doubled for the
        // mirrored half and row 0 is added once.
        for (int64_t x = x0; x < columns; x += 4)
            _mm_storeu_ps(sums + x, _mm_setzero_ps());
        for (int64_t k = 1; k <= r; ++k) {
            const float* row = src + Mirror(k, height) * width;
            for (int64_t x = x0; x < columns; x += 4)
                _mm_storeu_ps(sums + x, _mm_add_ps(_mm_loadu_ps(sums + x), _mm_loadu_ps(row + x)));
        }
        for (int64_t x = x0; x < columns; x += 4) {
            const __m128 inner = _mm_loadu_ps(sums + x);
            _mm_storeu_ps(sums + x, _mm_add_ps(_mm_loadu_ps(src + x), _mm_add_ps(inner, inner)));
        }
        for (int64_t p = 0; p < height; ++p) {
            float* out = dst + p * width;
            if (p + 1 >= height) {
                for (int64_t x = x0; x < columns; x += 4)
                    _mm_storeu_ps(out + x, _mm_mul_ps(_mm_loadu_ps(sums + x), vScale));
                break;
            }
            const float* leaving = src + Mirror(p - r, height) * width;
            const float* entering = src + Mirror(p + r + 1, height) * width;
            for (int64_t x = x0; x < columns; x += 4) {
                // The old sum is written out before it is replaced, so one pass over the row
                // serves both the output of p and the sum for p + 1.
                const __m128 s = _mm_loadu_ps(sums + x);
                _mm_storeu_ps(out + x, _mm_mul_ps(s, vScale));
                _mm_storeu_ps(sums + x, _mm_add_ps(_mm_sub_ps(s, _mm_loadu_ps(leaving + x)),
                                                   _mm_loadu_ps(entering + x)));
            }
        }
    }
    // Same additions in the same order as a vector lane, so a column's result does not depend on
    // which loop handles it.
    for (int64_t x = columns; x < width; ++x) {
        float inner = 0.0f;
        for (int64_t k = 1; k <= r; ++k)
            inner += src[Mirror(k, height) * width + x];
        float s = src[x] + (inner + inner);
        for (int64_t p = 0; p < height; ++p) {
            dst[p * width + x] = s * scale;
            if (p + 1 < height)
                s = (s - src[Mirror(p - r, height) * width + x]) + src[Mirror(p + r + 1, height) * width + x];
        }
    }
}

// Filters each row of a packed plane. The four-row loop needs 8 * width floats of scratch. dst
// must not be src: the single-row loop at the end reads samples again after their positions have
// been written.
void BoxMeanRowsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                      float* scratch)
{
    if (width <= 0 || height <= 0)
        return;
    int64_t y = SimdWide::Enabled() ? SimdWide::BoxMeanRowsPlane(src, dst, width, height, r, scale, scratch) : 0;
    // Four rows at a time, transposed so that each lane runs along one row.
    float* t = scratch;
    // The first 4 * width floats hold the transposed input, the next 4 * width the transposed
    // output. In both, element 4 * x + l is sample x of row l, so one load fetches the same
    // position of four rows.
    float* o = scratch + 4 * width;
    const __m128 vScale = _mm_set1_ps(scale);
    const int64_t blocked = width & ~int64_t(3);
    for (; y + 4 <= height; y += 4) {
        const float* in = src + y * width;
        for (int64_t x = 0; x < blocked; x += 4) {
            __m128 r0 = _mm_loadu_ps(in + x), r1 = _mm_loadu_ps(in + width + x);
            __m128 r2 = _mm_loadu_ps(in + 2 * width + x), r3 = _mm_loadu_ps(in + 3 * width + x);
            // Afterwards r0 holds column x of the four rows, r1 column x + 1, and so on.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(t + 4 * x, r0);
            _mm_storeu_ps(t + 4 * x + 4, r1);
            _mm_storeu_ps(t + 4 * x + 8, r2);
            _mm_storeu_ps(t + 4 * x + 12, r3);
        }
        // The last width % 4 columns are placed one by one in the same layout, so the sliding loop
        // below needs no special case for them.
        for (int64_t x = blocked; x < width; ++x)
            for (int64_t l = 0; l < 4; ++l)
                t[4 * x + l] = in[l * width + x];

        __m128 inner = _mm_setzero_ps();
        for (int64_t k = 1; k <= r; ++k)
            inner = _mm_add_ps(inner, _mm_loadu_ps(t + 4 * Mirror(k, width)));
        __m128 sum = _mm_add_ps(_mm_loadu_ps(t), _mm_add_ps(inner, inner));
        for (int64_t p = 0;; ++p) {
            _mm_storeu_ps(o + 4 * p, _mm_mul_ps(sum, vScale));
            if (p + 1 >= width)
                break;
            sum = _mm_add_ps(_mm_sub_ps(sum, _mm_loadu_ps(t + 4 * Mirror(p - r, width))),
                             _mm_loadu_ps(t + 4 * Mirror(p + r + 1, width)));
        }

        float* out = dst + y * width;
        // Transposing a second time turns the lanes back into rows.
        for (int64_t x = 0; x < blocked; x += 4) {
            __m128 r0 = _mm_loadu_ps(o + 4 * x), r1 = _mm_loadu_ps(o + 4 * x + 4);
            __m128 r2 = _mm_loadu_ps(o + 4 * x + 8), r3 = _mm_loadu_ps(o + 4 * x + 12);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(out + x, r0);
            _mm_storeu_ps(out + width + x, r1);
            _mm_storeu_ps(out + 2 * width + x, r2);
            _mm_storeu_ps(out + 3 * width + x, r3);
        }
        for (int64_t x = blocked; x < width; ++x)
            for (int64_t l = 0; l < 4; ++l)
                out[l * width + x] = o[4 * x + l];
    }
    // Up to three rows remain here, too few to fill the lanes.
    for (; y < height; ++y) {
        const float* in = src + y * width;
        float* out = dst + y * width;
        float inner = 0.0f;
        for (int64_t k = 1; k <= r; ++k)
            inner += in[Mirror(k, width)];
        float s = in[0] + (inner + inner);
        for (int64_t p = 0; p < width; ++p) {
            out[p] = s * scale;
            if (p + 1 < width)
                s = (s - in[Mirror(p - r, width)]) + in[Mirror(p + r + 1, width)];
        }
    }
}

// Fewer than two samples leave dst untouched, since the ends need a neighbour to mirror. dst must
// not be src, because src[i - 1] is read after dst[i - 1] has been written.
void BoxMean3Tap(const float* src, float* dst, int64_t n, float scale)
{
    if (n < 2)
        return;
    const __m128 vScale = _mm_set1_ps(scale);
    // The missing left neighbour is replaced by src[1], and the sum keeps the interior's order:
    // left, centre, right.
    dst[0] = ((src[1] + src[0]) + src[1]) * scale;
    // Here i is a position, not a count: it starts at 1 because element 0 is already done.
    int64_t i = SimdWide::Enabled() ? SimdWide::BoxMean3TapInterior(src, dst, n, scale) : 1;
    // The right-hand load reads up to src[i + 4], hence the bound n - 1. With n = 10 the vectors
    // start at 1 and 5, and element 9 is left to the end formula.
    for (; i + 4 <= n - 1; i += 4) {
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(src + i - 1), _mm_loadu_ps(src + i)),
                              _mm_loadu_ps(src + i + 1));
        _mm_storeu_ps(dst + i, _mm_mul_ps(s, vScale));
    }
    for (; i < n - 1; ++i)
        dst[i] = ((src[i - 1] + src[i]) + src[i + 1]) * scale;
    dst[n - 1] = ((src[n - 2] + src[n - 1]) + src[n - 2]) * scale;
}

// For each element, stores the largest value over m planes and the number of its plane. The search
// starts from 0, so if all values are negative or NaN the result is value 0 with index 0. Values
// 3, 5, 5 give index 2. The index is stored in a byte, which limits m to 256.
void ArgMaxAcrossPlanes(const float* src, int64_t planeStride, int64_t m, float* maxOut,
                        uint8_t* indexOut, int64_t n)
{
    int64_t i = SimdWide::Enabled() ? SimdWide::ArgMaxAcrossPlanes(src, planeStride, m, maxOut, indexOut, n) : 0;
    for (; i + 4 <= n; i += 4) {
        __m128 best = _mm_setzero_ps();
        __m128i index = _mm_setzero_si128();
        for (int64_t k = 0; k < m; ++k) {
            __m128 v = _mm_loadu_ps(src + k * planeStride + i);
            __m128 take = _mm_cmpge_ps(v, best); // ties go to the later plane
            // The comparison yields all ones or all zeros per lane, so the masks pick v or the old
            // best without a branch; the index below is chosen by the same mask.
            best = _mm_or_ps(_mm_and_ps(take, v), _mm_andnot_ps(take, best));
            __m128i ti = _mm_castps_si128(take);
            index = _mm_or_si128(_mm_and_si128(ti, _mm_set1_epi32(static_cast<int>(k))),
                                 _mm_andnot_si128(ti, index));
        }
        _mm_storeu_ps(maxOut + i, best);
        int32_t idx[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(idx), index);
        for (int l = 0; l < 4; ++l)
            indexOut[i + l] = static_cast<uint8_t>(idx[l]);
    }
    for (; i < n; ++i) {
        float best = 0.0f;
        int64_t index = 0;
        for (int64_t k = 0; k < m; ++k) {
            float v = src[k * planeStride + i];
            // A NaN fails this test just as it fails the vector comparison, so it never replaces
            // the best value.
            if (v >= best) {
                best = v;
                index = k;
            }
        }
        maxOut[i] = best;
        indexOut[i] = static_cast<uint8_t>(index);
    }
}

void GatherFromPlanes(const float* src, int64_t planeStride, const uint8_t* index, float* out, int64_t n)
{
    // The index is not range-checked: each entry must name an existing plane, as those from
    // ArgMaxAcrossPlanes do.
    int64_t i = SimdWide::Enabled() ? SimdWide::GatherFromPlanes(src, planeStride, index, out, n) : 0;
    for (; i < n; ++i)
        out[i] = src[index[i] * planeStride + i];
}

// Gives the plane carried in from before a second chance against the current winner, with its
// value raised by the weight. Take index 2 with maximum 10, carried plane 1 with value 8: weight
// 0.5 gives 12, so plane 1 wins with maximum 12; weight 0.25 gives 10, and the tie keeps plane 2.
void MergeCarriedIndex(const float* src, int64_t planeStride, int64_t m, const float* weight, float* maxOut,
                       uint8_t* index, uint8_t* carried, int64_t n)
{
    int64_t i = SimdWide::Enabled() ? SimdWide::MergeCarriedIndex(src, planeStride, m, weight, maxOut, index,
                                                                  carried, n)
                                    : 0;
    for (; i < n; ++i) {
        const int64_t b = carried[i];
        // carried receives the index from before the merge, so this must come after b is read and
        // before index may change. It happens even when the candidate is skipped.
        carried[i] = index[i];
        // A carried value of m or more names no plane and so means no candidate; the check also
        // keeps the read below inside the planes.
        if (b >= m)
            continue;
        const float c = (weight[i] + 1.0f) * src[b * planeStride + i];
        if (c > maxOut[i]) {
            // The maximum keeps the weighted value, so it can differ from what GatherFromPlanes
            // would read at the new index.
            maxOut[i] = c;
            index[i] = static_cast<uint8_t>(b);
        }
    }
}

void Downsample2x2(const float* r0, int64_t stride, float* out, int64_t n)
{
    const float* r1 = r0 + stride;
    // n counts input columns; an odd last column is dropped.
    const int64_t outputs = n / 2;
    const __m128 quarter = _mm_set1_ps(0.25f);
    int64_t k = 0;
    for (; k + 4 <= outputs; k += 4) {
        __m128 a0 = _mm_loadu_ps(r0 + 2 * k), a1 = _mm_loadu_ps(r0 + 2 * k + 4);
        __m128 b0 = _mm_loadu_ps(r1 + 2 * k), b1 = _mm_loadu_ps(r1 + 2 * k + 4);
        // Splits eight inputs per row into even and odd columns, so that lane j holds the two
        // vertical neighbours of output k + j. The block 1, 2 over 3, 4 gives (1 + 3) + (2 + 4) =
        // 10, times 0.25 = 2.5; the tail adds in the same order.
        __m128 even = _mm_add_ps(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128 odd = _mm_add_ps(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)),
                                _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(out + k, _mm_mul_ps(_mm_add_ps(even, odd), quarter));
    }
    for (; k < outputs; ++k)
        out[k] = ((r0[2 * k] + r1[2 * k]) + (r0[2 * k + 1] + r1[2 * k + 1])) * 0.25f;
}

// Enlarges a strip four samples wide and rows high to eight by 2 * rows. At least one input row is
// required, as the first is read and two output rows are written regardless; a single row comes
// out twice.
void Upsample2x(const float* src, float* dst, int64_t srcStride, int64_t rows, int64_t dstStride,
                bool replicateLeft, bool replicateRight)
{
    const __m128 q = _mm_set1_ps(0.25f), t = _mm_set1_ps(0.75f);
    // One input row of 4 gives 8 outputs: (0.25 left + 0.75 c, 0.75 c + 0.25 right).
    auto horizontal = [&](const float* row, __m128& lo, __m128& hi) {
        __m128 c = _mm_loadu_ps(row);
        // Strips can be joined seamlessly: without the replicate flags the neighbours row[-1] and
        // row[4] are read and must exist. With a flag set, the edge sample stands in for its
        // missing neighbour and nothing outside the strip is touched.
        float leftEdge = replicateLeft ? row[0] : row[-1];
        float rightEdge = replicateRight ? row[3] : row[4];
        __m128 left = _mm_setr_ps(leftEdge, row[0], row[1], row[2]);
        __m128 right = _mm_setr_ps(row[1], row[2], row[3], rightEdge);
        __m128 c75 = _mm_mul_ps(t, c);
        __m128 first = _mm_add_ps(_mm_mul_ps(q, left), c75);
        __m128 second = _mm_add_ps(c75, _mm_mul_ps(q, right));
        // Interleaving puts each input's left and right output side by side. Between neighbouring
        // inputs 0 and 4 the outputs are 0.75 * 0 + 0.25 * 4 = 1 and 0.25 * 0 + 0.75 * 4 = 3.
        lo = _mm_unpacklo_ps(first, second);
        hi = _mm_unpackhi_ps(first, second);
    };
    __m128 fLo, fHi;
    horizontal(src, fLo, fHi);
    // The top output row has no input row above it, so it takes the first row unblended; the
    // bottom one does the same with the last row.
    _mm_storeu_ps(dst, fLo);
    _mm_storeu_ps(dst + 4, fHi);
    float* out = dst + dstStride;
    for (int64_t y = 1; y < rows; ++y) {
        __m128 gLo, gHi;
        horizontal(src + y * srcStride, gLo, gHi);
        // Each pair of input rows f and g yields two output rows, the first nearer to f and the
        // second nearer to g.
        _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(t, fLo), _mm_mul_ps(q, gLo)));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_mul_ps(t, fHi), _mm_mul_ps(q, gHi)));
        out += dstStride;
        _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(q, fLo), _mm_mul_ps(t, gLo)));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_mul_ps(q, fHi), _mm_mul_ps(t, gHi)));
        out += dstStride;
        // The widened row is kept for the next pair, so each input row is expanded only once.
        fLo = gLo;
        fHi = gHi;
    }
    _mm_storeu_ps(out, fLo);
    _mm_storeu_ps(out + 4, fHi);
}
