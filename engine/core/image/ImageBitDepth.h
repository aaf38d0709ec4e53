#pragma once

#include <cstdint>

// Sample format of an image plane. The engine computes on floats on the
// 0..255 scale: 8-bit samples as they are, 16-bit samples times 1/257, float
// samples as they are.
enum ImageBitDepth : int32_t {
    BitDepth8 = 0,     // unsigned 8-bit samples
    BitDepth16 = 1,    // unsigned 16-bit samples
    BitDepthFloat = 2, // 32-bit float samples
};

constexpr int ImageBitDepthCount = 3;

// Bytes per sample, indexed by ImageBitDepth.
constexpr int64_t SampleBytes[ImageBitDepthCount] = {1, 2, 4};

inline bool IsValidBitDepth(int64_t depth) { return depth >= 0 && depth < ImageBitDepthCount; }

// 16-bit samples to the 0..255 scale: 1/257 as the float 0x3B7F00FF.
constexpr float WordToUnitScale = 0x1.fe01fep-9f;
