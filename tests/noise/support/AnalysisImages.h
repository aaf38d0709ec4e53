#pragma once
// Engine images made from synthetic planes for the profile-analysis tests:
// flat noisy patches and brightness steps, in float or 8-bit samples.

#include <cstdint>

#include "core/image/ImageBitDepth.h"
#include "noise/support/SyntheticScene.h"

class Image;

namespace analysis {

// Three planes into an image of the given depth (floats kept as they are,
// 8-bit rounded and clamped).
void ToImage(const synthetic::Plane& p0, const synthetic::Plane& p1, const synthetic::Plane& p2, Image& image,
             ImageBitDepth depth);

// A flat patch of `level` with independent Gaussian noise of sigma in each
// channel; the same seed gives the same noise pattern scaled by sigma.
void FlatPatch(int64_t width, int64_t height, float level, float sigma, uint32_t seed, Image& image,
               ImageBitDepth depth = BitDepthFloat);

// Vertical stripes `stripe` pixels wide at levels[0..count-1], each with
// Gaussian noise of sigma = a + b x level in every channel.
void BrightnessSteps(const float* levels, int64_t count, int64_t stripe, int64_t height, float a, float b,
                     uint32_t seed, Image& image);

}  // namespace analysis
