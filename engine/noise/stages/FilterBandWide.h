#pragma once
// The AVX2 path of the band filter's direction judgement (FilterBand.cpp):
// called only when SimdWide::Enabled(); returns how many leading positions
// it handled (a multiple of 8), the caller finishes the rest.

#include <cstdint>

namespace FilterBandWide {

int64_t JudgeDirection(const float* A, float scale, const float* D, uint8_t index, float* M, uint8_t* I, float* Dsel,
                       const uint8_t* J, float* Ec, float* Dc, int64_t n);

int64_t MergeCarriedDirection(int64_t count, const float* W, const float* Ec, const float* Dc, float* M, uint8_t* I,
                              float* Dsel, uint8_t* J, int64_t n);

}  // namespace FilterBandWide
