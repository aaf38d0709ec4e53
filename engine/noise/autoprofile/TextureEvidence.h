#pragma once
// Whether the picture's quiet spots show a level of a built profile clearly
// too high in an RGB channel at some brightness (the equalizer's scale times
// band factor against WeakTextureNoise's bin estimates). Only then has the
// build read texture as noise. The working channels are no witness:
// compressed photographs keep their colour difference noise in patches
// (subsampled, quantised in blocks), so their quiet spots read low without
// any texture in the profile.
//
// A coarser band whose own quiet spots are too few to read in a bin has
// only the finest band's bound held to the shape of noise
// (WeakTextureNoise::BoundCoarseBands). Under mild noise, smooth shading in
// the build area fills the coarsest bands many times over while the finest
// band agrees with the quiet spots, and a bin of a handful of blocks never
// reads the coarsest band itself: asked for, such a hold witnesses too,
// where the level stands kHeldExcess further above it.

class WeakTextureNoise;
struct ProfileEqualizer;

struct TextureEvidence {
  // The hold is read from the finest band, not the band's own quiet spots.
  // The coarsest band of noise alone stands up to 1.04 times above it on
  // flat charts under every uncompressed pipeline measured, 1.32 times on a
  // grey card in a fur photograph, and up to 2.1 times under JPEGs of
  // quality 85 to 95.
  static constexpr float kHeldExcess = 2.0f;

  // True when some level of `eq` stands above its bin's quiet level times
  // EqualizerNoiseLimit::kBlockMargin times `excess`; with `held`, also
  // where a coarser band without a quiet level stands above its hold times
  // that and kHeldExcess.
  static bool Find(const WeakTextureNoise& blocks, const ProfileEqualizer& eq, float excess = 1.0f,
                   bool held = false);
};
