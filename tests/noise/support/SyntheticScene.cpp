/*
 * Makes numeric test material for the noise stages: a scene with known levels, seeded noise, two
 * blurs and the statistics to judge a result. The rectangles that MakeScene returns stay clear of
 * the ramp's and patches' borders, so RectMoments can measure each part against the clean plane.
 * Each noise call starts its own generator from the seed, so two calls with one seed draw the same
 * pattern.
 */
#include "noise/support/SyntheticScene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace synthetic {

Scene MakeScene(int64_t width, int64_t height, float low, float high, float rampStart, float rampEnd) {
  Scene s;
  s.clean = Plane(width, height);
  s.low = low;
  s.high = high;
  s.rampStart = rampStart;
  s.rampEnd = rampEnd;
  s.edgeColumn = width / 2;
  const int64_t half = height / 2;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      float v;
      if (y < half) {
        // Dividing by width - 1 lands the last column on rampEnd; the lower limit of 1 keeps a
        // one-column scene from dividing by zero.
        v = rampStart + (rampEnd - rampStart) * static_cast<float>(x) / static_cast<float>(std::max<int64_t>(width - 1, 1));
      } else {
        v = x < s.edgeColumn ? low : high;
      }
      s.clean.at(x, y) = v;
    }
  }
  // For 200 x 100 the margin is 10, giving ramp {10, 10, 180, 30}, flatLow {10, 60, 80, 30} and
  // edge rows 60 to 90. Small scenes can leave an empty rectangle: at height 16 the margin is 4
  // and the ramp has 8 - 8 = 0 rows.
  const int64_t m = std::max<int64_t>(4, std::min(width, height) / 10);
  s.ramp = {m, m, width - 2 * m, half - 2 * m};
  s.flatLow = {m, half + m, s.edgeColumn - 2 * m, height - half - 2 * m};
  s.flatHigh = {s.edgeColumn + m, half + m, width - s.edgeColumn - 2 * m, height - half - 2 * m};
  s.edgeTop = half + m;
  s.edgeBottom = height - m;
  return s;
}

Plane GaussianNoise(int64_t width, int64_t height, float sigma, uint32_t seed) {
  Plane p(width, height);
  AddGaussianNoise(p, sigma, seed);
  return p;
}

void AddGaussianNoise(Plane& plane, float sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (float& v : plane.data) v += sigma * normal(rng);
}

void AddBrightnessNoise(Plane& plane, float a, float b, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  // The deviation comes from the value before its noise is added: a = 4, b = 0.1 and value 50 give
  // sqrt(9) = 3.
  for (float& v : plane.data) v += std::sqrt(std::max(0.0f, a + b * v)) * normal(rng);
}

Moments RectMoments(const Plane& plane, const Plane* reference, const Rect& r) {
  double sum = 0, sum2 = 0;
  int64_t n = 0;
  for (int64_t y = r.y; y < r.y + r.h; ++y) {
    for (int64_t x = r.x; x < r.x + r.w; ++x) {
      double d = plane.at(x, y) - (reference ? reference->at(x, y) : 0.0f);
      sum += d;
      sum2 += d * d;
      ++n;
    }
  }
  Moments m;
  if (n == 0) return m;
  m.mean = sum / n;
  // Rounding can take the difference slightly below zero on a flat area, and its square root would
  // be NaN.
  m.stddev = std::sqrt(std::max(0.0, sum2 / n - m.mean * m.mean));
  return m;
}

double ColumnMean(const Plane& plane, int64_t x, int64_t y0, int64_t y1) {
  double sum = 0;
  for (int64_t y = y0; y < y1; ++y) sum += plane.at(x, y);
  return y1 > y0 ? sum / static_cast<double>(y1 - y0) : 0.0;
}

Plane BoxBlur(const Plane& plane, int64_t r) {
  Plane out(plane.width, plane.height);
  for (int64_t y = 0; y < plane.height; ++y) {
    for (int64_t x = 0; x < plane.width; ++x) {
      double sum = 0;
      for (int64_t dy = -r; dy <= r; ++dy) {
        for (int64_t dx = -r; dx <= r; ++dx) {
          // Edge samples are repeated, so the divisor stays (2r + 1)^2 everywhere; with r = 1 a
          // corner sample counts four times in its own average.
          int64_t xx = std::clamp<int64_t>(x + dx, 0, plane.width - 1);
          int64_t yy = std::clamp<int64_t>(y + dy, 0, plane.height - 1);
          sum += plane.at(xx, yy);
        }
      }
      out.at(x, y) = static_cast<float>(sum / static_cast<double>((2 * r + 1) * (2 * r + 1)));
    }
  }
  return out;
}

Plane GaussianBlur(const Plane& plane, float sigma) {
  if (!(sigma > 0.0f)) return plane;
  const int64_t radius = static_cast<int64_t>(std::ceil(3.0f * sigma));
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  for (int64_t d = -radius; d <= radius; ++d)
    total += kernel[static_cast<size_t>(d + radius)] = std::exp(-0.5 * double(d * d) / (double(sigma) * sigma));
  for (double& v : kernel) v /= total;
  // Reflects about the edge sample without repeating it: -1 reads 1, and n reads n - 2. It folds
  // only once, so the radius must be smaller than both width and height; sigma 1.5 gives radius 5.
  const auto mirror = [](int64_t v, int64_t n) { return v < 0 ? -v : (v >= n ? 2 * n - 2 - v : v); };
  Plane pass(plane.width, plane.height), out(plane.width, plane.height);
  for (int64_t y = 0; y < plane.height; ++y)
    for (int64_t x = 0; x < plane.width; ++x) {
      double sum = 0;
      for (int64_t d = -radius; d <= radius; ++d)
        sum += kernel[static_cast<size_t>(d + radius)] * plane.at(mirror(x + d, plane.width), y);
      pass.at(x, y) = static_cast<float>(sum);
    }
  for (int64_t y = 0; y < plane.height; ++y)
    for (int64_t x = 0; x < plane.width; ++x) {
      double sum = 0;
      for (int64_t d = -radius; d <= radius; ++d)
        sum += kernel[static_cast<size_t>(d + radius)] * pass.at(x, mirror(y + d, plane.height));
      out.at(x, y) = static_cast<float>(sum);
    }
  return out;
}

}  // namespace synthetic
