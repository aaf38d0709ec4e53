// The check of a profile built from an automatically chosen area before it
// is used. Where no area holds noise alone (fur or foliage edge to edge) the
// chosen one reads texture as noise, several times too high in the finest
// band and more in the coarser ones, and a filter run with such a profile
// smooths the texture away.
//
// The first test asks whether the build area's finest detail is Gaussian,
// as noise is and texture of even-toned patches is not
// (GaussianShareLimit), and lowers the channels where it is clearly not.
//
// Texture can be Gaussian enough to pass that test (grass, gravel, brush
// strokes), and an area can hold some noise-like texture besides its
// noise. The second test looks beyond the area: over the whole image the
// quietest spots bound the noise of every band from above, per RGB channel
// and brightness bin (WeakTextureNoise). When some level of the profile
// stands clearly above its bound (the tolerance covers how far pure noise
// scatters), or the first test lowered it, the build has read texture as
// noise and every level is doubtful (a coarser band too few windows of a
// bin could read stands against the finest band's bound held to the shape
// of noise, unless the picture shows a codec's block grid): the
// equalizer's levels are brought down to the bounds bin by bin, band by
// band, and the working channels' band levels to theirs (in a compressed
// photograph, told by its colour channels' quiet spots or by the block grid
// the codec left in its colour (CompressionBlocks), with the wider trust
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
// (ColourChannelRaise). Those raises follow the quiet spots' means; where
// an outline in the area lifted its thresholds far over its means, they
// take no threshold back up with them (PeakShapeLimit::RaiseExcess).
// Where an outline or a clipped highlight crossed the build area, the first
// test takes the luminance down to a fraction of its noise; where its quiet
// spots show more, it is brought back toward them (LuminanceShareRaise).
//
// Where no window of the picture escapes clipping, the colour channels'
// quiet spots cannot be read at all; where only the finer bands' windows
// escape it, the coarser bands, whose windows reach farther, cannot. The
// coarser bands left unread are then held to the shape of noise
// (UnreadColourShape), in an uncompressed picture any of them, in a
// compressed one only those of a channel not read at all.
//
// The quiet spots are compared with the band means, while the filter reads
// the bands' percentiles, which texture in the area inflates far more (a
// brick's joints, a painting's brush strokes). Once the check has found
// texture, the luminance's percentiles are held to what noise of the
// picture's own correlation shows over that mean, and so are the colour
// differences' unless the picture is compressed (PeakShapeLimit).

#include <algorithm>
#include <cstdint>

#include "core/image/ColourSpace.h"
#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/autoprofile/CompressedColourNoise.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/GaussianShareLimit.h"
#include "noise/autoprofile/LuminanceShareRaise.h"
#include "noise/autoprofile/PeakShapeLimit.h"
#include "noise/autoprofile/TextureEvidence.h"
#include "noise/autoprofile/UnreadColourShape.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/CompressionBlocks.h"
#include "noise/measure/WeakTextureNoise.h"

namespace {

constexpr int kBands = 4;
constexpr int kRecords = NoiseProfile::BandStatisticsCount;
constexpr float kMinFactor = EqualizerNoiseLimit::kMinFactor;
constexpr float kBlockMargin = EqualizerNoiseLimit::kBlockMargin;
// How far above the quiet spots' reach a level must stand before the area
// it was measured on counts as doubtful.
constexpr float kDoubtfulExcess = 2.0f;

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
  bool lowered = GaussianShareLimit::Apply(*this, target, meanAside, shareLowered);
  // The area is doubtful when the older test found texture in it, or when
  // a level stands well above even the quiet spots' reach, which are an
  // upper bound of the noise. A smaller correction refines the curves
  // where one area could not measure them and is no reason for a warning.
  bool doubtful = lowered;
  // The bound from the whole image, against the profile as lowered so far.
  WeakTextureNoise blocks;
  bool coloursMeasured = false;
  // False for the bands of the working records whose quiet spots were
  // asked for and could not be read (every band of a record whose finest
  // band could not be).
  bool coloursRead[kRecords][kBands];
  for (auto& record : coloursRead)
    for (bool& band : record) band = true;
  // A profile whose levels all stand within the quiet spots' reach is left
  // as built. One that read texture as noise anywhere is doubtful
  // throughout: every level is brought down to its bound.
  const bool measured = blocks.Measure(*this, image);
  if (measured && TextureEvidence::Find(blocks, target.equalizer, kDoubtfulExcess)) doubtful = true;
  bool rgbTexture = measured && TextureEvidence::Find(blocks, target.equalizer);
  // Whether the picture shows a codec's block grid: read once, and only
  // where it is asked.
  int8_t grid = -1;
  const auto blockGrid = [&] {
    if (grid < 0) grid = CompressionBlocks::Detect(image) ? 1 : 0;
    return grid == 1;
  };
  // The hold is no witness where it does: quantisation takes more of the
  // noise from the finest band than from the coarser ones than any
  // uncompressed noise keeps.
  if (measured && !rgbTexture && TextureEvidence::Find(blocks, target.equalizer, 1.0f, true)) rgbTexture = !blockGrid();
  bool texture = measured && (lowered || rgbTexture);
  bool luminanceRaised = false;
  // Told by the working channels' quiet spots or the block grid.
  bool compressed = false;
  if (texture) {
    const ProfileEqualizer unlimited = target.equalizer;
    if (EqualizerNoiseLimit::Apply(blocks, target.equalizer)) lowered = true;
    // The working channels against the corrected curves: what is left above
    // the bound is colour texture the RGB curves do not carry.
    WeakTextureNoise::Estimate ratio[kRecords][kBands];
    // Read only now: most profiles never get here.
    coloursMeasured = blocks.MeasureWorkingChannels(*this, image);
    blocks.RecordRatios(*this, ratio, 3);
    if (CompressedColourNoise::Detect(target.colourSpace, ratio, blockGrid())) {
      compressed = true;
      // Only the working channels or the block grid tell a compressed
      // picture, once the curves were corrected for texture that is not
      // there: the curves are corrected again, with the wider trust
      // compressed noise earns.
      blocks.TrustWider(CompressedColourNoise::kTrustedWidening);
      target.equalizer = unlimited;
      // Whether the build read texture at all is asked again without the
      // colour channels the first test took for texture.
      lowered = TakeBackCompressedColour(built, target, shareLowered);
      texture = lowered || rgbTexture;
      doubtful = lowered || TextureEvidence::Find(blocks, target.equalizer, kDoubtfulExcess);
      if (texture && EqualizerNoiseLimit::Apply(blocks, target.equalizer)) lowered = true;
      blocks.RecordRatios(*this, ratio, 3);
    }
    // A coarser band no quiet spot read counts as unread only in an
    // uncompressed picture: a codec's subsampled colour keeps more of its
    // noise in the coarser bands than the shape of noise allows (flat JPEGs
    // of quality 85 and 90 hold their colour channels' band 3 above it).
    for (int r = 3; r < kRecords; ++r)
      for (int k = 0; k < kBands; ++k)
        coloursRead[r][k] = ratio[r][0].bound >= 0.0f && (k == 0 || compressed || ratio[r][k].bound >= 0.0f);
    CompressedColourNoise::Hold(target.colourSpace, ratio, blockGrid());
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
    // Where the Gaussian-share test took the luminance below what the
    // quiet spots show, it is taken back up toward them.
    luminanceRaised = texture && LuminanceShareRaise::Apply(blocks, ratio, shareLowered, built, target);
  }
  // Points the build could not reach are filled in from the levels it
  // measured; where the quiet spots of their brightness show more noise,
  // they are brought up to it. No reason for a warning: the built levels
  // stand.
  bool raised = luminanceRaised;
  if (measured && EqualizerNoiseLimit::RaiseFilledIn(blocks, target.bandStats, target.equalizer)) raised = true;
  // Lowered with the RGB curves for texture that barely reaches them, the
  // colour-difference channels are brought back toward their own noise.
  if (coloursMeasured && ColourChannelRaise::Apply(*this, blocks, built, compressed)) raised = true;
  // Last, as the raise compares the filter's levels with the area's.
  if (texture && PeakShapeLimit::Apply(blocks, meanAside, compressed, target)) lowered = true;
  // A colour channel's band of a build that read texture which no quiet
  // spot could check is held to the shape of noise.
  if (measured && UnreadColourShape::Apply(blocks.neighbourCorrelation, coloursRead, target)) lowered = true;
  if (lowered || raised) target.UpdateChecksum();
  return lowered && doubtful ? 1 : 0;
}
