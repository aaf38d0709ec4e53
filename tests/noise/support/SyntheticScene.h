#pragma once
// Synthetic test planes for the noise stages: a scene of flat patches, a
// ramp and a step edge, and seeded noise that is either Gaussian with a
// fixed sigma or grows with brightness. Deterministic for a given seed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synthetic {

struct Plane {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<float> data;

  Plane() = default;
  Plane(int64_t w, int64_t h, float value = 0.0f) : width(w), height(h), data(static_cast<size_t>(w * h), value) {}
  float& at(int64_t x, int64_t y) { return data[static_cast<size_t>(y * width + x)]; }
  float at(int64_t x, int64_t y) const { return data[static_cast<size_t>(y * width + x)]; }
  float* ptr() { return data.data(); }
  const float* ptr() const { return data.data(); }
};

struct Rect {
  int64_t x, y, w, h;
};

// Layout of the scene, so that a test can judge each part separately.
//   top half:     a ramp along x from rampStart to rampEnd
//   bottom half:  flat `low` left of the edge column, flat `high` from it on
struct Scene {
  Plane clean;
  Rect ramp;      // interior of the ramp (away from the half boundary)
  Rect flatLow;   // interior of the low patch (away from the edge)
  Rect flatHigh;  // interior of the high patch
  int64_t edgeColumn = 0;
  int64_t edgeTop = 0, edgeBottom = 0;  // rows of the edge used for judging
  float rampStart = 0, rampEnd = 0;
  float low = 0, high = 0;
};

Scene MakeScene(int64_t width, int64_t height, float low = 80.0f, float high = 170.0f, float rampStart = 50.0f,
                float rampEnd = 200.0f);

// Zero-mean Gaussian noise of the given sigma.
Plane GaussianNoise(int64_t width, int64_t height, float sigma, uint32_t seed);

// Adds Gaussian noise of the given sigma.
void AddGaussianNoise(Plane& plane, float sigma, uint32_t seed);

// Adds Gaussian noise whose sigma grows with brightness: sqrt(a + b x value),
// as photon noise does.
void AddBrightnessNoise(Plane& plane, float a, float b, uint32_t seed);

// Mean and standard deviation of plane - reference over a rectangle
// (reference may be null: statistics of the plane itself).
struct Moments {
  double mean = 0;
  double stddev = 0;
};
Moments RectMoments(const Plane& plane, const Plane* reference, const Rect& rect);

// Mean of a column segment.
double ColumnMean(const Plane& plane, int64_t x, int64_t y0, int64_t y1);

// Box blur of radius r with clamped edges (a reference smoother for tests).
Plane BoxBlur(const Plane& plane, int64_t r);

// Separable Gaussian blur of deviation `sigma` (a copy for 0), over three
// deviations each side, edges mirrored.
Plane GaussianBlur(const Plane& plane, float sigma);

}  // namespace synthetic
