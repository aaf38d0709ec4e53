#include "noise/measure/WeakTextureNoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/threads/DVThread.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"

namespace {

constexpr int64_t kSide = WeakTextureNoise::kBlockSide;
static_assert(WindowNoiseScale::kSide == kSide && WindowNoiseScale::kBands == WeakTextureNoise::kBands);
constexpr int64_t kArea = kSide * kSide;
constexpr int64_t kSyntheticSide = 256;
// How far, in samples of a band, the band split reaches beyond a sample.
constexpr int64_t kClipReach = 2;

const PyramidGeometry& BlockGeometry() {
  static const PyramidGeometry g = [] {
    PyramidGeometry geometry;
    PyramidGeometry::Compute(geometry, kSide, kSide);
    return geometry;
  }();
  return g;
}

// One of the engine's workers measuring blocks beside the calling thread.
class BlockWorker : public DVThread {
 public:
  explicit BlockWorker(std::function<void()> work) : work(std::move(work)) {}
  ~BlockWorker() override { Wait(); }
  void run() override { work(); }

 private:
  std::function<void()> work;
};

// Runs `work` on the calling thread and on up to jobs - 1 more of the
// engine's workers; each copy takes jobs from a common counter until none
// are left, so a thread the system refuses only leaves its share to the
// others. False when a worker died on an exception (its job half done); an
// exception on the calling thread stops the others (`next` is run to the
// end) and is passed on.
bool RunOnWorkers(int64_t jobs, std::atomic<int64_t>& next, const std::function<void()>& work) {
  const int64_t threads = std::min(ClampProcessorCount(WorkerThreadCount.load()), jobs);
  std::vector<std::unique_ptr<BlockWorker>> workers;
  std::vector<bool> started;
  for (int64_t k = 0; k + 1 < threads; ++k) {
    auto worker = std::make_unique<BlockWorker>(work);
    started.push_back(worker->Start());
    workers.push_back(std::move(worker));
  }
  try {
    work();
  } catch (...) {
    next.store(jobs);
    for (auto& worker : workers) worker->Wait();
    throw;
  }
  bool failed = false;
  for (size_t k = 0; k < workers.size(); ++k) {
    workers[k]->Wait();
    failed = failed || (started[k] && workers[k]->Failed());
  }
  return !failed;
}

}  // namespace

int64_t WeakTextureNoise::WorkFloats() { return 6 * kArea; }

bool WeakTextureNoise::ClippedSamples(const Image& block, int channel, int32_t* table) {
  constexpr int64_t stride = kSide + 1;
  std::fill_n(table, stride * stride, 0);
  if (block.width != kSide || block.height != kSide || !block.HoldsPixels()) return false;
  const int first = channel == 3 ? 0 : channel, last = channel == 3 ? 2 : channel;
  const auto at = [&](int c, int64_t i) -> bool {
    const uint8_t* plane = block.plane[block.singlePlane ? 0 : c];
    if (block.bitDepth == BitDepth8) return plane[i] == 0 || plane[i] == 255;
    if (block.bitDepth == BitDepth16) {
      const uint16_t v = reinterpret_cast<const uint16_t*>(plane)[i];
      return v == 0 || v == 65535;
    }
    // Floating-point pictures hold no codes to clip at; their black is.
    return !(reinterpret_cast<const float*>(plane)[i] > 0.0f);
  };
  bool any = false;
  for (int64_t y = 0; y < kSide; ++y) {
    int32_t row = 0;
    for (int64_t x = 0; x < kSide; ++x) {
      bool clipped = false;
      for (int c = first; c <= last && !clipped; ++c) clipped = at(c, y * kSide + x);
      row += clipped ? 1 : 0;
      any = any || clipped;
      table[(y + 1) * stride + x + 1] = table[y * stride + x + 1] + row;
    }
  }
  return any;
}

void WeakTextureNoise::BlockBandLevels(const float* block, float* out[kBands], int64_t counts[kBands],
                                       float* scratch, float* neighbours, const int32_t* clipped,
                                       int64_t lost[kBands], const WindowNoiseScale* windowScale) {
  const PyramidGeometry& g = BlockGeometry();
  InnerRegions inner;
  ComputeInnerRegions(inner, g, kLocalRadius + 1, 8);
  float* xa = scratch;
  float* xb = scratch + kArea;
  float* band = scratch + 2 * kArea;
  float* blur = scratch + 3 * kArea;
  float* up = scratch + 4 * kArea;
  float* rowsum = scratch + 5 * kArea;
  const float* x = block;
  for (int k = 0; k < kBands; ++k) {
    counts[k] = 0;
    if (lost != nullptr) lost[k] = 0;
    const int64_t w = g.width[k], h = g.height[k];
    if (w < kMinPlaneSide || h < kMinPlaneSide || g.width[k + 1] < 1 || g.height[k + 1] < 1) continue;
    float* next = x == xa ? xb : xa;
    SplitBand(g, k, x, band, next, blur, up);
    x = next;
    // Squares summed along rows over the window, then down the columns at
    // the kept samples: the local RMS of the band around each of them.
    const int64_t r = kLocalRadius;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t i = r; i + r < w; ++i) {
        float sum = 0.0f;
        for (int64_t d = -r; d <= r; ++d) sum += band[y * w + i + d] * band[y * w + i + d];
        rowsum[y * w + i] = sum;
      }
    // The finest band's products with the right neighbour (none past the
    // edge), summed along rows over the window with a sliding sum, in planes
    // SplitBand is done with until the next band.
    const bool correlate = k == 0 && neighbours != nullptr;
    if (correlate) {
      for (int64_t y = 0; y < h; ++y) {
        const float* row = band + y * w;
        float* products = blur + y * w;
        float* sums = up + y * w;
        for (int64_t i = 0; i + 1 < w; ++i) products[i] = row[i] * row[i + 1];
        products[w - 1] = 0.0f;
        float sum = 0.0f;
        for (int64_t i = 0; i < 2 * r; ++i) sum += products[i];
        for (int64_t i = r; i + r < w; ++i) {
          sum += products[i + r];
          sums[i] = sum;
          sum -= products[i - r];
        }
      }
    }
    const LevelRegion& region = inner.level[k];
    const int64_t step = k == 0 ? 2 : 1;
    const float norm = 1.0f / static_cast<float>((2 * r + 1) * (2 * r + 1));
    for (int64_t y = region.rowStart; y < region.rowStart + region.rows; y += step)
      for (int64_t i = region.columnStart; i < region.columnStart + region.columns; i += step) {
        if (y < r || y + r >= h || i < r || i + r >= w) continue;
        if (clipped != nullptr) {
          // The window's reach in the block: its samples and the band
          // split's support around them, at this band's scale.
          const int64_t m = r + kClipReach, s = int64_t(1) << k;
          const int64_t x0 = std::max<int64_t>(0, (i - m) * s), x1 = std::min(kSide, (i + m + 1) * s);
          const int64_t y0 = std::max<int64_t>(0, (y - m) * s), y1 = std::min(kSide, (y + m + 1) * s);
          constexpr int64_t stride = kSide + 1;
          const int32_t inReach =
              clipped[y1 * stride + x1] - clipped[y0 * stride + x1] - clipped[y1 * stride + x0] + clipped[y0 * stride + x0];
          const float share = float(inReach) / float((x1 - x0) * (y1 - y0));
          if (share > kClippedShare) {
            if (lost != nullptr && share <= kLostShare) ++lost[k];
            continue;
          }
        }
        float sum = 0.0f;
        for (int64_t d = -r; d <= r; ++d) sum += rowsum[(y + d) * w + i];
        float level = std::sqrt(sum * norm);
        if (windowScale != nullptr) {
          const int64_t s = int64_t(1) << k;
          level *= windowScale->At(k, (i - r) * s, (y - r) * s, (i + r + 1) * s, (y + r + 1) * s);
        }
        if (!std::isfinite(level)) continue;
        if (correlate) {
          float product = 0.0f;
          for (int64_t d = -r; d <= r; ++d) product += up[(y + d) * w + i];
          neighbours[counts[k]] = sum > 0.0f ? product / sum : 0.0f;
        }
        out[k][counts[k]++] = level;
      }
  }
}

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
    const float widths[NoiseShapes::kCount] = {0.0f, 0.4f, 0.55f, 0.7f, 0.85f, 1.0f, 1.2f, 1.5f, 2.0f};
    std::vector<float> white(static_cast<size_t>(kSyntheticSide * kSyntheticSide));
    FillSyntheticNoisePlane(white.data());
    std::vector<float> plane(white.size()), pass(white.size());
    constexpr int64_t blocks = (kSyntheticSide / kSide) * (kSyntheticSide / kSide);
    const int64_t most = LevelsPerBand(0);
    std::vector<float> levels(static_cast<size_t>(blocks * most)), neighbours(levels.size());
    std::vector<float> block(static_cast<size_t>(kArea)), scratch(static_cast<size_t>(WorkFloats()));
    std::vector<float> coarse(static_cast<size_t>(kArea));  // room for the coarser bands' levels
    GrowingMemoryStack stack;
    for (int n = 0; n < NoiseShapes::kCount; ++n) {
      const float s = widths[n];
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
      int64_t filled = 0;
      for (int64_t by = 0; by + kSide <= kSyntheticSide; by += kSide)
        for (int64_t bx = 0; bx + kSide <= kSyntheticSide; bx += kSide) {
          for (int64_t y = 0; y < kSide; ++y)
            std::copy_n(plane.data() + (by + y) * kSyntheticSide + bx, kSide, block.data() + y * kSide);
          float* out[kBands] = {levels.data() + filled, coarse.data(), coarse.data(), coarse.data()};
          int64_t counts[kBands];
          BlockBandLevels(block.data(), out, counts, scratch.data(), neighbours.data() + filled);
          filled += counts[0];
        }
      t.neighbour[n] = QuietNeighbourCorrelation(levels.data(), neighbours.data(), filled, -1.0f);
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
  for (int64_t i = 0; i < n; ++i)
    if (levels[i] <= quiet) {
      const double e = double(levels[i]) * double(levels[i]);
      num += double(neighbours[i]) * e;
      den += e;
    }
  return den > 0.0 ? static_cast<float>(num / den) : 0.0f;
}

namespace {

// A quantity of Shapes() at the given neighbour correlation, interpolated
// between the two shapes around it and held at the ends.
using ShapeValues = float[WeakTextureNoise::NoiseShapes::kCount][WeakTextureNoise::kBands];

float AtCorrelation(const WeakTextureNoise::NoiseShapes& t, const ShapeValues& value, float neighbour, int k) {
  constexpr int kCount = WeakTextureNoise::NoiseShapes::kCount;
  if (!(neighbour > t.neighbour[0])) return value[0][k];
  for (int n = 1; n < kCount; ++n)
    if (neighbour < t.neighbour[n]) {
      const float a = (neighbour - t.neighbour[n - 1]) / (t.neighbour[n] - t.neighbour[n - 1]);
      return value[n - 1][k] + a * (value[n][k] - value[n - 1][k]);
    }
  return value[kCount - 1][k];
}

}  // namespace

float WeakTextureNoise::BandRatio(float neighbour, int k) {
  const NoiseShapes& t = Shapes();
  return AtCorrelation(t, t.ratio, neighbour, k);
}

float WeakTextureNoise::PeakRatio(float neighbour, int k) {
  const NoiseShapes& t = Shapes();
  return AtCorrelation(t, t.peak, neighbour, k);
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

bool WeakTextureNoise::Measure(const FilterEngine& engine, const Image& image) {
  for (auto& channel : bin)
    for (auto& level : channel)
      for (Estimate& e : level) e = Estimate();
  blocksUsed = 0;
  confidence = coarseConfidence = 1.0f;
  for (float& n : neighbourCorrelation) n = -1.0f;
  blocks.clear();
  chosen = 0;
  const NoiseProfile* profile = engine.profile;
  if (profile == nullptr || profile->hasProfile != 1 || !image.HoldsPixels()) return false;
  const int64_t total = (image.width / kSide) * (image.height / kSide);
  if (total < kMinBlocks) return false;
  const int64_t count = std::min(total, kMaxBlocks);
  // Each record and band gets room for its largest share from every block;
  // the pool is written before it is read, so it is not cleared.
  int64_t size = 0;
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) {
      base[r][k] = size;
      size += count * LevelsPerBand(k);
    }
  if (static_cast<int64_t>(pool.size()) < size) pool.resize(static_cast<size_t>(size));
  // The finest band's neighbour correlations of the RGB channels, beside
  // their levels.
  const int64_t finest = LevelsPerBand(0);
  if (static_cast<int64_t>(neighbourPool.size()) < 3 * count * finest)
    neighbourPool.resize(static_cast<size_t>(3 * count * finest));
  chosen = count;
  if (!MeasureRecords(engine, image, 0, 3)) return false;
  blocksUsed = static_cast<int64_t>(blocks.size());
  if (blocksUsed < kMinBlocks) return false;

  // Per RGB channel, brightness bin and band: the quantile over the bin's
  // blocks, each on its own on the engine's workers (the finest band's,
  // the largest, first).
  constexpr int64_t kJobs = 3 * kBins * kBands;
  std::atomic<int64_t> next{0};
  const auto quantiles = [&] {
    std::vector<float> gather;
    for (int64_t job = next.fetch_add(1); job < kJobs; job = next.fetch_add(1)) {
      const int k = static_cast<int>(job / (3 * kBins));
      const int c = static_cast<int>(job / kBins % 3);
      const int64_t j = job % kBins;
      gather.clear();
      int64_t members = 0, lost = 0;
      const float* values = pool.data() + base[c][k];
      for (const Block& b : blocks) {
        if (BrightnessBin(b.mean[c]) != j || b.count[c][k] == 0) continue;
        ++members;
        lost += b.lost[c][k];
        gather.insert(gather.end(), values + b.start[c][k], values + b.start[c][k] + b.count[c][k]);
      }
      // Windows their noise took over the clipped code widen the quantile.
      const float widening =
          gather.empty() ? 1.0f : static_cast<float>(gather.size() + lost) / static_cast<float>(gather.size());
      if (members >= kMinBlocks)
        bin[c][j][k] = Bound(gather.data(), static_cast<int64_t>(gather.size()), k, widening);
    }
  };
  if (!RunOnWorkers(kJobs, next, quantiles)) return false;
  BoundAcrossBrightness(bin);
  BoundCoarseBands(*profile, count);
  confidence = Confidence(bin);
  coarseConfidence = std::min(confidence, Confidence(bin, 1));
  return true;
}

void WeakTextureNoise::TrustWider(float trustScale) {
  confidence = Confidence(bin, 0, trustScale);
  coarseConfidence = std::min(confidence, Confidence(bin, 1));
}

bool WeakTextureNoise::MeasureWorkingChannels(const FilterEngine& engine, const Image& image) {
  if (blocksUsed < kMinBlocks || engine.profile == nullptr) return false;
  return MeasureRecords(engine, image, 3, kRecords);
}

bool WeakTextureNoise::MeasureRecords(const FilterEngine& engine, const Image& image, int firstRecord,
                                      int lastRecord) {
  const NoiseProfile* profile = engine.profile;
  const int64_t columns = image.width / kSide;
  const int64_t total = columns * (image.height / kSide);
  const int64_t count = chosen;
  const int32_t space = IsValidColourSpace(profile->colourSpace) ? profile->colourSpace : 0;
  const float* gaussian = Gaussian().meanPerQuantile;
  const int64_t finest = LevelsPerBand(0);
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  // Levels are kept over the profile's band means, so that every later
  // comparison is a plain ratio.
  float scale[kRecords][kBands];
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) {
      const float mean = profile->bandStats[r][BandStatistics::Mean(k)];
      scale[r][k] = mean > 0.0f && std::isfinite(mean) && gaussian[k] > 0.0f ? gaussian[k] / mean : -1.0f;
      if (r >= firstRecord && r < lastRecord) measuredMean[r][k] = scale[r][k] > 0.0f ? mean : 0.0f;
    }
  // The first pass chooses from the grid; a later one reads the kept blocks.
  const bool choosing = firstRecord == 0;
  const int64_t jobs = choosing ? count : static_cast<int64_t>(blocks.size());
  // Every block has a fixed share of the pool, so that the blocks can be
  // measured on the engine's workers in any order and still be kept, and
  // read, in grid order: the result does not depend on the thread count.
  std::vector<Block> measured(static_cast<size_t>(choosing ? count : 0));
  std::vector<uint8_t> kept(static_cast<size_t>(jobs), 0);
  std::atomic<int64_t> next{0};
  const auto measureBlocks = [&] {
    std::vector<float> planes(static_cast<size_t>(6 * kArea));
    WindowNoiseScale windowScale;
    windowScale.SetCurves(profile->equalizer, weights);
    std::vector<float> scratch(static_cast<size_t>(WorkFloats()));
    // Per RGB channel and for any of them (the working channels mix all
    // three): where the block's samples are clipped.
    constexpr int64_t kClipTable = (kSide + 1) * (kSide + 1);
    std::vector<int32_t> clipTables(static_cast<size_t>(4 * kClipTable));
    bool hasClipped[4];
    float* p[6];
    for (int r = 0; r < 6; ++r) p[r] = planes.data() + r * kArea;
    Image cut;
    for (int64_t job = next.fetch_add(1); job < jobs; job = next.fetch_add(1)) {
      Block& block = choosing ? measured[static_cast<size_t>(job)] : blocks[static_cast<size_t>(job)];
      const int64_t i = choosing ? job : block.grid;
      // Evenly over the grid in row-major order.
      const int64_t index = i * total / count;
      const int64_t bx = (index % columns) * kSide, by = (index / columns) * kSide;
      if (!image.CopyRect(bx, by, kSide, kSide, cut, image.bitDepth)) continue;
      if (choosing) {
        bool clipped[3];
        cut.DominantLevelFlags(clipped[0], clipped[1], clipped[2]);
        if (clipped[0] || clipped[1] || clipped[2]) continue;
      }
      // Only the tables this pass reads: one per RGB record, one for the
      // working channels together.
      for (int c = 0; c < 4; ++c) {
        const bool read = c < 3 ? c >= firstRecord && c < lastRecord : lastRecord > 3;
        hasClipped[c] = read && ClippedSamples(cut, c, clipTables.data() + c * kClipTable);
      }
      cut.CopyToFloat(p[0], p[1], p[2]);
      if (choosing) {
        block.grid = i;
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
          double sum = 0.0;
          for (int64_t j = 0; j < kArea; ++j) sum += p[c][j];
          block.mean[c] = static_cast<float>(sum / double(kArea));
          finite = finite && std::isfinite(block.mean[c]);
        }
        if (!finite) continue;
      }
      windowScale.SetBlock(p[0], p[1], p[2], block.mean);
      if (lastRecord > 3) ColourSpaceTable.forward[space](p[0], p[1], p[2], p[3], p[4], p[5], kArea);
      for (int r = firstRecord; r < lastRecord; ++r) {
        windowScale.SetRecord(r);
        float* out[kBands];
        for (int k = 0; k < kBands; ++k) {
          block.start[r][k] = i * LevelsPerBand(k);
          out[k] = pool.data() + base[r][k] + block.start[r][k];
        }
        int64_t counts[kBands];
        float* neighbours = r < 3 ? neighbourPool.data() + (r * count + i) * finest : nullptr;
        const int table = r < 3 ? r : 3;
        BlockBandLevels(p[r], out, counts, scratch.data(), neighbours,
                        hasClipped[table] ? clipTables.data() + table * kClipTable : nullptr,
                        r < 3 ? block.lost[r] : nullptr, &windowScale);
        for (int k = 0; k < kBands; ++k) {
          block.count[r][k] = scale[r][k] > 0.0f ? counts[k] : 0;
          for (int64_t j = 0; j < block.count[r][k]; ++j) out[k][j] *= scale[r][k];
        }
      }
      kept[static_cast<size_t>(job)] = 1;
    }
  };
  // A worker that died on an exception left its block half measured.
  if (!RunOnWorkers(jobs, next, measureBlocks)) return false;
  if (choosing) {
    blocks.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      if (kept[static_cast<size_t>(i)]) blocks.push_back(measured[static_cast<size_t>(i)]);
    return true;
  }
  // A kept block the second pass could not cut again (memory) says nothing
  // of the working channels.
  for (size_t b = 0; b < blocks.size(); ++b)
    if (!kept[b])
      for (int r = firstRecord; r < lastRecord; ++r)
        for (int k = 0; k < kBands; ++k) blocks[b].count[r][k] = 0;
  return true;
}

void WeakTextureNoise::BoundCoarseBands(const NoiseProfile& profile, int64_t count) {
  const int64_t finest = LevelsPerBand(0);
  for (int c = 0; c < 3; ++c) {
    neighbourCorrelation[c] = -1.0f;
    // Pooled over the quiet windows of every measured bin: those at or
    // below the bin's quiet level.
    double num = 0.0, den = 0.0;
    const float* values = pool.data() + base[c][0];
    for (const Block& b : blocks) {
      const Estimate& e = bin[c][BrightnessBin(b.mean[c])][0];
      if (!(e.quiet >= 0.0f)) continue;
      const float* neighbours = neighbourPool.data() + c * count * finest + b.start[c][0];
      for (int64_t t = 0; t < b.count[c][0]; ++t) {
        const float v = values[b.start[c][0] + t];
        if (v > e.quiet) continue;
        num += double(neighbours[t]) * double(v) * double(v);
        den += double(v) * double(v);
      }
    }
    if (!(den > 0.0)) continue;
    neighbourCorrelation[c] = static_cast<float>(num / den);
    const float mean0 = profile.bandStats[c][BandStatistics::Mean(0)];
    for (auto& level : bin[c]) {
      if (!(level[0].bound >= 0.0f)) continue;
      for (int k = 1; k < kBands; ++k) {
        const float mean = profile.bandStats[c][BandStatistics::Mean(k)];
        const float ratio = BandRatio(neighbourCorrelation[c], k);
        if (!(mean > 0.0f) || !(ratio > 0.0f)) continue;
        const float held = level[0].bound * mean0 * ratio * kShapeTolerance / mean;
        // A coarse band with too few windows of its own in the bin is held
        // by the finest band alone.
        level[k].bound = level[k].bound >= 0.0f ? std::min(level[k].bound, held) : held;
      }
    }
  }
}

void WeakTextureNoise::RecordRatios(const FilterEngine& engine, Estimate ratio[kRecords][kBands],
                                    int firstRecord) const {
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) ratio[r][k] = Estimate();
  const NoiseProfile* profile = engine.profile;
  if (profile == nullptr || blocks.empty()) return;
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  // Each record and band on its own, on the engine's workers.
  const int first = std::max(firstRecord, 0);
  const int64_t jobs = static_cast<int64_t>(kRecords - first) * kBands;
  std::atomic<int64_t> next{0};
  const auto quantiles = [&] {
    std::vector<float> gather;
    for (int64_t job = next.fetch_add(1); job < jobs; job = next.fetch_add(1)) {
      const int r = first + static_cast<int>(job / kBands);
      const int k = static_cast<int>(job % kBands);
      gather.clear();
      const float* values = pool.data() + base[r][k];
      // The pool holds levels over the band mean they were measured against;
      // the profile may have been corrected since.
      const float mean = profile->bandStats[r][BandStatistics::Mean(k)];
      if (!(measuredMean[r][k] > 0.0f) || !(mean > 0.0f) || !std::isfinite(mean)) continue;
      const float rescale = measuredMean[r][k] / mean;
      for (const Block& b : blocks) {
        // What the equalizer expects at the block's brightness; the working
        // channels mix the RGB curves as the filter's noise maps do.
        const float relative =
            WindowNoiseScale::ExpectedLevel(profile->equalizer, r, k, b.mean, weights[k][r < 3 ? 0 : r - 3]);
        // A block the profile expects no noise in says nothing about it.
        if (!(relative > 0.0f) || !std::isfinite(relative)) continue;
        const float inverse = rescale / relative;
        for (int64_t j = 0; j < b.count[r][k]; ++j) gather.push_back(values[b.start[r][k] + j] * inverse);
      }
      ratio[r][k] = Bound(gather.data(), static_cast<int64_t>(gather.size()), k);
    }
  };
  // A worker that died leaves its ratios unmeasured (-1), which lowers
  // nothing.
  RunOnWorkers(jobs, next, quantiles);
}
