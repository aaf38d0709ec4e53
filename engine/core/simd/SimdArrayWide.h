#pragma once

// The AVX2 bulk loops of the element-wise routines of SimdArray.h. Each
// handles the leading elements in whole groups of eight and returns how many
// it handled; the caller's SSE2 loop finishes the rest. Only to be called
// when SimdWide::Enabled().

#include <cstdint>

namespace SimdWide {

int64_t SquareArray(const float* src, float* dst, int64_t n);
int64_t SqrtAbsArray(const float* src, float* dst, int64_t n);
int64_t RsqrtAbsArray(const float* src, float* dst, int64_t n);
int64_t ScaledSqrtAbsArray(const float* src, float* dst, int64_t n, float s);
int64_t ReciprocalArray(const float* src, float* dst, int64_t n);
int64_t ScaleArray(const float* src, float* dst, int64_t n, float s);
int64_t MultiplyArrays(const float* a, const float* b, float* c, int64_t n);
int64_t MultiplyAddArrays(const float* a, const float* b, const float* c, float* d, int64_t n);
int64_t AffineArray(const float* src, float* dst, int64_t n, float scale, float offset);
int64_t AffineClampArray(const float* src, float* dst, int64_t n, float scale, float offset, float low,
                         float high);
int64_t DivideByOffsetArray(const float* a, const float* b, float* c, int64_t n, float s);
int64_t DivideArrays(const float* a, const float* b, float* c, int64_t n);
int64_t SubtractArrays(const float* a, const float* b, float* c, int64_t n);
int64_t AddArrays(const float* a, const float* b, float* c, int64_t n);
int64_t AddScaledArray(const float* a, const float* b, float* c, int64_t n, float s);
int64_t AbsArray(const float* src, float* dst, int64_t n);
int64_t LimitByMagnitude(const float* a, const float* b, float* c, int64_t n, float s);
int64_t LimitDeviation(const float* a, const float* m, float* c, int64_t n, float s);

} // namespace SimdWide
