/*
 * Converts rectangles of samples between the three formats and averages boxes of them for reduced
 * or resized views. Rows are addressed through RowAt with strides in bytes, while widths count
 * samples. ConvertSampleRows is the plain conversion between any two formats; CopyFloat2DstRect is
 * the dithered way from floats back to integers. The dither state is local to a call and starts
 * from fixed seeds, so the same call repeats its output exactly, but splitting a rectangle over
 * several calls restarts the pattern.
 */
#include "core/image/PixelOps.h"

#include "core/image/DitherTable.h"
#include "core/simd/SimdArray.h"
#include "core/simd/SimdConvertWide.h"
#include "core/simd/SimdWide.h"

#include <emmintrin.h>

#include <cstring>
#include <type_traits>

namespace {

inline const uint8_t* RowAt(const void* base, int64_t stride, int64_t row)
{
    // The offset is added to a byte pointer, so stride counts bytes even when the caller passes
    // floats or words.
    return static_cast<const uint8_t*>(base) + row * stride;
}

inline uint8_t* RowAt(void* base, int64_t stride, int64_t row)
{
    return static_cast<uint8_t*>(base) + row * stride;
}

// Integer part of v * 257 + 0.5, clamped 0..65535; NaN gives 0. The tests
// come before the conversion, so no out-of-range float reaches the integer.
inline uint16_t FloatToWord(float v)
{
    float t = v * 257.0f + 0.5f;
    // Written as a negated comparison so that NaN, which fails every ordered test, ends here as
    // well. An input of 100 gives 25700.5 and is stored as 25700.
    if (!(t >= 0.0f))
        return 0;
    if (t >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(static_cast<int32_t>(t));
}

void FloatRowToWords(const float* src, uint16_t* dst, int64_t width)
{
    for (int64_t i = 0; i < width; ++i)
        dst[i] = FloatToWord(src[i]);
}

// Backwards, eight at a time, each group read before it is written: dst
// may widen src in place.
void WordRowToFloats(const uint16_t* src, float* dst, int64_t width)
{
    const __m128 scale = _mm_set1_ps(WordToUnitScale);
    const __m128i zero = _mm_setzero_si128();
    int64_t i = width;
    // A width of 20 is done as samples 12 to 19, then 4 to 11, and the scalar loop finishes with 3
    // down to 0. Going forwards in place would overwrite words not yet read, since each float
    // covers two of them.
    for (; i >= 8; i -= 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i - 8));
        // Interleaving with zero widens the words without sign, so 65535 stays positive in the
        // signed 32-bit conversion.
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero));
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero));
        _mm_storeu_ps(dst + i - 4, _mm_mul_ps(hi, scale));
        _mm_storeu_ps(dst + i - 8, _mm_mul_ps(lo, scale));
    }
    for (--i; i >= 0; --i)
        dst[i] = static_cast<float>(src[i]) * WordToUnitScale;
}

// One 16-bit output sample: (v * 1028 + r - 1) / 4 with r the dither bits.
inline uint16_t DitheredWord(float s, int32_t r)
{
    // Works in quarters of an output step, 1028 being 4 * 257. For s = 0.5 the exact result is
    // 128.5: t is cut to 514, and r = 0, 1 or 2 gives 128 while r = 3 gives 129.
    float t = s * 1028.0f + 0.5f;
    // Clamp to a little beyond the output range before converting:
    // NaN and huge values must never reach the integer conversion.
    if (t != t)
        t = 0.0f;
    else if (t < -8.0f)
        t = -8.0f;
    else if (t > 262160.0f)
        t = 262160.0f;
    // The sum can be slightly negative: s = 0 with r = 0 gives -1 >> 2 = -1, which the next line
    // raises to 0. At the other end, t held at 262160 gives 65540 and is cut to 65535.
    int32_t v = (static_cast<int32_t>(t) + r - 1) >> 2;
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

} // namespace

// Converts row by row without dithering. An empty rectangle or an invalid format writes nothing.
// Bytes between the end of a row and the next stride stay untouched.
void ConvertSampleRows(const void* src, ImageBitDepth srcDepth, int64_t srcStride, void* dst,
                       ImageBitDepth dstDepth, int64_t dstStride, int64_t width, int64_t rows)
{
    if (width <= 0 || rows <= 0 || !IsValidBitDepth(srcDepth) || !IsValidBitDepth(dstDepth))
        return;
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* s = RowAt(src, srcStride, y);
        uint8_t* d = RowAt(dst, dstStride, y);
        if (srcDepth == dstDepth) {
            // Rows of the same format may overlap, for instance when source and destination are
            // the same buffer, hence memmove.
            std::memmove(d, s, static_cast<size_t>(width * SampleBytes[srcDepth]));
            continue;
        }
        // Source times 3 plus destination gives each pair of formats its own number, such as 1 for
        // 8-bit to 16-bit and 6 for float to 8-bit. Equal pairs (0, 4 and 8) were handled above.
        switch (srcDepth * ImageBitDepthCount + dstDepth) {
        case BitDepth8 * ImageBitDepthCount + BitDepth16: {
            uint16_t* out = reinterpret_cast<uint16_t*>(d);
            // The byte moves to the high half, 200 to 51200, and the 16-bit to 8-bit case shifts
            // it back to exactly 200.
            for (int64_t i = 0; i < width; ++i)
                out[i] = static_cast<uint16_t>(s[i] << 8);
            break;
        }
        case BitDepth8 * ImageBitDepthCount + BitDepthFloat:
            BytesToFloat(s, reinterpret_cast<float*>(d), width);
            break;
        case BitDepth16 * ImageBitDepthCount + BitDepth8: {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(s);
            // Keeps the high byte and drops the low one without rounding: 51200 to 51455 all
            // become 200.
            for (int64_t i = 0; i < width; ++i)
                d[i] = static_cast<uint8_t>(in[i] >> 8);
            break;
        }
        case BitDepth16 * ImageBitDepthCount + BitDepthFloat:
            WordRowToFloats(reinterpret_cast<const uint16_t*>(s), reinterpret_cast<float*>(d), width);
            break;
        case BitDepthFloat * ImageBitDepthCount + BitDepth8:
            FloatToBytes(reinterpret_cast<const float*>(s), d, width);
            break;
        case BitDepthFloat * ImageBitDepthCount + BitDepth16:
            FloatRowToWords(reinterpret_cast<const float*>(s), reinterpret_cast<uint16_t*>(d), width);
            break;
        default:
            break;
        }
    }
}

// Writes floats in the destination format, with a separate dither method for 8-bit and 16-bit
// output. Any other dstDepth is taken as float and copied unchanged, so dst then needs width * 4
// bytes per row.
void CopyFloat2DstRect(const float* src, int64_t srcStride, void* dst, ImageBitDepth dstDepth,
                       int64_t dstStride, int64_t width, int64_t rows)
{
    if (width <= 0 || rows <= 0)
        return;
    if (dstDepth == BitDepth8) {
        // One of the first four table rows per image row, entered at an offset
        // that moves by a pseudo-random multiple of 8, so that neither rows nor
        // columns repeat a visible pattern.
        int64_t e = 0, d = 0;
        uint32_t f = DitherWriterSeed;
        for (int64_t y = 0; y < rows; ++y) {
            const float* s = reinterpret_cast<const float*>(RowAt(src, srcStride, y));
            FloatToBytesDithered(s, RowAt(dst, dstStride, y), width, DitherTable + DitherRowLength * e, d);
            // Adds 8 to 128 modulo 256 and stays a multiple of 8, so two rows in succession never
            // start at the same offset. From the seed, whose low seven bits are 17, the second row
            // starts at (0 + 17 + 8) & 0xF8 = 24.
            d = (d + (f & 0x7F) + 8) & 0xF8;
            e = (e + 1) & 3;
            f = DitherStep(f);
        }
    } else if (dstDepth == BitDepth16) {
        // Two dither bits per sample from a 32-bit pool: out = (v * 1028 + r - 1) / 4,
        // so the rounding of v * 257 is spread over r = 0..3.
        uint32_t h = DitherWriterSeed, g = DitherWriterSeed;
        // The bits are drawn from the row's last sample to its first, in
        // chunks: first the chunk's bits, then its samples, in vectors.
        constexpr int64_t kChunk = 256;
        int32_t bits[kChunk];
        const bool wide = SimdWide::Enabled();
        for (int64_t y = 0; y < rows; ++y) {
            const float* s = reinterpret_cast<const float*>(RowAt(src, srcStride, y));
            uint16_t* out = reinterpret_cast<uint16_t*>(RowAt(dst, dstStride, y));
            for (int64_t end = width; end > 0; end -= kChunk) {
                // A width of 600 is handled as samples 344 to 599, then 88 to 343, then 0 to 87.
                // Chunks run backwards like the draws inside them, so the chunk size has no effect
                // on which bits a sample gets.
                const int64_t begin = end > kChunk ? end - kChunk : 0;
                for (int64_t i = end - 1; i >= begin; --i) {
                    bits[i - begin] = static_cast<int32_t>(h & 3);
                    h >>= 2;
                    // The pool counts as used up when it reaches 0, so leading zero pairs of a
                    // word are not handed out. The generator's own state is kept in g because h is
                    // destroyed by the shifts. Both carry on from row to row.
                    if (h == 0) {
                        g = DitherStep(g);
                        h = g;
                    }
                }
                const int64_t n = end - begin;
                // The vector routine returns how many samples it has done, and the scalar loop
                // takes over from there with the same bits array.
                int64_t i = wide ? SimdWide::FloatToWordsDithered(s + begin, bits, out + begin, n) : 0;
                for (; i < n; ++i)
                    out[begin + i] = DitheredWord(s[begin + i], bits[i]);
            }
        }
    } else {
        for (int64_t y = 0; y < rows; ++y)
            std::memmove(RowAt(dst, dstStride, y), RowAt(src, srcStride, y), static_cast<size_t>(width * 4));
    }
}

void CopyBytes2FloatRect(const uint8_t* src, int64_t srcStride, float* dst, int64_t dstStride, int64_t width,
                         int64_t rows)
{
    for (int64_t y = 0; y < rows; ++y)
        BytesToFloat(RowAt(src, srcStride, y), reinterpret_cast<float*>(RowAt(dst, dstStride, y)), width);
}

void CopyWords2FloatRect(const uint16_t* src, int64_t srcStride, float* dst, int64_t dstStride, int64_t width,
                         int64_t rows)
{
    for (int64_t y = 0; y < rows; ++y)
        WordRowToFloats(reinterpret_cast<const uint16_t*>(RowAt(src, srcStride, y)),
                        reinterpret_cast<float*>(RowAt(dst, dstStride, y)), width);
}

namespace PixelOps {

// Finds the rectangle's first sample and hands over to ConvertSampleRows. With 16-bit samples, a
// plane width of 100 and the corner (10, 2), it starts at byte (10 + 200) * 2 = 420. The rectangle
// is not checked against the plane, so the caller must keep it inside; dst is packed, w floats per
// row.
void CopySrc2FloatRect(const void* plane, ImageBitDepth depth, int64_t planeWidth, int64_t x, int64_t y,
                       int64_t w, int64_t h, float* dst)
{
    if (!IsValidBitDepth(depth))
        return;
    const int64_t bps = SampleBytes[depth];
    const uint8_t* start = static_cast<const uint8_t*>(plane) + (x + y * planeWidth) * bps;
    ConvertSampleRows(start, depth, planeWidth * bps, dst, BitDepthFloat, w * 4, w, h);
}

template <class T>
void LowResize2Float(const T* src, float* dst, int64_t width, int64_t height, int64_t n)
{
    if (n <= 0 || width <= 0 || height <= 0)
        return;
    // Only whole boxes of n by n are produced: width 10 with n = 4 gives 2 columns, and samples 8
    // and 9 are not read. Output rows are packed at cols, not at width. If n exceeds a side,
    // nothing is written.
    const int64_t cols = width / n, rows = height / n;
    const float scale = 1.0f / static_cast<float>(n * n);
    for (int64_t j = 0; j < rows; ++j) {
        for (int64_t i = 0; i < cols; ++i) {
            // Integer samples add up exactly in 64 bits, while float samples are summed in float.
            typename std::conditional<std::is_floating_point<T>::value, float, int64_t>::type sum = 0;
            for (int64_t yy = j * n; yy < j * n + n; ++yy) {
                const T* row = src + yy * width + i * n;
                for (int64_t xx = 0; xx < n; ++xx)
                    sum += row[xx];
            }
            float v = static_cast<float>(sum) * scale;
            // Two-byte samples are the 16-bit format and still need its scale: four words of 25700
            // with n = 2 average to 25700 and give 100.
            if (sizeof(T) == 2)
                v = v * WordToUnitScale;
            dst[j * cols + i] = v;
        }
    }
}

template void LowResize2Float<uint8_t>(const uint8_t*, float*, int64_t, int64_t, int64_t);
template void LowResize2Float<uint16_t>(const uint16_t*, float*, int64_t, int64_t, int64_t);
template void LowResize2Float<float>(const float*, float*, int64_t, int64_t, int64_t);

} // namespace PixelOps

// Each output sample is the mean of the source box between neighbouring bounds. xs needs newWidth
// + 1 entries and ys newHeight + 1, as the last box reads the bound after it. Every box must start
// inside the source.
template <class T>
void LowStretch(const T* src, int64_t srcWidth, T* dst, int64_t newWidth, int64_t newHeight, const int64_t* xs,
                const int64_t* ys)
{
    // Integer samples sum exactly in 64 bits; floats sum in float, rows from
    // the top and each row from the box's last column to its first.
    using Sum = typename std::conditional<std::is_floating_point<T>::value, float, int64_t>::type;
    for (int64_t i = 0; i < newHeight; ++i) {
        const int64_t y0 = ys[i];
        // When enlarging, neighbouring bounds can be equal, and the box is then held at one
        // sample. Going from 2 to 4 the bounds are 0, 0, 1, 1, 2, so the source samples used are
        // 0, 0, 1, 1.
        const int64_t rowCount = ys[i + 1] - y0 > 1 ? ys[i + 1] - y0 : 1;
        for (int64_t j = 0; j < newWidth; ++j) {
            const int64_t x0 = xs[j];
            const int64_t colCount = xs[j + 1] - x0 > 1 ? xs[j + 1] - x0 : 1;
            Sum sum = 0;
            for (int64_t y = y0; y < y0 + rowCount; ++y) {
                const T* row = src + y * srcWidth + x0;
                // Float addition depends on order, so reversing this loop could change the last
                // bits of float results.
                for (int64_t x = colCount - 1; x >= 0; --x)
                    sum += row[x];
            }
            // Floats keep the fraction; integers drop it, so a sum of 7 over 4 samples gives 1.
            if constexpr (std::is_floating_point<T>::value)
                dst[i * newWidth + j] = sum / static_cast<float>(rowCount * colCount);
            else
                dst[i * newWidth + j] = static_cast<T>(sum / (rowCount * colCount));
        }
    }
}

// As with LowResize2Float, the body is visible just in this file, so each sample type used
// elsewhere needs its instantiation here.
template void LowStretch<uint8_t>(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, const int64_t*,
                                  const int64_t*);
template void LowStretch<uint16_t>(const uint16_t*, int64_t, uint16_t*, int64_t, int64_t, const int64_t*,
                                   const int64_t*);
template void LowStretch<float>(const float*, int64_t, float*, int64_t, int64_t, const int64_t*, const int64_t*);
