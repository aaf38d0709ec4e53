#pragma once
// Images and profiles for the whole-image filter tests: synthetic planes
// put into engine images of any sample format, planes read back, and a
// profile measured from a noise-only area the way a profile build does.

#include <cstdint>
#include <memory>

#include "core/image/ImageBitDepth.h"
#include "noise/support/SyntheticScene.h"

class Image;
class NoiseProfile;

namespace filterimages {

// A w x h image of `depth`: three planes, or one when only `r` is given;
// float planes on the 0..255 scale are rounded (8-bit) or scaled by 257
// (16-bit). An alpha plane of a ramp when withAlpha.
std::unique_ptr<Image> MakeImage(const synthetic::Plane& r, const synthetic::Plane* g, const synthetic::Plane* b,
                                 ImageBitDepth depth, bool withAlpha = false);

// Plane p (or the alpha plane, p = 3) on the 0..255 scale.
synthetic::Plane ReadPlane(const Image& image, int p);

// The scene in three planes, each with noise of its own seed: Gaussian of
// sigma, or (brightness > 0) sigma^2 + brightness x level.
struct NoisyScene {
  synthetic::Scene scene;
  synthetic::Plane noisy[3];
};
NoisyScene MakeNoisyScene(int64_t width, int64_t height, float sigma, float brightness, uint32_t seed);

// Measures the noise of `area` of the image into the profile: the R, G, B
// statistics and those of the three channels of `colourSpace`; equalizer
// reset to scale 1.
void MeasureProfile(NoiseProfile& profile, const Image& image, const synthetic::Rect& area, int32_t colourSpace);

// Whether two images hold the same samples bit for bit (planes and alpha).
bool SameSamples(const Image& a, const Image& b);

}  // namespace filterimages
