#pragma once

#include "core/image/ImageBitDepth.h"

#include <cstdint>

// Row converters between the sample formats, the dithered writer that puts
// filtered floats back into images, and the block-averaging reducer. All
// strides are in bytes. None of these fails or allocates.
//
// Conversions (8-bit / 16-bit / float on the 0..255 scale):
//   8 -> 16: v << 8 (255 becomes 65280)      16 -> 8: v >> 8
//   8 -> float: v                            16 -> float: v * 0.0038910506
//   float -> 8: round ties to even, clamped 0..255
//   float -> 16: integer part of v * 257 + 0.5, clamped 0..65535
// Float samples that are NaN become 0, +-Inf the ends of the range.

void ConvertSampleRows(const void* src, ImageBitDepth srcDepth, int64_t srcStride, void* dst,
                       ImageBitDepth dstDepth, int64_t dstStride, int64_t width, int64_t rows);

// Floats (0..255) into any format: 8-bit and 16-bit with the engine's
// deterministic dither (the generators restart at every call), float copied.
void CopyFloat2DstRect(const float* src, int64_t srcStride, void* dst, ImageBitDepth dstDepth,
                       int64_t dstStride, int64_t width, int64_t rows);

void CopyBytes2FloatRect(const uint8_t* src, int64_t srcStride, float* dst, int64_t dstStride,
                         int64_t width, int64_t rows);
void CopyWords2FloatRect(const uint16_t* src, int64_t srcStride, float* dst, int64_t dstStride,
                         int64_t width, int64_t rows);

namespace PixelOps {

// The rectangle (x, y, w, h) of one plane of planeWidth samples per row into
// dst, packed with row length w, as floats on the 0..255 scale.
void CopySrc2FloatRect(const void* plane, ImageBitDepth depth, int64_t planeWidth, int64_t x, int64_t y,
                       int64_t w, int64_t h, float* dst);

// Block average by factor n of a plane of width x height samples into
// (width / n) x (height / n) floats on the 0..255 scale; the columns and rows
// left over at the right and bottom are ignored. Instances for uint8_t,
// uint16_t and float.
template <class T>
void LowResize2Float(const T* src, float* dst, int64_t width, int64_t height, int64_t n);

} // namespace PixelOps

// Area-averaging resample of one plane: destination sample (j, i) is the mean
// of source columns xs[j] .. xs[j] + max(xs[j+1] - xs[j], 1) - 1 and rows
// ys[i] .. likewise. Integer samples: 64-bit sum divided with truncation;
// floats: float sum. Instances for uint8_t, uint16_t and float.
template <class T>
void LowStretch(const T* src, int64_t srcWidth, T* dst, int64_t newWidth, int64_t newHeight,
                const int64_t* xs, const int64_t* ys);
