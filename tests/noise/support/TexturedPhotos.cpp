/*
 * Builds colour test pictures in floating point, turns them into 8-bit images and scores images.
 * FurTexture supplies the detail: CoatPlanes lays it over a coloured gradient for FurPlanes and
 * PatchyFurPlanes, and BrickWall uses it as grain. AddCameraNoise makes noisy planes from clean
 * ones, and ToImage8 turns planes into an Image, which Psnr and MeanAbsDifference read back plane
 * by plane. Random parts within one picture take different offsets from the caller's seed.
 */
#include "noise/support/TexturedPhotos.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/image/Image.h"
#include "noise/support/FilterImages.h"

namespace textured {

namespace {

float Clamp8(float v) { return std::fmin(255.0f, std::fmax(0.0f, v)); }

}  // namespace

synthetic::Plane FurTexture(int64_t width, int64_t height, float contrast, uint32_t seed) {
  // Dead leaves: discs of random grey painted over each other until the
  // frame is covered, radii between 1 and 6 pixels with small ones far more
  // common (density falling as 1 / r^3), as texture charts for cameras use.
  synthetic::Plane plane(width, height, 0.0f);
  // The first disc to reach a sample keeps it, and left counts the samples still open. If the
  // limit of 50 discs per sample is reached first, the open ones stay 0.
  std::vector<uint8_t> covered(static_cast<size_t>(width * height), 0);
  int64_t left = width * height;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float rMin = 1.0f, rMax = 6.0f;
  // Painted back to front: a disc only fills what no nearer disc covers, so
  // the loop can stop as soon as every sample is covered.
  for (int64_t disc = 0; left > 0 && disc < 50 * width * height; ++disc) {
    // Inverse of the distribution with density r^-3 on [rMin, rMax].
    const float u = unit(rng);
    // u = 0 gives radius 1, u near 1 gives almost 6, and u = 0.5 gives about 1.4, so half the
    // discs are smaller than that. The order of the four draws per disc is part of the result:
    // swapping them changes the texture a seed gives.
    const float r = 1.0f / std::sqrt((1.0f - u) / (rMin * rMin) + u / (rMax * rMax));
    const float cx = unit(rng) * static_cast<float>(width);
    const float cy = unit(rng) * static_cast<float>(height);
    const float value = (unit(rng) - 0.5f) * contrast;
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(cx - r)), x1 = std::min<int64_t>(width - 1, static_cast<int64_t>(cx + r) + 1);
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(cy - r)), y1 = std::min<int64_t>(height - 1, static_cast<int64_t>(cy + r) + 1);
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
        const size_t i = static_cast<size_t>(y * width + x);
        if (dx * dx + dy * dy <= r * r && !covered[i]) {
          covered[i] = 1;
          plane.data[i] = value;
          --left;
        }
      }
  }
  return plane;
}

namespace {

// The coat: each channel its share of the texture, times `strength` where
// given, over a gentle brightness gradient.
void CoatPlanes(const synthetic::Plane& fur, const synthetic::Plane* strength, synthetic::Plane clean[3]) {
  const int64_t width = fur.width, height = fur.height;
  const float base[3] = {125.0f, 100.0f, 78.0f};
  const float share[3] = {1.0f, 0.85f, 0.7f};
  for (int c = 0; c < 3; ++c) {
    clean[c] = synthetic::Plane(width, height);
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) {
        const float gradient = 25.0f * static_cast<float>(x + y) / static_cast<float>(width + height) - 12.0f;
        const float texture = fur.at(x, y) * (strength != nullptr ? strength->at(x, y) : 1.0f);
        // The gradient starts at -12 in the top left corner. With texture 20 there, the first
        // channel gets 125 - 12 + 20 = 133 and the third 78 - 12 + 14 = 80.
        clean[c].at(x, y) = Clamp8(base[c] + gradient + share[c] * texture);
      }
  }
}

}  // namespace

synthetic::Plane BrickWall(int64_t width, int64_t height, int64_t brickW, int64_t brickH, float contrast,
                           uint32_t seed) {
  synthetic::Plane wall(width, height);
  const synthetic::Plane grain = FurTexture(width, height, 0.5f * contrast, seed);
  std::mt19937 rng(seed + 1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // The extra row takes a course cut off by the bottom edge; the extra columns take a cut brick
  // and the half-brick shift. With width 119 and brickW 30, the last pixel of a shifted course
  // falls in column (118 + 15) / 30 = 4, the last of 5.
  const int64_t rows = height / brickH + 1, cols = width / brickW + 2;
  std::vector<float> tone(static_cast<size_t>(rows * cols));
  for (float& t : tone) t = (unit(rng) - 0.5f) * 0.5f * contrast;
  for (int64_t y = 0; y < height; ++y) {
    const int64_t row = y / brickH;
    const int64_t shift = row % 2 == 0 ? 0 : brickW / 2;
    for (int64_t x = 0; x < width; ++x) {
      const bool joint = y % brickH < 2 || (x + shift) % brickW < 2;
      const float brick = tone[static_cast<size_t>(row * cols + (x + shift) / brickW)];
      wall.at(x, y) = (joint ? -contrast : brick) + grain.at(x, y);
    }
  }
  return wall;
}

void FurPlanes(int64_t width, int64_t height, float contrast, uint32_t seed, synthetic::Plane clean[3]) {
  CoatPlanes(FurTexture(width, height, contrast, seed), nullptr, clean);
}

void PatchyFurPlanes(int64_t width, int64_t height, float contrast, uint32_t seed, synthetic::Plane clean[3]) {
  // A smooth random field of unit RMS, its features about 25 pixels across.
  synthetic::Plane field = synthetic::BoxBlur(synthetic::GaussianNoise(width, height, 1.0f, seed + 1), 12);
  // Averaging 25 x 25 independent samples shrinks the deviation to about 1/25, so the field is
  // scaled back to unit RMS. A field of zeros gets scale 0 instead of a division by zero.
  double power = 0.0;
  for (float v : field.data) power += double(v) * double(v);
  const float scale = power > 0.0 ? static_cast<float>(1.0 / std::sqrt(power / double(field.data.size()))) : 0.0f;
  // A scaled value of 2 triples the texture; anything at or below -1 removes it.
  for (float& v : field.data) v = std::max(0.0f, 1.0f + scale * v);
  // The same seed gives the same discs as in FurPlanes, so the two pictures differ only in
  // strength.
  CoatPlanes(FurTexture(width, height, contrast, seed), &field, clean);
}

// The planes must already have their size. Columns outside [x0, x1) are left alone, so the shading
// can be laid over part of another picture.
void ShadePlanes(int64_t x0, int64_t x1, synthetic::Plane clean[3]) {
  const int64_t height = clean[0].height;
  const float tint[3] = {1.0f, 0.92f, 0.8f};
  const float twoPi = 6.2831853f;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      // Counted from x0, so the pattern moves with the strip. At u = 35, v = 30 both sines are
      // about 1 and level is 135 + 30 + 2.8 = 167.8.
      const float u = static_cast<float>(x - x0);
      const float v = static_cast<float>(y);
      // Soft out-of-focus light: swells about 130 pixels across, 60 levels
      // deep, over a slope.
      const float level = 135.0f + 30.0f * std::sin(twoPi * u / 140.0f) * std::sin(twoPi * v / 120.0f) + 0.08f * u;
      for (int c = 0; c < 3; ++c) clean[c].at(x, y) = level * tint[c];
    }
}

void AddCameraNoise(const synthetic::Plane clean[3], float a, float b, uint32_t seed, synthetic::Plane noisy[3]) {
  const int64_t w = clean[0].width, h = clean[0].height;
  const synthetic::Plane shared = synthetic::GaussianNoise(w, h, 1.0f, seed);
  // Kernel 0.5 x identity + 0.5 x [1 2 1]^T [1 2 1] / 16: sum of squared
  // weights 0.58203125.
  const float norm = 1.0f / std::sqrt(0.58203125f);
  for (int c = 0; c < 3; ++c) {
    synthetic::Plane own = synthetic::GaussianNoise(w, h, 1.0f, seed + 101 * (c + 1));
    synthetic::Plane mixed(w, h);
    // Independent parts of variance 0.7 and 0.3 add up to variance 1, and the shared 0.3 is the
    // correlation between two channels.
    for (size_t i = 0; i < mixed.data.size(); ++i)
      mixed.data[i] = std::sqrt(0.7f) * own.data[i] + std::sqrt(0.3f) * shared.data[i];
    // clean and noisy must be different arrays: this replaces noisy[c] with zeros before clean[c]
    // is read below.
    noisy[c] = synthetic::Plane(w, h);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        float blur = 0.0f;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int64_t xx = std::clamp<int64_t>(x + dx, 0, w - 1), yy = std::clamp<int64_t>(y + dy, 0, h - 1);
            blur += static_cast<float>((2 - std::abs(dx)) * (2 - std::abs(dy))) * mixed.at(xx, yy);
          }
        const float n = norm * (0.5f * mixed.at(x, y) + 0.5f * blur / 16.0f);
        const float level = clean[c].at(x, y);
        noisy[c].at(x, y) = level + std::sqrt(std::max(0.0f, a + b * level)) * n;
      }
  }
}

std::unique_ptr<Image> ToImage8(const synthetic::Plane planes[3]) {
  return filterimages::MakeImage(planes[0], &planes[1], &planes[2], BitDepth8);
}

std::unique_ptr<Image> GreyPicture(int64_t width, int64_t height, float level, const synthetic::Plane* texture,
                                   float sigma, uint32_t seed) {
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = synthetic::Plane(width, height, level);
    if (texture != nullptr)
      for (size_t i = 0; i < p[c].data.size(); ++i) p[c].data[i] += texture->data[i];
    // A seed per channel keeps the three noise patterns different; pictures whose seeds lie less
    // than 3 apart share some of them.
    synthetic::AddGaussianNoise(p[c], sigma, seed + static_cast<uint32_t>(c));
  }
  return ToImage8(p);
}

double Psnr(const Image& image, const synthetic::Plane clean[3]) {
  double sum = 0;
  int64_t n = 0;
  for (int c = 0; c < 3; ++c) {
    const synthetic::Plane got = filterimages::ReadPlane(image, c);
    for (size_t i = 0; i < got.data.size(); ++i) {
      const double d = double(got.data[i]) - double(Clamp8(clean[c].data[i]));
      sum += d * d;
      ++n;
    }
  }
  const double mse = sum / static_cast<double>(std::max<int64_t>(n, 1));
  // An error of 5 levels everywhere gives mse 25 and about 34.2 dB. 99 stands for an exact match,
  // where the ratio would have no finite value.
  return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

double MeanAbsDifference(const Image& a, const Image& b) {
  double sum = 0;
  int64_t n = 0;
  for (int c = 0; c < 3; ++c) {
    const synthetic::Plane pa = filterimages::ReadPlane(a, c);
    const synthetic::Plane pb = filterimages::ReadPlane(b, c);
    // Compares by index up to the shorter plane, so both images need the same width for an index
    // to mean the same pixel.
    for (size_t i = 0; i < pa.data.size() && i < pb.data.size(); ++i) {
      sum += std::fabs(double(pa.data[i]) - double(pb.data[i]));
      ++n;
    }
  }
  return sum / static_cast<double>(std::max<int64_t>(n, 1));
}

}  // namespace textured
