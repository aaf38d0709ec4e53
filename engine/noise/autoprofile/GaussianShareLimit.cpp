#include "noise/autoprofile/GaussianShareLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/NeighbourDifference.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/measure/WindowNoiseScale.h"
#include "noise/stages/NoiseMaps.h"

namespace {

constexpr int kBands = GaussianShareLimit::kBands;
constexpr int64_t kSyntheticSide = 256;
constexpr int64_t kMinSide = 16;
constexpr float kFraction = 0.5f;
constexpr float kMinFactor = EqualizerNoiseLimit::kMinFactor;

// What Gaussian white noise shows, on the synthetic noise plane cut to the
// area's side and jittered as 8-bit samples are: the quantile over the RMS
// of the neighbour differences, the finest band's threshold over that RMS,
// and each band's threshold over the finest band's.
struct NoiseShape {
  float quantileRatio = -1.0f;
  float band0PerRms = -1.0f;
  float bandRatio[kBands] = {};
};

NoiseShape WhiteNoiseShape(int64_t side, float fraction, std::vector<float>& scratch, GrowingMemoryStack* stack) {
  NoiseShape shape;
  std::vector<float> plane(static_cast<size_t>(kSyntheticSide * kSyntheticSide));
  FillSyntheticNoisePlane(plane.data());
  const int64_t s = std::min(side, kSyntheticSide);
  std::vector<float> crop(static_cast<size_t>(s * s));
  for (int64_t y = 0; y < s; ++y)
    for (int64_t x = 0; x < s; ++x)
      crop[static_cast<size_t>(y * s + x)] = plane[static_cast<size_t>(y * kSyntheticSide + x)];
  scratch.resize(static_cast<size_t>(2 * s * s));
  const NeighbourDifferences d = MeasureNeighbourDifferences(crop.data(), s, s, fraction, 1.0f, scratch.data());
  BandStatistics stats;
  MeasureBandStatistics(crop.data(), s, s, stats, kBands, 0, stack);
  const float t0 = stats[BandStatistics::Threshold(0)];
  if (!(d.rms > 0.0f) || !(d.quantile > 0.0f) || !(t0 > 0.0f)) return shape;
  shape.quantileRatio = d.quantile / d.rms;
  shape.band0PerRms = t0 / d.rms;
  for (int k = 0; k < kBands; ++k) shape.bandRatio[k] = stats[BandStatistics::Threshold(k)] / t0;
  return shape;
}

// The equalizer's level (relative to the band level) that the filter gives
// record r's band k at the area's mean brightness per RGB channel, the
// working channels' mixed from the three as the noise maps mix them; 1
// where the curves give none.
float AreaEqualizerLevel(const FilterEngine& engine, const ProfileEqualizer& eq, const float (&mean)[3], int r,
                         int k) {
  float weights[3][3] = {};
  if (r >= 3) NoiseMapBandWeights(engine, k, weights);
  const float level = WindowNoiseScale::ExpectedLevel(eq, r, k, mean, weights[r >= 3 ? r - 3 : 0]);
  return level > 0.0f && std::isfinite(level) ? level : 1.0f;
}

}  // namespace

bool GaussianShareLimit::Apply(const FilterEngine& engine, NoiseProfile& target, bool (&meanAside)[kRecords],
                               bool (&loweredRecords)[kRecords]) {
  for (bool& l : meanAside) l = false;
  for (bool& l : loweredRecords) l = false;
  Image sample;
  if (!target.DecodeSampleImage(sample) || sample.width < kMinSide || sample.height < kMinSide) return false;
  const int64_t w = sample.width, h = sample.height, n = w * h;
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 0;
  std::vector<float> planes(static_cast<size_t>(6 * n));
  float* p[6];
  for (int r = 0; r < 6; ++r) p[r] = planes.data() + r * n;
  sample.CopyToFloat(p[0], p[1], p[2]);
  // Per sample, which RGB channels sit at black or white (bit c).
  std::vector<uint8_t> clippedAt(static_cast<size_t>(n), 0);
  for (int c = 0; c < 3; ++c) {
    int64_t clipped = 0;
    for (int64_t i = 0; i < n; ++i)
      if (p[c][i] <= 0.0f || p[c][i] >= 255.0f) {
        ++clipped;
        clippedAt[static_cast<size_t>(i)] |= static_cast<uint8_t>(1 << c);
      }
    if (static_cast<float>(clipped) > WeakTextureNoise::kClippedShare * static_cast<float>(n))
      for (bool& l : meanAside) l = true;
  }
  // The area's brightness, where its levels meet the equalizer.
  float areaMean[3];
  for (int c = 0; c < 3; ++c) {
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) sum += p[c][i];
    areaMean[c] = static_cast<float>(sum / static_cast<double>(n));
  }
  ColourSpaceTable.forward[space](p[0], p[1], p[2], p[3], p[4], p[5], n);
  // A clipped sample holds none of its noise, and clipped neighbours differ
  // by nothing: a sky whose red channel sits half at black would read as
  // texture. Where the area is clipped beyond noise's own tail, each record
  // is read without the samples clipped in its channel (any of the three
  // for the working channels), from as little as kMinUnclippedPairs of the
  // pairs; where even those are too few, as it is.
  std::vector<float> unclipped;
  if (meanAside[0]) {
    unclipped = planes;
    for (int r = 0; r < 6; ++r) {
      const uint8_t mask = r < 3 ? static_cast<uint8_t>(1 << r) : 7;
      for (int64_t i = 0; i < n; ++i)
        if ((clippedAt[static_cast<size_t>(i)] & mask) != 0)
          unclipped[static_cast<size_t>(r * n + i)] = std::numeric_limits<float>::quiet_NaN();
    }
  }

  GrowingMemoryStack stack;
  std::vector<float> scratch;
  const NoiseShape white = WhiteNoiseShape(std::min(w, h), kFraction, scratch, &stack);
  if (!(white.quantileRatio > 0.0f)) return false;
  scratch.resize(static_cast<size_t>(2 * n));
  bool lowered = false;
  for (int r = 0; r < kRecords; ++r) {
    NeighbourDifferences d;
    if (!unclipped.empty())
      d = MeasureNeighbourDifferences(unclipped.data() + r * n, w, h, kFraction, 1.0f, scratch.data(),
                                      kMinUnclippedPairs);
    if (!(d.rms > 0.0f) || d.quantile < 0.0f)
      d = MeasureNeighbourDifferences(p[r], w, h, kFraction, 1.0f, scratch.data());
    if (!(d.rms > 0.0f) || d.quantile < 0.0f) continue;
    // The share of the finest detail that is noise; Gaussian detail is all
    // noise, whatever its spatial correlation.
    const float share = d.quantile / (white.quantileRatio * d.rms);
    if (!(share * kMargin < 1.0f)) continue;
    // Texture: the noise's own level, from the median difference, as white
    // noise of that level would read in each band. Texture raises the
    // profile's percentiles far more than the RMS, so the finest band is
    // lowered at least by the noise share and further to that level; the
    // coarser bands at least as much, and further to white noise's band
    // ratios widened for the lower-frequency noise of demosaiced and
    // compressed images.
    //
    // Those are the levels the area's brightness should be filtered with,
    // and fine-tuning may have taken part of the texture out already: where
    // other blocks of that brightness read quieter, the equalizer holds the
    // area's levels below the built ones. Only what the filter would still
    // read above the targets is taken off, or the two corrections compound
    // (a cartoon whose build area caught an outline kept a tenth of its
    // noise level). Where the equalizer stands above 1 there, the built
    // level counts, as it always did.
    BandStatistics& stats = target.bandStats[r];
    const float bound0 = white.band0PerRms * d.quantile / white.quantileRatio;
    // As far as band 0 was taken down; by the noise share where band 0
    // holds no level to take down.
    float target0 = share;
    for (int k = 0; k < kBands; ++k) {
      const float level = stats[BandStatistics::Threshold(k)];
      if (!(level > 0.0f) || !std::isfinite(level)) continue;
      const float bound = k == 0 ? bound0 : bound0 * kCoarseAllowance * white.bandRatio[k];
      // The built level lowered by the noise share (band 0) or as far as
      // band 0 was (the coarser ones), and at most to the bound.
      const float wanted = std::min(level * target0, bound);
      if (k == 0) target0 = wanted / level;
      const float filtered = level * std::min(1.0f, AreaEqualizerLevel(engine, target.equalizer, areaMean, r, k));
      const float factor = filtered > wanted ? wanted / filtered : 1.0f;
      if (!(factor < 1.0f)) continue;
      stats.ScaleBand(k, std::max(factor, kMinFactor));
    }
    lowered = meanAside[r] = loweredRecords[r] = true;
  }
  return lowered;
}
