/*
 * Builds three-channel test images from synthetic float planes. FlatPatch and BrightnessSteps each
 * fill three planes with noise seeded separately per channel, then hand them to ToImage, which
 * allocates the image, converts the samples to its bit depth and refreshes the fingerprint. The
 * same seed and sizes repeat the same image.
 */
#include "noise/support/AnalysisImages.h"

#include <cmath>
#include <random>

#include "core/image/Image.h"

namespace analysis {

void ToImage(const synthetic::Plane& p0, const synthetic::Plane& p1, const synthetic::Plane& p2, Image& image,
             ImageBitDepth depth) {
  // The first plane sets the size for all three, so the others must be at least as large.
  image.Allocate(p0.width, p0.height, depth, false, false, false);
  const synthetic::Plane* planes[3] = {&p0, &p1, &p2};
  const int64_t n = p0.width * p0.height;
  for (int c = 0; c < 3; ++c) {
    const float* src = planes[c]->ptr();
    if (depth == BitDepthFloat) {
      float* dst = reinterpret_cast<float*>(image.plane[c]);
      for (int64_t i = 0; i < n; ++i) dst[i] = src[i];
    } else if (depth == BitDepth16) {
      uint16_t* dst = reinterpret_cast<uint16_t*>(image.plane[c]);
      // The factor maps 255 to 65535. Clamping comes before the cast, because noise can push
      // values out of range.
      for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>(std::fmin(std::fmax(std::lround(src[i] * 257.0f), 0.0f), 65535.0f));
    } else {
      uint8_t* dst = image.plane[c];
      for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(std::fmin(std::fmax(std::lround(src[i]), 0.0f), 255.0f));
    }
  }
  // The fingerprint is updated last, once the pixels are final.
  image.UpdateFingerprint();
}

void FlatPatch(int64_t width, int64_t height, float level, float sigma, uint32_t seed, Image& image,
               ImageBitDepth depth) {
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = synthetic::Plane(width, height, level);
    synthetic::AddGaussianNoise(p[c], sigma, seed + 7919u * static_cast<uint32_t>(c));
  }
  ToImage(p[0], p[1], p[2], image, depth);
}

void BrightnessSteps(const float* levels, int64_t count, int64_t stripe, int64_t height, float a, float b,
                     uint32_t seed, Image& image) {
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = synthetic::Plane(stripe * count, height);
    std::mt19937 rng(seed + 104729u * static_cast<uint32_t>(c));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < stripe * count; ++x) {
        const float level = levels[x / stripe];
        // The deviation grows with brightness: a = 1, b = 0.02 at level 100 gives 3.
        p[c].at(x, y) = level + (a + b * level) * normal(rng);
      }
  }
  ToImage(p[0], p[1], p[2], image, BitDepthFloat);
}

}  // namespace analysis
