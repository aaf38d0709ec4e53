#pragma once

#include <cstdint>

// The engine's inner loops: element-wise and sliding-window routines over
// float, 8-bit and 16-bit arrays. Each routine runs its bulk four floats
// (eight words, sixteen bytes) at a time on SSE2 lanes and the remainder one
// element at a time with the very same arithmetic, so a result never depends
// on where an element falls. Reciprocals and square roots are always exact:
// the CPU and GPU paths, and two machines, must agree bit for bit.
//
// Conventions:
// - Sources come first, destinations after them, then the count n, then the
//   scalar factors. Counts are elements unless a name says bytes.
// - Element-wise routines may run in place (dst == src); sliding-window
//   routines need a destination distinct from their source.
// - No routine needs aligned arrays (unaligned loads are used throughout),
//   although the engine's buffers are 32-byte aligned anyway.
// - "Mirrored ends": x[-k] = x[k] and x[n-1+k] = x[n-1-k]; the window radius
//   must be below the length.
// - Float-to-integer conversions clamp before converting: NaN gives 0, +Inf
//   and huge values the top of the range, so no conversion is ever undefined.
// - No routine allocates, checks its arguments or keeps state.

// ---- sliding windows -----------------------------------------------------

// Running box mean of radius r down `end` positions of a column of 4 adjacent
// floats (position p at src + p * stride), times scale, mirrored ends. Writes
// dst, dst + stride, ... up to and including dstEnd (dstEnd = dst + k * stride
// for some k < end). Strides in floats, shared by source and destination.
void BoxMeanColumns4(const float* src, float* dst, const float* dstEnd, int64_t r,
                     int64_t stride, int64_t end, float scale);
// The same for 8 adjacent columns.
void BoxMeanColumns8(const float* src, float* dst, const float* dstEnd, int64_t r,
                     int64_t stride, int64_t end, float scale);
// Running box mean of radius r along n floats of a row, for the same row of
// three planes at once (plane k at src + k * planeStride, dst likewise),
// times scale, mirrored ends.
void BoxMeanRows3(const float* src, float* dst, int64_t n, int64_t r, int64_t planeStride,
                  float scale);
// BoxMeanColumns4 down every column of a width x height plane (rows width
// apart), r < height, worked row by row. sums: width floats of scratch.
void BoxMeanColumnsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r,
                         float scale, float* sums);
// The running box mean of BoxMeanRows3 along every row of a width x height
// plane, r < width. scratch: 16 * width floats.
void BoxMeanRowsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r,
                      float scale, float* scratch);
// dst[i] = (x[i-1] + x[i] + x[i+1]) * scale with x[-1] = x[1], x[n] = x[n-2];
// n at least 2.
void BoxMean3Tap(const float* src, float* dst, int64_t n, float scale);
// Per position i: maxOut[i] = the largest of src[k * planeStride + i] over the
// m planes and 0, indexOut[i] = the plane holding it (0 when no value exceeds
// 0; ties go to the later plane).
void ArgMaxAcrossPlanes(const float* src, int64_t planeStride, int64_t m, float* maxOut,
                        uint8_t* indexOut, int64_t n);
// out[i] = src[index[i] * planeStride + i]: each position's value from the
// plane its index names (every index below the number of planes).
void GatherFromPlanes(const float* src, int64_t planeStride, const uint8_t* index, float* out, int64_t n);
// The carried direction of a coarser band competing with this band's best:
// per position i, with b = carried[i] and c = (weight[i] + 1) * src[b *
// planeStride + i], carried[i] becomes index[i]; then, when b < m and c >
// maxOut[i], maxOut[i] = c and index[i] = b.
void MergeCarriedIndex(const float* src, int64_t planeStride, int64_t m, const float* weight, float* maxOut,
                       uint8_t* index, uint8_t* carried, int64_t n);
// out[k] = (r0[2k] + r1[2k] + (r0[2k+1] + r1[2k+1])) * 0.25 with r1 = r0 +
// stride (floats), for k < n / 2 (an odd last column is ignored).
void Downsample2x2(const float* r0, int64_t stride, float* out, int64_t n);
// Doubles a strip 4 floats wide and `rows` rows high (rows at src + y *
// srcStride) into 8 floats by 2 * rows rows (at dst + y * dstStride), weights
// 0.75 / 0.25. The neighbour left of column 0 is src[-1], or column 0 itself
// when replicateLeft; right of column 3 it is src[4], or column 3 itself when
// replicateRight. rows at least 1.
void Upsample2x(const float* src, float* dst, int64_t srcStride, int64_t rows,
                int64_t dstStride, bool replicateLeft, bool replicateRight);

// ---- element-wise float --------------------------------------------------

void SquareArray(const float* src, float* dst, int64_t n);                  // src^2
void SqrtAbsArray(const float* src, float* dst, int64_t n);                 // sqrt(|src|)
void RsqrtAbsArray(const float* src, float* dst, int64_t n);                // 1 / sqrt(|src|)
void ScaledSqrtAbsArray(const float* src, float* dst, int64_t n, float s);  // s * sqrt(|src|)
void ReciprocalArray(const float* src, float* dst, int64_t n);              // 1 / src
void ScaleArray(const float* src, float* dst, int64_t n, float s);          // s * src
void MultiplyArrays(const float* a, const float* b, float* c, int64_t n);   // a * b
void MultiplyFloatArrays(const float* a, const float* b, float* c, int64_t n);
void MultiplyAddArrays(const float* a, const float* b, const float* c, float* d,
                       int64_t n);                                          // a * b + c
void AffineArray(const float* src, float* dst, int64_t n, float scale, float offset);
// min(max(src * scale + offset, low), high)
void AffineClampArray(const float* src, float* dst, int64_t n, float scale, float offset,
                      float low, float high);
void DivideByOffsetArray(const float* a, const float* b, float* c, int64_t n,
                         float s);                                          // a / (s + b)
void DivideArrays(const float* a, const float* b, float* c, int64_t n);     // a / b
void SubtractArrays(const float* a, const float* b, float* c, int64_t n);   // a - b
void AddArrays(const float* a, const float* b, float* c, int64_t n);        // a + b
void AddScaledArray(const float* a, const float* b, float* c, int64_t n, float s);  // a + s*b
void AbsArray(const float* src, float* dst, int64_t n);                     // sign cleared
// c = a / max(|b| / s, 1)
void LimitByMagnitude(const float* a, const float* b, float* c, int64_t n, float s);
// c = a / max(|a - m| / s, 1): LimitByMagnitude of a by its deviation from m,
// without storing the deviation.
void LimitDeviation(const float* a, const float* m, float* c, int64_t n, float s);

// ---- reductions ----------------------------------------------------------

// sqrt(mean((src - v)^2)), summed in double; n >= 1.
float RmsAround(const float* src, int64_t n, float v);
// mean(src), summed in double; n >= 1.
float MeanOfArray(const float* src, int64_t n);
// Number of elements x with x <= value (NaN is never counted).
int64_t CountBelow(const float* array, int64_t n, float value);
// Smallest and largest finite element; NaN and +-Inf are skipped. Start from
// 3.4028235e38 and -3.4028235e38, which is what comes back when no element
// is finite.
void MinMaxArray(const float* src, int64_t n, float* minOut, float* maxOut);

// ---- bytes and integers --------------------------------------------------

void CopyBytes(const void* src, void* dst, int64_t n);
// c = a + b, 16-bit wrap-around; nBytes even.
void AddInt16Arrays(const uint16_t* a, const uint16_t* b, uint16_t* c, int64_t nBytes);
// acc += a * b, 16-bit wrap-around.
void MulAddBytesToInt16(const uint8_t* a, const uint8_t* b, uint16_t* acc, int64_t n);
// acc += w * f * (1 / 256).
void AddWeightedWords(const uint16_t* w, const float* f, float* acc, int64_t n);
// out = s * in (16-bit product).
void ScaleBytesToInt16(const uint8_t* in, uint16_t* out, int64_t n, uint16_t s);
// out = (a * b) >> 16 clamped to 0..255 (a, b in 0..32767).
void MulHi16ToBytes(const uint16_t* a, const uint16_t* b, uint8_t* out, int64_t n);
// out = low 16 bits of the upper half of the unsigned 64-bit product a * b.
void MulHi32To16(const uint32_t* a, const uint32_t* b, uint16_t* out, int64_t n);

// Sum of absolute differences of two 16 x 16 byte blocks (rows stride bytes
// apart), at most 65280.
uint32_t BlockSAD16(const uint8_t* a, const uint8_t* b, int64_t stride);
// For 32 rows and 32 columns: accRows[row][offset + j] += in[row * inStride + j]
// * weights[row * 32 + j].
void AccumulateTentBlock8(const uint8_t* in, int64_t inStride, const uint16_t* weights,
                          uint16_t* const* accRows, int64_t offset);
void AccumulateTentBlock16(const uint16_t* in, int64_t inStride, const uint32_t* weights,
                           uint32_t* const* accRows, int64_t offset);
void AccumulateTentBlockFloat(const float* in, int64_t inStride, const float* weights,
                              float* const* accRows, int64_t offset);

// ---- sample conversions --------------------------------------------------

void BytesToFloat(const uint8_t* in, float* out, int64_t n);
void ScaleBytesToFloat(const uint8_t* in, float* out, int64_t n, float s);
// Round to nearest, ties to even, clamped 0..255.
void FloatToBytes(const float* in, uint8_t* out, int64_t n);
void ScaleFloatToBytes(const float* in, uint8_t* out, int64_t n, float s);
// out[i] = round(in[i] + ditherRow[(d + i) & 0xFF]) clamped 0..255; d a
// multiple of 8, ditherRow 256 entries.
void FloatToBytesDithered(const float* in, uint8_t* out, int64_t n, const float* ditherRow,
                          int64_t d);
// Grey = (R + 2G + B) / 4 on the 0..255 scale, as bytes.
void RGB2Grey8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, int64_t n);
void RGB2Grey16(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out,
                int64_t n);
// Rounded ties to even everywhere, clamped 0..255.
void RGB2GreyFloat(const float* r, const float* g, const float* b, uint8_t* out, int64_t n);
// Three float rows to 0x00RRGGBB pixels: v * scale + offset; with an alpha row
// blended as v * o + backdrop * (1 - o), o = alpha * 0.003921569; clamped
// 0..255 and rounded ties to even. Converts count rounded down to a multiple
// of 4; the caller converts the 0 to 3 remaining elements.
void FloatPlanesToRGB32(const float* r, const float* g, const float* b, const float* alpha,
                        uint32_t* out, int64_t count, float scale, float offset, float backdrop);
