#pragma once

// The AVX2 bulk loops of the sliding-window routines of SimdArray.h. Each
// handles a leading part (columns, rows or elements, as named) in whole
// groups of eight and returns how much it handled; the caller's SSE2 code
// finishes the rest with the same arithmetic. Only to be called when
// SimdWide::Enabled().

#include <cstdint>

namespace SimdWide {

// Columns [0, returned) of BoxMeanColumnsPlane.
int64_t BoxMeanColumnsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                            float* sums);
// Rows [0, returned) of BoxMeanRowsPlane.
int64_t BoxMeanRowsPlane(const float* src, float* dst, int64_t width, int64_t height, int64_t r, float scale,
                         float* scratch);
// Outputs [1, returned) of BoxMean3Tap (at least 1).
int64_t BoxMean3TapInterior(const float* src, float* dst, int64_t n, float scale);
// Positions [0, returned) of ArgMaxAcrossPlanes.
int64_t ArgMaxAcrossPlanes(const float* src, int64_t planeStride, int64_t m, float* maxOut, uint8_t* indexOut,
                           int64_t n);

// Positions [0, returned) of GatherFromPlanes and MergeCarriedIndex.
int64_t GatherFromPlanes(const float* src, int64_t planeStride, const uint8_t* index, float* out, int64_t n);
int64_t MergeCarriedIndex(const float* src, int64_t planeStride, int64_t m, const float* weight, float* maxOut,
                          uint8_t* index, uint8_t* carried, int64_t n);

} // namespace SimdWide
