#include "noise/measure/CompressionBlocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/image/Image.h"

namespace {

constexpr int64_t kPeriod = CompressionBlocks::kPeriod;
// Every fourth row gives the horizontal steps and every fourth column the
// vertical ones: a 12-megapixel photograph still holds millions of each.
constexpr int64_t kStride = 4;

// The steps of one colour difference in one direction, summed by position
// within the period.
struct Steps {
  double sum[kPeriod] = {};
  int64_t count[kPeriod] = {};

  // The steps from a[i] to b[i], i = 0, stride, 2 stride ... below n, at
  // positions first, first + stride, ...
  void Add(const float* a, const float* b, int64_t n, int64_t stride, int64_t first) {
    float row[kPeriod] = {};
    int64_t rowCount[kPeriod] = {};
    int64_t position = first % kPeriod;
    for (int64_t i = 0; i < n; i += stride) {
      row[position] += std::fabs(a[i] - b[i]);
      ++rowCount[position];
      position = (position + stride) % kPeriod;
    }
    for (int64_t p = 0; p < kPeriod; ++p) {
      sum[p] += row[p];
      count[p] += rowCount[p];
    }
  }
  // The steps from a[i] to b[i], i = 0, stride, ... below n, all at one
  // position.
  void AddAt(int64_t position, const float* a, const float* b, int64_t n, int64_t stride) {
    float total = 0.0f;
    int64_t steps = 0;
    for (int64_t i = 0; i < n; i += stride, ++steps) total += std::fabs(a[i] - b[i]);
    sum[position % kPeriod] += total;
    count[position % kPeriod] += steps;
  }
  // The mean step at each position; false where a position has none or a
  // sample was not finite.
  bool Means(double (&mean)[kPeriod]) const {
    for (int64_t p = 0; p < kPeriod; ++p) {
      if (count[p] == 0 || !std::isfinite(sum[p])) return false;
      mean[p] = sum[p] / static_cast<double>(count[p]);
    }
    return true;
  }
};

// How the steps of one colour difference in one direction alternate: the
// mean step at the stronger parity of positions over that at the weaker,
// and which parity is stronger.
float Alternation(const double (&mean)[kPeriod], int64_t& strong) {
  double parity[2] = {0.0, 0.0};
  for (int64_t p = 0; p < kPeriod; ++p) parity[p % 2] += mean[p];
  strong = parity[1] > parity[0] ? 1 : 0;
  return parity[1 - strong] > 0.0 ? static_cast<float>(parity[strong] / parity[1 - strong]) : 0.0f;
}

// The strongest position's mean step over the median of the others of its
// parity (the alternation of upsampled colour is no edge), and that
// position.
float EdgeRatio(const double (&mean)[kPeriod], int64_t& edge) {
  edge = std::max_element(mean, mean + kPeriod) - mean;
  double others[kPeriod / 2 - 1];
  int64_t n = 0;
  for (int64_t p = edge % 2; p < kPeriod; p += 2)
    if (p != edge) others[n++] = mean[p];
  double* middle = others + n / 2;
  std::nth_element(others, middle, others + n);
  return *middle > 0.0 ? static_cast<float>(mean[edge] / *middle) : 0.0f;
}

float Unit(uint8_t v) { return v; }
float Unit(uint16_t v) { return static_cast<float>(v) * WordToUnitScale; }
float Unit(float v) { return v; }

// Red and blue over the luminance the codec separates the colour from, at
// columns x0, x0 + step, ... of row y.
template <class T>
void ColourDifferences(const Image& image, int64_t y, int64_t x0, int64_t step, float* red, float* blue) {
  const int64_t at = y * image.width;
  const T* r = reinterpret_cast<const T*>(image.plane[0]) + at;
  const T* g = reinterpret_cast<const T*>(image.plane[1]) + at;
  const T* b = reinterpret_cast<const T*>(image.plane[2]) + at;
  for (int64_t x = x0; x < image.width; x += step) {
    const float vr = Unit(r[x]), vg = Unit(g[x]), vb = Unit(b[x]);
    const float luminance = 0.299f * vr + 0.587f * vg + 0.114f * vb;
    red[x] = vr - luminance;
    blue[x] = vb - luminance;
  }
}

// [red, blue difference][horizontal, vertical]
template <class T>
void CollectSteps(const Image& image, Steps (&steps)[2][2]) {
  const int64_t w = image.width;
  std::vector<float> row[2], above[2];
  for (int d = 0; d < 2; ++d) {
    row[d].resize(static_cast<size_t>(w));
    above[d].resize(static_cast<size_t>(w));
  }
  for (int64_t y = 0; y < image.height; ++y) {
    const bool across = y % kStride == 0;
    ColourDifferences<T>(image, y, 0, across ? 1 : kStride, row[0].data(), row[1].data());
    for (int d = 0; d < 2; ++d) {
      if (across) steps[d][0].Add(row[d].data() + 1, row[d].data(), w - 1, 1, 0);
      if (y > 0) steps[d][1].AddAt(y - 1, row[d].data(), above[d].data(), w, kStride);
      std::swap(row[d], above[d]);
    }
  }
}

}  // namespace

CompressionBlocks::Evidence CompressionBlocks::Read(const Image& image) {
  Evidence evidence;
  if (!image.HoldsPixels() || image.singlePlane) return evidence;
  if (image.width < kMinSide || image.height < kMinSide) return evidence;
  Steps steps[2][2];
  switch (image.bitDepth) {
    case BitDepth8:
      CollectSteps<uint8_t>(image, steps);
      break;
    case BitDepth16:
      CollectSteps<uint16_t>(image, steps);
      break;
    case BitDepthFloat:
      CollectSteps<float>(image, steps);
      break;
    default:
      return evidence;
  }
  float alternation = -1.0f, edge = -1.0f;
  for (int direction = 0; direction < 2; ++direction) {
    int64_t strong[2], edges[2];
    float a[2], e[2];
    for (int d = 0; d < 2; ++d) {
      double mean[kPeriod];
      if (!steps[d][direction].Means(mean)) return Evidence();
      a[d] = Alternation(mean, strong[d]);
      e[d] = EdgeRatio(mean, edges[d]);
    }
    // Both colour differences went through the same codec: their
    // upsampling and their blocks lie at the same places. An 8-sample grid
    // (colour kept at full resolution) shows twice in the period.
    const float bothAlternate = strong[0] == strong[1] ? std::min(a[0], a[1]) : 1.0f;
    const float bothEdge = edges[0] % (kPeriod / 2) == edges[1] % (kPeriod / 2) ? std::min(e[0], e[1]) : 1.0f;
    alternation = alternation < 0.0f ? bothAlternate : std::min(alternation, bothAlternate);
    edge = edge < 0.0f ? bothEdge : std::min(edge, bothEdge);
  }
  evidence.alternation = alternation;
  evidence.edge = edge;
  return evidence;
}

bool CompressionBlocks::Detect(const Image& image) {
  const Evidence e = Read(image);
  return e.alternation >= kMinAlternation && e.edge >= kMinEdgeStep;
}
