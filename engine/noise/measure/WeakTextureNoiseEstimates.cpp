// What noise alone shows in the quiet spots' measure (white noise, and
// noise of every neighbour correlation), and the estimates, bounds and
// confidences read against it.

#include "noise/measure/WeakTextureNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ReferenceDispersion.h"

namespace {

constexpr int64_t kSide = WeakTextureNoise::kBlockSide;
constexpr int64_t kArea = kSide * kSide;
constexpr int64_t kSyntheticSide = 256;

}  // namespace

namespace {

// The kQuantile and kSpreadQuantile quantiles of n values (reordered): the
// higher one first, so that the lower one is sought in its small part only.
void LowAndSpread(float* v, int64_t n, float& low, float& spread) {
  float* m = v + static_cast<int64_t>(static_cast<float>(n) * WeakTextureNoise::kSpreadQuantile);
  std::nth_element(v, m, v + n);
  spread = *m;
  float* q = v + static_cast<int64_t>(static_cast<float>(n) * WeakTextureNoise::kQuantile);
  std::nth_element(v, q, m + 1);
  low = *q;
}

}  // namespace

const WeakTextureNoise::GaussianShape& WeakTextureNoise::Gaussian() {
  static const GaussianShape shape = [] {
    GaussianShape g;
    for (int k = 0; k < kBands; ++k) g.meanPerQuantile[k] = g.width[k] = -1.0f;
    std::vector<float> plane(static_cast<size_t>(kSyntheticSide * kSyntheticSide));
    FillSyntheticNoisePlane(plane.data());
    GrowingMemoryStack stack;
    BandStatistics whole;
    MeasureBandStatistics(plane.data(), kSyntheticSide, kSyntheticSide, whole, kBands, 0, &stack);
    // The local levels of every block of the plane.
    constexpr int64_t blocks = (kSyntheticSide / kSide) * (kSyntheticSide / kSide);
    constexpr int64_t most = kArea / 4;  // at least LevelsPerBand(k) for every k
    std::vector<float> pool(static_cast<size_t>(kBands * blocks * most));
    int64_t filled[kBands] = {};
    std::vector<float> block(static_cast<size_t>(kArea));
    std::vector<float> scratch(static_cast<size_t>(WorkFloats()));
    for (int64_t by = 0; by + kSide <= kSyntheticSide; by += kSide)
      for (int64_t bx = 0; bx + kSide <= kSyntheticSide; bx += kSide) {
        for (int64_t y = 0; y < kSide; ++y)
          std::copy_n(plane.data() + (by + y) * kSyntheticSide + bx, kSide, block.data() + y * kSide);
        float* out[kBands];
        for (int k = 0; k < kBands; ++k) out[k] = pool.data() + k * blocks * most + filled[k];
        int64_t counts[kBands];
        BlockBandLevels(block.data(), out, counts, scratch.data());
        for (int k = 0; k < kBands; ++k) filled[k] += counts[k];
      }
    for (int k = 0; k < kBands; ++k) {
      const float mean = whole[BandStatistics::Mean(k)];
      if (filled[k] == 0 || !(mean > 0.0f)) continue;
      float low, spread;
      LowAndSpread(pool.data() + k * blocks * most, filled[k], low, spread);
      if (!(low > 0.0f)) continue;
      g.meanPerQuantile[k] = mean / low;
      g.width[k] = spread / low;
    }
    return g;
  }();
  return shape;
}

const WeakTextureNoise::NoiseShapes& WeakTextureNoise::Shapes() {
  static const NoiseShapes shapes = [] {
    NoiseShapes t;
    // White noise, and blurred by Gaussians ever wider: the neighbour
    // correlations of camera noise, from none to strong demosaicing and
    // noise reduction, in between.
    std::vector<float> white(static_cast<size_t>(kSyntheticSide * kSyntheticSide));
    FillSyntheticNoisePlane(white.data());
    std::vector<float> plane(white.size()), pass(white.size());
    GrowingMemoryStack stack;
    for (int n = 0; n < NoiseShapes::kCount; ++n) {
      const float s = NoiseShapes::kShapeBlur[n];
      plane = white;
      if (s > 0.0f) {
        // Separable Gaussian, edges mirrored.
        const int64_t radius = static_cast<int64_t>(std::ceil(3.0f * s));
        std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
        float total = 0.0f;
        for (int64_t d = -radius; d <= radius; ++d)
          total += kernel[static_cast<size_t>(d + radius)] = std::exp(-0.5f * float(d * d) / (s * s));
        for (float& v : kernel) v /= total;
        const auto mirror = [](int64_t v) {
          return v < 0 ? -v : (v >= kSyntheticSide ? 2 * kSyntheticSide - 2 - v : v);
        };
        for (int64_t y = 0; y < kSyntheticSide; ++y)
          for (int64_t x = 0; x < kSyntheticSide; ++x) {
            float sum = 0.0f;
            for (int64_t d = -radius; d <= radius; ++d)
              sum += kernel[static_cast<size_t>(d + radius)] * white[static_cast<size_t>(y * kSyntheticSide + mirror(x + d))];
            pass[static_cast<size_t>(y * kSyntheticSide + x)] = sum;
          }
        for (int64_t y = 0; y < kSyntheticSide; ++y)
          for (int64_t x = 0; x < kSyntheticSide; ++x) {
            float sum = 0.0f;
            for (int64_t d = -radius; d <= radius; ++d)
              sum += kernel[static_cast<size_t>(d + radius)] * pass[static_cast<size_t>(mirror(y + d) * kSyntheticSide + x)];
            plane[static_cast<size_t>(y * kSyntheticSide + x)] = sum;
          }
      }
      BandStatistics whole;
      MeasureBandStatistics(plane.data(), kSyntheticSide, kSyntheticSide, whole, kBands, 0, &stack);
      const float mean0 = whole[BandStatistics::Mean(0)];
      for (int k = 0; k < kBands; ++k) {
        t.ratio[n][k] = mean0 > 0.0f ? whole[BandStatistics::Mean(k)] / mean0 : -1.0f;
        const float mean = whole[BandStatistics::Mean(k)];
        t.peak[n][k] = mean > 0.0f ? whole[BandStatistics::Threshold(k)] / mean : -1.0f;
      }
    }
    return t;
  }();
  return shapes;
}

float WeakTextureNoise::QuietNeighbourCorrelation(const float* levels, const float* neighbours, int64_t n,
                                                  float quiet) {
  if (n <= 0) return 0.0f;
  if (quiet < 0.0f) {
    std::vector<float> sorted(levels, levels + n);
    float* q = sorted.data() + static_cast<int64_t>(static_cast<float>(n) * kQuantile);
    std::nth_element(sorted.data(), q, sorted.data() + n);
    quiet = *q;
  }
  double num = 0.0, den = 0.0;
  AddQuietCorrelation(levels, neighbours, n, quiet, num, den);
  return den > 0.0 ? static_cast<float>(num / den) : 0.0f;
}

void WeakTextureNoise::AddQuietCorrelation(const float* levels, const float* neighbours, int64_t n, float quiet,
                                           double& num, double& den) {
  for (int64_t i = 0; i < n; ++i)
    if (levels[i] <= quiet) {
      const double v = levels[i];
      num += double(neighbours[i]) * v * v;
      den += v * v;
    }
}

namespace {

// A quantity of Shapes() at the given neighbour correlation, interpolated
// between the two shapes around it and held at the ends.
using ShapeValues = float[WeakTextureNoise::NoiseShapes::kCount][WeakTextureNoise::kBands];

float AtCorrelation(const ShapeValues& value, float neighbour, int k) {
  constexpr int kCount = WeakTextureNoise::NoiseShapes::kCount;
  constexpr const float* at = WeakTextureNoise::NoiseShapes::kQuietNeighbour;
  if (!(neighbour > at[0])) return value[0][k];
  for (int n = 1; n < kCount; ++n)
    if (neighbour < at[n]) {
      const float a = (neighbour - at[n - 1]) / (at[n] - at[n - 1]);
      return value[n - 1][k] + a * (value[n][k] - value[n - 1][k]);
    }
  return value[kCount - 1][k];
}

}  // namespace

float WeakTextureNoise::BandRatio(float neighbour, int k) {
  return AtCorrelation(Shapes().ratio, neighbour, k);
}

float WeakTextureNoise::PeakRatio(float neighbour, int k) {
  return AtCorrelation(Shapes().peak, neighbour, k);
}

float WeakTextureNoise::WidestPeakRatio(int k) const {
  float widest = -1.0f;
  for (float n : neighbourCorrelation)  // -1 where not measured
    if (n > -1.0f && n <= 1.0f) widest = std::max(widest, PeakRatio(n, k));
  return widest;
}

WeakTextureNoise::Estimate WeakTextureNoise::Bound(float* values, int64_t n, int band, float widening) {
  Estimate e;
  // A low quantile needs enough levels below it to be more than the chance
  // of a few samples.
  if (n < kMinLevels) return e;
  float low, spread;
  LowAndSpread(values, n, low, spread);
  float quiet = low;
  if (widening > 1.0f) {
    // LowAndSpread left the levels above the low quantile and below the
    // spread one between their two places: the widened one is among them.
    const int64_t q = static_cast<int64_t>(static_cast<float>(n) * kQuantile);
    const int64_t m = static_cast<int64_t>(static_cast<float>(n) * kSpreadQuantile);
    const int64_t wide = std::min(m, static_cast<int64_t>(static_cast<float>(n) * kQuantile *
                                                          std::min(widening, kMaxWidening)));
    if (wide > q) {
      std::nth_element(values + q + 1, values + wide, values + m);
      quiet = values[wide];
    }
  }
  e.quiet = e.bound = quiet;
  const float width = Gaussian().width[band];
  if (!(low > 0.0f) || !(width > 0.0f)) return e;
  e.width = spread / low / width;
  // Wider than noise alone spreads: texture fills the quiet end too, the
  // more the wider, and the noise may lie anywhere below. The bound errs
  // low: the square of how much wider below the low quantile.
  const float doubt = spread / low / (width * kWidthTolerance);
  if (doubt > 1.0f) e.bound = quiet / (doubt * doubt);
  return e;
}

float WeakTextureNoise::Confidence(const Estimate (&estimates)[3][kBins][kBands], int band, float trustScale) {
  if (band < 0 || band >= kBands) return 1.0f;
  float least = -1.0f;
  for (const auto& channel : estimates)
    for (const auto& level : channel) {
      const float w = level[band].width;
      if (w > 0.0f && std::isfinite(w) && (least < 0.0f || w < least)) least = w;
    }
  return WidthConfidence(least, band, trustScale);
}

float WeakTextureNoise::WidthConfidence(float width, int band, float trustScale) {
  const float trusted = (band == 0 ? kTrustedWidth : kCoarseTrustedWidth) * trustScale;
  if (!(width > trusted) || !std::isfinite(width)) return 1.0f;
  return std::pow(trusted / width, kConfidencePower);
}

float WeakTextureNoise::BrightnessReach(int64_t from, int64_t to) {
  // Bin j stands for the levels around 32 j; the darkest for those below 16.
  return WindowNoiseScale::LevelReach(32.0f * static_cast<float>(from), 32.0f * static_cast<float>(to));
}

void WeakTextureNoise::BoundAcrossBrightness(Estimate (&estimates)[3][kBins][kBands]) {
  for (auto& channel : estimates)
    for (int k = 0; k < kBands; ++k) {
      // The witnesses: every bin's quiet level as measured, before any bin
      // was lowered by its neighbours or its own doubt. The darkest and the
      // brightest bin are none: noise clipped at black or white reads low
      // there, and says nothing of the unclipped levels beside them.
      float quiet[kBins];
      for (int j = 0; j < kBins; ++j)
        quiet[j] = j == 0 || j == kBins - 1 ? -1.0f : channel[j][k].quiet;
      for (int64_t j = 0; j < kBins; ++j) {
        Estimate& e = channel[j][k];
        if (!(e.bound >= 0.0f)) continue;
        for (int64_t i = 1; i + 1 < kBins; ++i)
          if (i != j && quiet[i] >= 0.0f) e.bound = std::min(e.bound, quiet[i] * BrightnessReach(i, j));
      }
    }
}
