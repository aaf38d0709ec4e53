// The check of a profile built from an automatically chosen area before it
// is used. Where no area holds noise alone (fur or foliage edge to edge) the
// chosen one reads texture as noise, several times too high in the finest
// band and more in the coarser ones, and a filter run with such a profile
// smooths the texture away.
//
// The test: noise is Gaussian, texture of even-toned patches is not. Over
// the build area at full resolution (the profile's sample), the median of
// the differences between neighbouring samples follows the noise alone
// while their RMS follows noise and texture; for Gaussian noise of any
// spatial correlation the two stand in a fixed ratio, measured on the
// synthetic white-noise plane with the same jitter. Areas of genuine noise,
// synthetic or from a compressed camera photograph, read within 20 % of
// that ratio and stay exactly as built. Where a channel's median falls
// clearly short of it, its bands are lowered to the level white noise of
// that median would read, the coarser bands with room for the
// lower-frequency noise of real cameras, and never less than the finest
// band is lowered: texture weighs more, not less, in the coarser bands.
// Running after fine-tuning, the check sees the profile as the filter will;
// fine-tuning measured blocks against the unlowered profile, so its
// equalizer holds ratios near 1 that the lowered levels carry over. Where
// it already holds the area's brightness lower (quieter blocks of that
// brightness elsewhere), only the rest is taken off.
//
// Texture can be Gaussian enough to pass that test (grass, gravel, brush
// strokes), and an area can hold some noise-like texture besides its
// noise. The second test looks beyond the area: over the whole image the
// quietest spots bound the noise of every band from above, per RGB channel
// and brightness bin (WeakTextureNoise). When some level of the profile
// stands clearly above its bound (the tolerance covers how far pure noise
// scatters), or the first test lowered it, the build has read texture as
// noise and every level is doubtful: the equalizer's levels are brought
// down to the bounds bin by bin, band by band, and the working channels'
// band levels to theirs (in a compressed photograph, with the wider trust
// its noise earns and its colour channels no lower than its luminance's in
// the bands its blocks reach: CompressedColourNoise).
// The bound errs low where the quiet spots spread wider than noise, so a
// picture textured everywhere is filtered too little rather than smoothed;
// and where not even the picture's most noise-like quiet spots spread as
// narrowly as noise, every bound is in doubt and all are lowered further
// (WeakTextureNoise::confidence; the coarser bands also by their own quiet
// spots' spread). A profile within reach of every bound keeps every level
// it measured.
//
// The quiet spots also show where the profile is too low: a build on one
// brightness fills the equalizer's other bins with that brightness's noise,
// which is far too little where the area was a clipped shadow or where
// noise grows with brightness (linear data). Filled-in points are raised
// to their bin's bound, which errs low, where two channels or more of the
// bin call for it. And the RGB curves, lowered for texture of even tone by
// fine-tuning or by this check, take the colour-difference channels down
// with them: those are brought back toward their own quiet spots
// (ColourChannelRaise).
//
// Where no window of the picture escapes clipping, the colour channels'
// quiet spots cannot be read at all; their coarser bands are then held to
// the shape of noise (UnreadColourShape).
//
// The quiet spots are compared with the band means, while the filter reads
// the bands' percentiles, which texture in the area inflates far more (a
// brick's joints, a painting's brush strokes). Once the check has found
// texture, the luminance's percentiles are held to what noise of the
// picture's own correlation shows over that mean (LimitPeaksToNoiseShape).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/autoprofile/CompressedColourNoise.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/UnreadColourShape.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/NeighbourDifference.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/stages/NoiseMaps.h"

namespace {

constexpr int kBands = 4;
constexpr int kRecords = NoiseProfile::BandStatisticsCount;
constexpr int64_t kSyntheticSide = 256;
constexpr int64_t kMinSide = 16;
constexpr float kFraction = 0.5f;
// A channel is lowered only when its noise share is below 1 / kMargin of
// the finest detail: genuine noise areas read 0.8 to 1, fine texture 0.3 to
// 0.65.
constexpr float kMargin = 1.4f;
constexpr float kMinFactor = EqualizerNoiseLimit::kMinFactor;
// How much more of its energy the noise of a real photograph may keep in
// the coarser bands than white noise does: demosaiced camera noise keeps up
// to 3.05 times white noise's band ratio (the red and blue channels' and
// the colour differences' coarsest bands, on the grey charts of every
// uncompressed pipeline measured), its luminance up to 2.3 times.
constexpr float kCoarseAllowance = 3.1f;
constexpr float kBlockMargin = EqualizerNoiseLimit::kBlockMargin;
// How far above the quiet spots' reach a level must stand before the area
// it was measured on counts as doubtful.
constexpr float kDoubtfulExcess = 2.0f;
// How far above the percentile ratio of the blurred-noise family the noise
// of a real camera reads (it mixes white and blurred parts): up to 1.21
// times in the finest band of every pipeline measured.
constexpr float kPeakTolerance = 1.25f;
// The least share of the neighbour pairs a clipped area is read from once
// its clipped samples are left out: a white background or a black sky
// channel may take most of them.
constexpr float kMinUnclippedPairs = 0.125f;
// The brightness between two equalizer points, on the 8-bit scale.
constexpr float kEqualizerStep = 32.0f;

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
// record r's band k at the area's mean brightness per RGB channel:
// interpolated between the points around it, the working channels' mixed
// from the three as the noise maps mix them.
float AreaEqualizerLevel(const FilterEngine& engine, const ProfileEqualizer& eq, const float (&mean)[3], int r,
                         int k) {
  float levels[3];
  for (int c = 0; c < 3; ++c) {
    const float at = std::clamp(mean[c] / kEqualizerStep, 0.0f, static_cast<float>(ProfileEqualizer::PointCount - 1));
    const int j = std::min(static_cast<int>(at), ProfileEqualizer::PointCount - 2);
    const float t = at - static_cast<float>(j);
    levels[c] = (1.0f - t) * eq.points[c][j].BandLevel(k) + t * eq.points[c][j + 1].BandLevel(k);
    if (!(levels[c] > 0.0f) || !std::isfinite(levels[c])) return 1.0f;
  }
  if (r < 3) return levels[r];
  float weights[3][3];
  NoiseMapBandWeights(engine, k, weights);
  return MixNoiseLevels(weights[r - 3], levels);
}

// The first test, on the build area alone: lowers the channels whose finest
// detail is clearly not Gaussian; an area clipped beyond
// WeakTextureNoise::kClippedShare in a channel is read without its clipped
// samples. True when it lowered any; `loweredRecords` marks those it
// lowered. `meanAside` marks the records whose band means no longer follow
// the noise: those it lowered (by their thresholds), and all of them where
// the area is clipped so (clipped samples have no local level and pull the
// mean down).
bool LimitToGaussianShare(const FilterEngine& engine, NoiseProfile& target, bool (&meanAside)[kRecords],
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
    float target0 = -1.0f;
    for (int k = 0; k < kBands; ++k) {
      const float level = stats[BandStatistics::Threshold(k)];
      if (!(level > 0.0f) || !std::isfinite(level)) continue;
      const float bound = k == 0 ? bound0 : bound0 * kCoarseAllowance * white.bandRatio[k];
      // The built level lowered by the noise share (band 0) or as far as
      // band 0 was (the coarser ones), and at most to the bound.
      float wanted = std::min(level * (k == 0 ? share : target0), bound);
      if (k == 0) target0 = wanted / level;
      const float filtered = level * std::min(1.0f, AreaEqualizerLevel(engine, target.equalizer, areaMean, r, k));
      float factor = filtered > wanted ? wanted / filtered : 1.0f;
      if (!(factor < 1.0f)) continue;
      stats.ScaleBand(k, std::max(factor, kMinFactor));
    }
    lowered = meanAside[r] = loweredRecords[r] = true;
  }
  return lowered;
}

// Whether the quiet spots show any level of the profile clearly too high in
// an RGB channel at some brightness (against the equalizer's scale times
// band factor). Only then has the build read texture as noise. The working
// channels are no witness: compressed photographs keep their colour
// difference noise in patches (subsampled, quantised in blocks), so their
// quiet spots read low without any texture in the profile.
bool TextureEvidence(const WeakTextureNoise& blocks, const ProfileEqualizer& eq, float excess = 1.0f) {
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < WeakTextureNoise::kBins; ++j)
      for (int k = 0; k < kBands; ++k) {
        const float level = eq.points[c][j].BandLevel(k);
        const float quiet = blocks.bin[c][j][k].quiet;
        if (quiet >= 0.0f && quiet * kBlockMargin * excess < level) return true;
      }
  return false;
}

// Texture spreads a band's local levels far wider than noise: the build
// area's percentiles (what the filter reads) stand higher over its mean
// (what the quiet spots are compared by) than noise of any correlation
// shows. Bringing the mean down to the noise then leaves the filter's
// levels above it, the more so the more the area held texture. The
// luminance-like working channels' percentiles are held to their mean times
// the ratio that noise of the picture's own neighbour correlation shows
// (the widest of the RGB channels'), with room for camera noise; records
// whose mean does not follow the noise (`skip`) keep theirs. The
// colour-difference channels keep theirs too: a compressed photograph's
// colour noise, subsampled and quantised in blocks, spreads two to six
// times wider than Gaussian noise without any texture. The RGB records only
// weigh the channels against each other in the noise maps. True when any
// was lowered.
bool LimitPeaksToNoiseShape(const WeakTextureNoise& blocks, const bool (&skip)[kRecords], NoiseProfile& target) {
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 1;
  float noise[kBands];
  for (int k = 0; k < kBands; ++k) {
    noise[k] = -1.0f;
    for (float n : blocks.neighbourCorrelation)  // -1 where not measured
      if (n > -1.0f && n <= 1.0f) noise[k] = std::max(noise[k], WeakTextureNoise::PeakRatio(n, k));
  }
  bool lowered = false;
  for (int r = 3; r < kRecords; ++r) {
    if (skip[r] || ColourSpaceChannelFlags[space][r - 3] == 0) continue;
    BandStatistics& stats = target.bandStats[r];
    for (int k = 0; k < kBands; ++k) {
      const float mean = stats[BandStatistics::Mean(k)], peak = stats[BandStatistics::Threshold(k)];
      if (!(noise[k] > 0.0f) || !(mean > 0.0f) || !(peak > 0.0f)) continue;
      const float allowed = mean * noise[k] * kPeakTolerance;
      if (!(peak > allowed)) continue;
      stats.ScalePeaks(k, allowed / peak);
      lowered = true;
    }
  }
  return lowered;
}

// The Gaussian-share test reads a compressed photograph's colour noise as
// texture too: side by side its samples differ by nothing where a block
// lost its noise. Where the area's luminance read as noise, the colour
// channels the test lowered (`shareLowered`) are taken back as `built`.
// True when it still lowered any record.
bool TakeBackCompressedColour(const ColourChannelRaise::Built& built, NoiseProfile& target,
                              bool (&shareLowered)[kRecords]) {
  const int luminance = CompressedColourNoise::LuminanceRecord(target.colourSpace);
  bool still = false;
  for (int r = 0; r < kRecords; ++r) {
    const bool colour = luminance >= 0 && r >= 3 && ColourSpaceChannelFlags[target.colourSpace][r - 3] == 0;
    if (colour && shareLowered[r] && !shareLowered[luminance]) {
      target.bandStats[r] = built.records[r];
      shareLowered[r] = false;
    }
    still = still || shareLowered[r];
  }
  return still;
}

}  // namespace

uint8_t FilterEngine::LimitProfileToNoise(const Image& image) {
  if (profile == nullptr || profile->hasProfile != 1) return 0;
  NoiseProfile& target = *profile;
  const ColourChannelRaise::Built built = ColourChannelRaise::Take(target);
  bool meanAside[kRecords], shareLowered[kRecords];
  bool lowered = LimitToGaussianShare(*this, target, meanAside, shareLowered);
  // The area is doubtful when the older test found texture in it, or when
  // a level stands well above even the quiet spots' reach, which are an
  // upper bound of the noise. A smaller correction refines the curves
  // where one area could not measure them and is no reason for a warning.
  bool doubtful = lowered;
  // The bound from the whole image, against the profile as lowered so far.
  WeakTextureNoise blocks;
  bool coloursMeasured = false;
  // False for the working records whose quiet spots were asked for and
  // could not be read.
  bool coloursRead[kRecords];
  for (bool& r : coloursRead) r = true;
  // A profile whose levels all stand within the quiet spots' reach is left
  // as built. One that read texture as noise anywhere is doubtful
  // throughout: every level is brought down to its bound.
  const bool measured = blocks.Measure(*this, image);
  if (measured && TextureEvidence(blocks, target.equalizer, kDoubtfulExcess)) doubtful = true;
  const bool rgbTexture = measured && TextureEvidence(blocks, target.equalizer);
  bool texture = measured && (lowered || rgbTexture);
  if (texture) {
    const ProfileEqualizer unlimited = target.equalizer;
    if (EqualizerNoiseLimit::Apply(blocks, target.equalizer)) lowered = true;
    // The working channels against the corrected curves: what is left above
    // the bound is colour texture the RGB curves do not carry.
    WeakTextureNoise::Estimate ratio[kRecords][kBands];
    // Read only now: most profiles never get here.
    coloursMeasured = blocks.MeasureWorkingChannels(*this, image);
    blocks.RecordRatios(*this, ratio, 3);
    for (int r = 3; r < kRecords; ++r) coloursRead[r] = ratio[r][0].bound >= 0.0f;
    if (CompressedColourNoise::Detect(target.colourSpace, ratio)) {
      // Only the working channels tell a compressed picture, and they are
      // read against the corrected curves: the curves are corrected again,
      // with the wider trust compressed noise earns.
      blocks.TrustWider(CompressedColourNoise::kTrustedWidening);
      target.equalizer = unlimited;
      // Whether the build read texture at all is asked again without the
      // colour channels the first test took for texture.
      lowered = TakeBackCompressedColour(built, target, shareLowered);
      texture = lowered || rgbTexture;
      doubtful = lowered || TextureEvidence(blocks, target.equalizer, kDoubtfulExcess);
      if (texture && EqualizerNoiseLimit::Apply(blocks, target.equalizer)) lowered = true;
      blocks.RecordRatios(*this, ratio, 3);
    }
    CompressedColourNoise::Hold(target.colourSpace, ratio);
    for (int r = 3; r < kRecords && texture; ++r) {
      // Texture weighs more, not less, in the coarser bands: each is lowered
      // at least as much as the finer ones.
      float factor = 1.0f;
      for (int k = 0; k < kBands; ++k) {
        if (ratio[r][k].bound >= 0.0f)
          factor = std::min(factor, ratio[r][k].bound * blocks.BandConfidence(k) * kBlockMargin);
        if (!(factor < 1.0f)) continue;
        target.bandStats[r].ScaleBand(k, std::max(factor, kMinFactor));
        lowered = true;
      }
    }
  }
  // Points the build could not reach are filled in from the levels it
  // measured; where the quiet spots of their brightness show more noise,
  // they are brought up to it. No reason for a warning: the built levels
  // stand.
  bool raised = measured && EqualizerNoiseLimit::RaiseFilledIn(blocks, target.equalizer);
  // Lowered with the RGB curves for texture that barely reaches them, the
  // colour-difference channels are brought back toward their own noise.
  if (coloursMeasured && ColourChannelRaise::Apply(*this, blocks, built)) raised = true;
  // Last, as the raise compares the filter's levels with the area's.
  if (texture && LimitPeaksToNoiseShape(blocks, meanAside, target)) lowered = true;
  // A colour channel of a build that read texture which no quiet spot
  // could check is held to the shape of noise.
  if (measured && UnreadColourShape::Apply(blocks.neighbourCorrelation, coloursRead, target)) lowered = true;
  if (lowered || raised) target.UpdateChecksum();
  return lowered && doubtful ? 1 : 0;
}
