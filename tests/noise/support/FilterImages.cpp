/*
 * Moves samples between float planes on the 0..255 scale and engine images, and measures a profile
 * from part of such an image. StorePlane and ReadPlane are the two directions of the conversion.
 * MeasureProfile fills the RGB rows and the working-channel rows of the statistics from the same
 * samples, and SameSamples compares images without any conversion.
 */
#include "noise/support/FilterImages.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/profile/NoiseProfile.h"

namespace filterimages {

using synthetic::Plane;

namespace {

void StorePlane(const Plane& from, uint8_t* to, ImageBitDepth depth) {
  const int64_t n = from.width * from.height;
  for (int64_t i = 0; i < n; ++i) {
    const float v = from.data[static_cast<size_t>(i)];
    if (depth == BitDepth8) {
      to[i] = static_cast<uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
    } else if (depth == BitDepth16) {
      // The factor 257 maps 255 exactly to 65535, and 128 to 32896. Clamping before the cast keeps
      // overshooting noise from wrapping round.
      reinterpret_cast<uint16_t*>(to)[i] =
          static_cast<uint16_t>(std::lround(std::fmin(65535.0f, std::fmax(0.0f, v * 257.0f))));
    } else {
      reinterpret_cast<float*>(to)[i] = v;
    }
  }
}

}  // namespace

std::unique_ptr<Image> MakeImage(const Plane& r, const Plane* g, const Plane* b, ImageBitDepth depth,
                                 bool withAlpha) {
  auto image = std::make_unique<Image>();
  // A missing g alone decides that the image is grey; when g is given, b is dereferenced too and
  // must not be null.
  const bool grey = g == nullptr;
  image->Allocate(r.width, r.height, depth, grey, withAlpha, false);
  StorePlane(r, image->plane[0], depth);
  if (!grey) {
    StorePlane(*g, image->plane[1], depth);
    StorePlane(*b, image->plane[2], depth);
  }
  if (withAlpha) {
    Plane alpha(r.width, r.height);
    for (int64_t y = 0; y < r.height; ++y) {
      // Whole numbers in 0..255, so the ramp survives 8-bit storage exactly: at (40, 10) it is 310
      // % 256 = 54.
      for (int64_t x = 0; x < r.width; ++x) alpha.at(x, y) = static_cast<float>((x * 7 + y * 3) % 256);
    }
    StorePlane(alpha, image->alphaPlane, depth);
  }
  return image;
}

Plane ReadPlane(const Image& image, int p) {
  Plane out(image.width, image.height);
  const uint8_t* from = p == 3 ? image.alphaPlane : image.plane[p];
  // Row steps are in bytes, 4 per float sample in the output.
  ConvertSampleRows(from, image.bitDepth, image.width * image.bytesPerSample, out.ptr(), BitDepthFloat,
                    image.width * 4, image.width, image.height);
  return out;
}

NoisyScene MakeNoisyScene(int64_t width, int64_t height, float sigma, float brightness, uint32_t seed) {
  NoisyScene s;
  s.scene = synthetic::MakeScene(width, height);
  for (int c = 0; c < 3; ++c) {
    s.noisy[c] = s.scene.clean;
    if (brightness > 0.0f) {
      // This call takes the constant part as a variance, hence the square; the Gaussian one takes
      // sigma itself.
      synthetic::AddBrightnessNoise(s.noisy[c], sigma * sigma, brightness, seed + 17 * c);
    } else {
      synthetic::AddGaussianNoise(s.noisy[c], sigma, seed + 17 * c);
    }
  }
  return s;
}

void MeasureProfile(NoiseProfile& profile, const Image& image, const synthetic::Rect& area, int32_t colourSpace) {
  const int64_t n = area.w * area.h;
  std::vector<float> planes(static_cast<size_t>(6 * n));
  float* p[6];
  // Planes 0 to 2 hold R, G, B and 3 to 5 the converted channels, the same order as the rows of
  // bandStats.
  for (int k = 0; k < 6; ++k) p[k] = planes.data() + k * n;
  for (int c = 0; c < 3; ++c) {
    // A grey image supplies its one plane for all three colours.
    const int q = image.singlePlane ? 0 : c;
    // Byte offset of the area's first sample: area (10, 2) in a 16-bit image 100 wide starts at
    // sample 210, byte 420. The area must lie inside the image, as nothing checks it here.
    const uint8_t* from = image.plane[q] + (area.y * image.width + area.x) * image.bytesPerSample;
    ConvertSampleRows(from, image.bitDepth, image.width * image.bytesPerSample, p[c], BitDepthFloat, area.w * 4,
                      area.w, area.h);
  }
  ColourSpaceTable.forward[colourSpace](p[0], p[1], p[2], p[3], p[4], p[5], n);
  profile.colourSpace = colourSpace;
  GrowingMemoryStack stack;
  for (int k = 0; k < 6; ++k) MeasureBandStatistics(p[k], area.w, area.h, profile.bandStats[k], 4, -1, &stack);
  profile.equalizer.Reset();
  profile.hasProfile = 1;
}

bool SameSamples(const Image& a, const Image& b) {
  // Equal shape and format come first, so that memcmp reads the same number of bytes from both
  // images.
  if (a.width != b.width || a.height != b.height || a.bitDepth != b.bitDepth || a.singlePlane != b.singlePlane ||
      (a.alphaPlane == nullptr) != (b.alphaPlane == nullptr)) {
    return false;
  }
  const size_t bytes = static_cast<size_t>(a.PlaneBytes());
  for (int p = 0; p < (a.singlePlane ? 1 : 3); ++p) {
    if (std::memcmp(a.plane[p], b.plane[p], bytes) != 0) return false;
  }
  return a.alphaPlane == nullptr || std::memcmp(a.alphaPlane, b.alphaPlane, bytes) == 0;
}

}  // namespace filterimages
