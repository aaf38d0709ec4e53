#pragma once

// The AVX2 bulk loops of the sample writers in PixelOps.cpp. Each handles the
// leading elements in groups of eight and returns how many; the caller
// finishes the rest. Only to be called when SimdWide::Enabled().

#include <cstdint>

namespace SimdWide {

// out[i] = clamp(((int) clamp(in[i] * 1028 + 0.5) + dither[i] - 1) >> 2, 0,
// 65535), the float clamped to -8 .. 262160 with NaN as 0.
int64_t FloatToWordsDithered(const float* in, const int32_t* dither, uint16_t* out, int64_t n);

// FloatToBytesDithered for d a multiple of 8: out[i] = round(in[i] +
// ditherRow[(d + i) & 0xFF]) clamped 0..255, ties to even.
int64_t FloatToBytesDithered(const float* in, uint8_t* out, int64_t n, const float* ditherRow, int64_t d);

} // namespace SimdWide
