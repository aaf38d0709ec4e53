#pragma once
// The equalizer's levels held to the noise the quiet spots of the whole
// picture show, per RGB channel, brightness bin and band: brought down where
// they stand above it, and filled-in levels brought up to it.

class WeakTextureNoise;
struct BandStatistics;
struct ProfileEqualizer;

struct EqualizerNoiseLimit {
  // A band level stands clearly above the image's noise when the least
  // textured blocks read below 1 / kBlockMargin of it; it is lowered to
  // that margin above them.
  static constexpr float kBlockMargin = 1.15f;
  // No level is lowered more than this many times: below that the filter
  // leaves the image as it is anyway, and a level of 0 would read as not
  // measured.
  static constexpr float kMinFactor = 1.0f / 64.0f;
  // No filled-in level is raised more than this many times: its bin's quiet
  // spots may be a handful of blocks.
  static constexpr float kMaxRaise = 8.0f;
  // A brightness bin is raised only where this many RGB channels call for
  // it: a level filled in from the wrong brightness is too low in every
  // channel there, while texture of one colour passes for noise in one.
  static constexpr int kMinChannels = 2;

  // Lowers each level (scale times band factor) to the bound of its bin,
  // times the band's confidence and kBlockMargin. Bins without a bound of
  // their own take the factor interpolated between their measured
  // neighbours; a bin brighter than every measured one the brightest one's
  // factor, and no more than that bin's allowed level times the brightness
  // reach between the two (noise grows no faster than photon noise); a bin
  // darker than every measured one may keep its level up to the darkest
  // measured bin's allowed level times one bin's brightness reach (to the
  // power of the band's confidence), and is never lowered further than that
  // bin's factor.
  // True when any level was lowered.
  static bool Apply(const WeakTextureNoise& blocks, ProfileEqualizer& eq);
  // Raises each point that fine-tuning filled in rather than measured to
  // the least, over the bands, of its bin's bound times the band's
  // confidence, when that stands more than kBlockMargin times above its
  // levels (at most kMaxRaise times; the band factors stay) in at least
  // kMinChannels channels of the bin. A profile built on one brightness (a
  // clipped shadow, the only flat spot of a picture) fills every other bin
  // with that brightness's noise, while camera noise changes with
  // brightness and fine-tuning only measures blocks near the built level.
  // Measured points stay. The bound compares means, while the filter reads
  // each band's threshold: where the build area held an outline, its RGB
  // records `rgb` (null: not checked) stand far higher there over their
  // means than noise does, and fine-tuning took the curve down for it. The
  // raise is held so that it takes no threshold higher than
  // PeakShapeLimit::RaiseExcess allows. True when any point was raised.
  static bool RaiseFilledIn(const WeakTextureNoise& blocks, const BandStatistics* rgb, ProfileEqualizer& eq);
};
