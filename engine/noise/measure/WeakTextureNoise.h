#pragma once
// The noise of a whole photograph by band and brightness, read from its
// least textured spots, in the units of a profile's band levels.
//
// Texture and noise are independent, so texture only ever adds to the band
// energy around a sample: over many spots the quietest ones bound the noise
// from above, and the bound is close wherever the picture has some smooth
// spots at all. Where texture covers everything the bound stays above the
// noise, never below it, so a level lowered to it errs toward filtering too
// little. The image is read in half-overlapping blocks spread evenly over
// it; in each block every band of the filter's own decomposition gives the
// local RMS around its samples, the quantity a profile's band means
// summarise, and a low quantile of these over many blocks is turned into a
// mean level by the ratio Gaussian noise shows between the two. Camera
// noise depends on brightness, so the RGB channels are read per brightness
// bin of the profile's equalizer; the working channels against what the
// profile and its equalizer expect at each block's brightness.
//
// Blocks dominated by one clipped level are skipped whole, and so is every
// window that reaches more than kClippedShare of clipped samples: noise cut
// off at black or white reads about half its level, and a flat picture
// with deep shadows (a render, a slide's dark surround) would otherwise
// have its true level taken for texture and lowered. A few clipped samples
// in a window (noise's own tail) barely move its level and stay in. Near
// the clipped code, though, whether a window stays in depends on its noise:
// those left are the weaker draws, and their low quantile reads below the
// noise. A bin whose windows were lost so (at most kLostShare of their
// reach clipped: the noise's doing, not a clipped area's) has its quiet
// level read higher up among those left, by the share lost (kMaxWidening
// at most), where the low quantile of all of them would stand.
//
// Within a block, a window darker than the block is read as it would read
// at the block's brightness, by the profile's own curve, or below the
// curve's measured points by read and photon noise through them
// (WindowNoiseScale): in linear data the dark side of a block that also
// holds bright sky would otherwise set the quiet end of the block's bin far
// below its noise.
//
// Noise changes gently with brightness: its variance at most in proportion
// to the level (photon noise of linear data grows so, and gamma encoding
// flattens it), so a bin's quiet level also bounds every other bin's noise,
// widened by the square root of the ratio of their levels. A bin full of
// texture is then held by the smooth spots of other brightness.
//
// Texture fills the quiet spots of the coarser bands far more than those of
// the finest, where noise is strongest. How the noise's energy spreads over
// the bands follows from its spatial correlation, which the finest band
// shows in the correlation of neighbouring samples over its quiet windows
// (texture there barely moves it): the coarser bands' bounds are held to
// the finest band's bound times the band ratio of noise of that
// correlation (NoiseShapes).

#include <cstdint>
#include <vector>

#include "noise/measure/WindowNoiseScale.h"
#include "noise/profile/NoiseProfile.h"

class FilterEngine;
class Image;

class WeakTextureNoise {
 public:
  static constexpr int kBands = 4;
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBins = 9;
  // Blocks of this side, on a grid of kGridStep; at most kMaxBlocks of them,
  // spread evenly over the grid, are read. Neighbouring blocks overlap by
  // half: a smooth spot one and a half block sides across holds a whole
  // block wherever it lies, so what a small picture's quiet spots show
  // depends little on where the grid falls (on a grid of whole blocks, a
  // shift of 16 pixels could move the filtered result by a decibel). A
  // large picture fills kMaxBlocks either way.
  static constexpr int64_t kBlockSide = 64;
  static constexpr int64_t kGridStep = kBlockSide / 2;
  static constexpr int64_t kMaxBlocks = 400;
  // How many grid places fit along a side of `length` samples.
  static constexpr int64_t GridPlaces(int64_t length) {
    return length < kBlockSide ? 0 : (length - kBlockSide) / kGridStep + 1;
  }
  // An estimate needs this many unclipped blocks (in a brightness bin, for
  // the per-bin levels), and the picture room for as many side by side.
  static constexpr int64_t kMinBlocks = 4;
  // The share of local windows read as the noise: low enough to find the
  // smooth spots of a mostly textured picture, high enough that a few
  // samples cannot decide alone.
  static constexpr float kQuantile = 0.01f;
  // Fewer local levels than this (for a band, in a bin or over the image)
  // give no estimate: ten of them below the quantile at least.
  static constexpr int64_t kMinLevels = 1000;
  // Local levels are the RMS over windows of 2 kLocalRadius + 1 samples a
  // side, of each band at its own resolution.
  static constexpr int64_t kLocalRadius = 3;
  // How wide the quiet end spreads: the kSpreadQuantile quantile over the
  // kQuantile one. Camera noise, correlated by demosaicing, spreads up to
  // kWidthTolerance times wider than white noise.
  static constexpr float kSpreadQuantile = 0.1f;
  static constexpr float kWidthTolerance = 1.2f;
  // More clipped samples than this share of a window's reach (its samples
  // and the band split's support around them) and it gives no level.
  static constexpr float kClippedShare = 0.08f;
  // A window refused for clipping with at most this share of its reach
  // clipped was lost to its noise draw; beyond it, it lies in a clipped
  // area.
  static constexpr float kLostShare = 0.5f;
  // The quiet level of a bin that lost windows to their noise draws is read
  // at most this many times higher up among the quantiles of those left
  // (below kSpreadQuantile / kQuantile, where the spread is read).
  static constexpr float kMaxWidening = 8.0f;
  // Most local levels one block gives in band k (every other sample in
  // band 0).
  static constexpr int64_t LevelsPerBand(int k) {
    return (kBlockSide >> k) * (kBlockSide >> k) / (k == 0 ? 4 : 1);
  }

  // Reads `image` in blocks against the current profile of `engine` (its
  // band means and colour space). False when there is no built profile,
  // fewer than kMinBlocks unclipped blocks or a worker failed; the
  // estimates are then not to be used. Only the RGB records are read: most
  // profiles stand within the bound and need nothing more. Blocks and
  // quantiles are taken on the engine's workers; the result does not depend
  // on their number.
  bool Measure(const FilterEngine& engine, const Image& image);
  // Reads the working channels' records of the blocks Measure kept (the
  // same image and profile), for RecordRatios from record 3 on. False when
  // Measure found nothing or a worker failed.
  bool MeasureWorkingChannels(const FilterEngine& engine, const Image& image);

  // What the quiet spots say, -1 where not measured: `quiet` their
  // kQuantile quantile, the plain evidence that a level is too high; `bound`
  // the noise level to lower such a level to, below `quiet` where the spots
  // spread wider than noise alone (texture fills the quiet end too).
  // `width`: how wide the quiet end spreads, the kSpreadQuantile quantile
  // over the kQuantile one, in units of what Gaussian white noise shows.
  struct Estimate {
    float quiet = -1.0f;
    float bound = -1.0f;
    float width = -1.0f;
  };
  // [RGB channel][brightness bin][band]: the noise over the profile's band
  // mean of that channel, to be compared with the equalizer's scale times
  // band factor; -1 where the bin has too few blocks. A coarser band whose
  // windows in the bin are too few for a quiet level of its own (quiet -1)
  // still has the bound the finest band sets it.
  Estimate bin[3][kBins][kBands];
  int64_t blocksUsed = 0;
  // How far the quiet spots of the whole picture can be trusted to show its
  // noise, 1 at most: where even the most noise-like RGB channel and
  // brightness bin (the narrowest quiet end of the finest band) spreads
  // wider than kTrustedWidth, no spot shows the noise alone and texture
  // sets every bound. Every bound is then lowered by the kConfidencePower
  // power of the excess: a level that is too low only forgoes part of the
  // gain, one that is too high erases the texture.
  float confidence = 1.0f;
  // The same doubt for the coarser bands, never above `confidence`: where
  // even the most noise-like quiet end of band 1 spreads wider than
  // kCoarseTrustedWidth, texture fills the coarse bands' quiet spots too.
  // Their windows span four times the area of the finest band's, so fine
  // texture (brush strokes, fur) shows there while the finest band's quiet
  // level may still read the noise; the finest band keeps its own
  // confidence. Noise there spreads as white noise does whatever its
  // correlation (demosaicing ties only neighbouring samples), which gives
  // the tighter trusted width.
  float coarseConfidence = 1.0f;
  // Noise that went through lossy compression spreads its quiet ends wider
  // than camera noise does, the coarser bands' as well as the finest's:
  // `confidence` and `coarseConfidence` taken again with both trusted
  // widths `trustScale` times wider.
  void TrustWider(float trustScale);
  // The confidence that applies to band k's bounds.
  float BandConfidence(int k) const { return k == 0 ? confidence : coarseConfidence; }
  // Per RGB channel, the correlation of neighbouring samples of the finest
  // band over the quiet windows (-1 where none): the noise's own signature
  // of how its energy spreads over the bands, which texture in those
  // windows barely moves.
  float neighbourCorrelation[3] = {-1.0f, -1.0f, -1.0f};
  // Correlated camera noise reads a little wider than white noise, texture
  // more; the two overlap, and the doubt goes to the texture.
  static constexpr float kTrustedWidth = 1.056f;
  static constexpr float kConfidencePower = 8.0f;
  // Band 1 of noise of every kind measured (white, camera pipelines of
  // several colour matrices and gammas, linear output) spreads within 3 %
  // of white noise in the median bin, within 1 % in the narrowest.
  static constexpr float kCoarseTrustedWidth = 1.03f;

  // [record: R, G, B, working channels 0-2][band]: the noise over what the
  // profile, with its band levels and equalizer as they are now, expects at
  // each block's brightness; -1 where not measured (and in the records before
  // firstRecord, which are not read).
  void RecordRatios(const FilterEngine& engine, Estimate ratio[kRecords][kBands], int firstRecord = 0) const;

  // Gaussian noise in band k, measured as here once per process on the
  // synthetic noise plane: its mean local RMS, as a profile stores it, over
  // the kQuantile quantile of its local levels, and the kSpreadQuantile
  // quantile over the kQuantile one (how wide its quiet end spreads).
  struct GaussianShape {
    float meanPerQuantile[kBands];
    float width[kBands];
  };
  static const GaussianShape& Gaussian();
  // The estimate of band k from n local levels (reordered): their
  // kQuantile quantile (times `widening`, at most kMaxWidening, for a bin
  // that lost windows to clipping), and the bound, lower by the square of
  // how much they spread wider than noise alone does (beyond
  // kWidthTolerance, which covers noise that demosaicing made correlated;
  // the spread is always read against the plain kQuantile quantile); -1
  // for both from fewer than kMinLevels levels.
  static Estimate Bound(float* values, int64_t n, int band, float widening = 1.0f);
  // The confidence the per-bin estimates of `band` give: 1 where the
  // narrowest measured quiet end spreads no wider than the band's trusted
  // width (kTrustedWidth for the finest band, kCoarseTrustedWidth for the
  // others, times `trustScale`) or none was measured, below where it
  // spreads wider.
  static float Confidence(const Estimate (&estimates)[3][kBins][kBands], int band = 0, float trustScale = 1.0f);
  // The doubt one quiet end of `band` that spreads `width` wide carries: 1
  // up to the band's trusted width (times `trustScale`), below it the
  // kConfidencePower power of the excess.
  static float WidthConfidence(float width, int band, float trustScale = 1.0f);
  // Each measured bin's bound lowered to what every other bin's quiet level
  // allows (the middle bins only: the darkest and brightest hold clipped
  // noise), widened by BrightnessReach between the two.
  static void BoundAcrossBrightness(Estimate (&estimates)[3][kBins][kBands]);
  // How much stronger the noise of bin `to` may be than that of bin `from`:
  // the square root of the ratio of their levels, the larger over the
  // smaller.
  static float BrightnessReach(int64_t from, int64_t to);
  // Writes to out[k] the local RMS (window 2 kLocalRadius + 1) of band k of
  // a kBlockSide square plane at the samples of the inner region (every
  // other one in band 0), at most LevelsPerBand(k) per band; counts[k] says
  // how many. scratch: WorkFloats() floats.
  // With `neighbours`, it also receives, at the same places as out[0], the
  // finest band's correlation between neighbouring samples over each
  // window (the sum of the products with the right neighbour over the sum
  // of squares).
  // With `clipped` (kBlockSide squared counts: the summed-area table of
  // ClippedSamples, (kBlockSide + 1) squared entries), windows whose
  // reach in the block holds more than kClippedShare clipped samples give
  // no level; `lost[k]`, when given, counts those of band k with at most
  // kLostShare clipped. With `windowScale`, each window's level is taken
  // times its factor there.
  static void BlockBandLevels(const float* block, float* out[kBands], int64_t counts[kBands], float* scratch,
                              float* neighbours = nullptr, const int32_t* clipped = nullptr,
                              int64_t lost[kBands] = nullptr, const WindowNoiseScale* windowScale = nullptr);
  // The summed-area table ((kBlockSide + 1) squared) of the samples of
  // `channel` (0-2; 3 for any of them) of a kBlockSide square image that
  // sit at its lowest or highest code: noise there is cut off and reads low
  // however smooth the picture. False when there is none.
  static bool ClippedSamples(const Image& block, int channel, int32_t* table);
  static int64_t WorkFloats();

  // Noise of one spatial correlation: white, and blurred by Gaussians of
  // kShapeBlur. For each, the finest band's neighbour correlation over its
  // quiet windows (as measured here: kQuietNeighbour) and each band's mean
  // level over the finest band's, as a profile stores them; the levels
  // measured once per process on the synthetic noise plane.
  //
  // The correlation is not: it is a statistic of the lowest kQuantile of
  // the windows, of which that plane holds some 125, and there it scatters
  // by 0.04 from one plane to the next (white noise read -0.14 there, and
  // -0.06 to -0.10 in pictures: a picture of white noise had its coarser
  // bands held a quarter looser than white noise's). kQuietNeighbour holds
  // it as read on planes of Gaussian noise 2048 samples a side, where four
  // planes agree within 0.004; a test measures it again.
  struct NoiseShapes {
    static constexpr int kCount = 9;
    static constexpr float kShapeBlur[kCount] = {0.0f, 0.4f, 0.55f, 0.7f, 0.85f, 1.0f, 1.2f, 1.5f, 2.0f};
    static constexpr float kQuietNeighbour[kCount] = {-0.084f, -0.039f, 0.117f, 0.298f, 0.438f,
                                                      0.536f,  0.628f,  0.724f, 0.817f};
    float ratio[kCount][kBands];
    // Each band's threshold (the 99th percentile of its local RMS) over its
    // mean local RMS.
    float peak[kCount][kBands];
  };
  static const NoiseShapes& Shapes();
  // Band k's level over the finest band's for noise of the given neighbour
  // correlation, interpolated in Shapes() (held at its ends).
  static float BandRatio(float neighbour, int k);
  // Band k's threshold over its mean level for noise of the given neighbour
  // correlation, interpolated in Shapes() (held at its ends).
  static float PeakRatio(float neighbour, int k);
  // The widest PeakRatio of band k over the RGB channels' measured
  // neighbourCorrelation; -1 where none was measured.
  float WidestPeakRatio(int k) const;
  // Camera noise mixes white and blurred parts, whose coarser bands read up
  // to this much above the one family of Shapes() at the same correlation.
  static constexpr float kShapeTolerance = 1.2f;
  // The pooled neighbour correlation of the windows at or below `quiet`
  // (the kQuantile quantile of the levels where quiet < 0): what Measure
  // reads per channel, each bin's windows against that bin's quiet level.
  static float QuietNeighbourCorrelation(const float* levels, const float* neighbours, int64_t n, float quiet);
  // Adds to `num` and `den` the sums that correlation pools over the n
  // windows at or below `quiet`: each window's correlation weighted by its
  // energy, and the energy.
  static void AddQuietCorrelation(const float* levels, const float* neighbours, int64_t n, float quiet, double& num,
                                  double& den);

 private:
  struct Block {
    int64_t grid;  // its place among the blocks Measure chose
    float mean[3];
    int64_t start[kRecords][kBands];
    int64_t count[kRecords][kBands];
    int64_t lost[3][kBands];  // RGB windows lost to their noise draws (BlockBandLevels)
  };
  // Measures records [firstRecord, lastRecord) of the chosen blocks on the
  // engine's workers: with firstRecord 0 it chooses and keeps the blocks,
  // later it reads the kept ones again. False when a worker failed.
  bool MeasureRecords(const FilterEngine& engine, const Image& image, int firstRecord, int lastRecord);
  int64_t chosen = 0;  // how many blocks Measure chose from the grid
  // Local levels over the profile's band mean, times the Gaussian factor:
  // per record and band, block after block.
  std::vector<float> pool;
  std::vector<Block> blocks;
  std::vector<float> neighbourPool;  // [RGB channel][block][finest band level]
  // The coarser bands' bounds of every bin held to the finest band's bound
  // times the band ratio the channel's neighbour correlation gives: texture
  // fills the quiet spots of the coarser bands far more than those of the
  // finest, where noise is strongest.
  void BoundCoarseBands(const NoiseProfile& profile, int64_t count);
  int64_t base[kRecords][kBands] = {};  // where each record and band begins in the pool
  // The profile's band means the pool's levels were taken over, 0 where
  // none was.
  float measuredMean[kRecords][kBands] = {};
};
