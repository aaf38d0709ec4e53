#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// Resampling and running means of packed planes on the calling thread's
// device, with the results of the CPU's PlaneResample and LineMeanFilter.
// An extent of 0 (a side under 2 for the halving) does nothing.

// dst ((width / 2) x (height / 2)) = the means of the 2 x 2 blocks of src.
void GPUDownsample2x(GPUBufferRef src, GPUBufferRef dst, std::int32_t width, std::int32_t height);
// dst ((2 width + oddWidth) x (2 height + oddHeight)) = src doubled,
// weights 3/4 and 1/4, rows mixed first, edges replicated.
void GPUUpsample2x(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, bool oddWidth,
                   bool oddHeight);
// Index planes doubled by repetition (8-bit and 32-bit direction numbers).
void GPUUpsampleIndex2x8(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, bool oddWidth,
                         bool oddHeight);
void GPUUpsampleIndex2x32(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
                          bool oddWidth, bool oddHeight);
// Running means of radius `radius` down the columns and along the rows,
// mirrored at the ends.
void GPUBoxFilterV(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, std::int64_t radius);
void GPUBoxFilterH(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, std::int64_t radius);
// The running mean along the digital lines at `angle` (radians, 0 .. pi):
// rows at 0, columns at pi/2, otherwise windows cut short at the lines'
// ends. An angle whose line period cannot be launched raises GPUError.
void GPUBoxFilterDirectional(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
                             std::int64_t radius, float angle);
