#pragma once
// The equalizer's levels brought down to the noise the quiet spots of the
// whole picture allow, per RGB channel, brightness bin and band.

class WeakTextureNoise;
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

  // Lowers each level (scale times band factor) to the bound of its bin,
  // times the band's confidence and kBlockMargin. Bins without a bound of
  // their own take the factor interpolated between their measured
  // neighbours, or that of the nearest one outside them; a bin darker than
  // every measured one may keep its level up to the darkest measured bin's
  // allowed level times one bin's brightness reach (to the power of the
  // band's confidence), and is never lowered further than that bin's factor.
  // True when any level was lowered.
  static bool Apply(const WeakTextureNoise& blocks, ProfileEqualizer& eq);
};
