#pragma once
// The colour-difference channels held up to their own noise once the RGB
// curves have been lowered for texture.
//
// The RGB curves scale every working channel's noise map, so lowering them
// where the RGB quiet spots show texture lowers the colour-difference
// channels too, while texture of even tone (grass, gravel, brick, fur)
// barely reaches them: their noise then stays in the picture as colour
// grain. Fine-tuning does the same where it finds the area's RGB levels
// too high for the noise at every brightness: the build resets the
// equalizer, so the curves' whole lowering since then counts. Each such
// channel is raised again toward what its own quiet spots show, never above
// the level the area measured for it, and only as far as those spots are
// trusted. The luminance-like channels carry the texture the RGB curves
// were lowered for and are not raised here (LuminanceShareRaise takes them
// back up only where the Gaussian-share test left them below their own
// quiet spots).

#include "noise/profile/BandStatistics.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/ProfileEqualizer.h"

class FilterEngine;
class WeakTextureNoise;

struct ColourChannelRaise {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBands = 4;
  // The bands whose own quiet end can vouch for a channel by itself. The
  // two coarsest give a block a sixteenth and a sixty-fourth of the finest
  // band's windows, too few for their spread to tell colour texture from
  // noise: on fur with mild noise, band 2 of a colour channel spread within
  // the trusted width or just beyond it depending on where the blocks fell,
  // and trusting it cost the picture more than its noise. They vouch for
  // themselves only where the channel's finer bands spread within
  // kClearWidth of noise (noise alone there, as in a grey wall under colour
  // noise: within 2 %; colour fur: 2.3 to 3.1 %), and are otherwise trusted
  // as far as the RGB channels' quiet spots are.
  static constexpr int kSelfTrustedBands = 2;
  static constexpr float kClearWidth = 1.02f;

  // The channels' levels as the area measured them, before the check
  // changed them (fine-tuning leaves them and changes the equalizer only).
  struct Built {
    BandStatistics records[kRecords];
  };
  static Built Take(const NoiseProfile& profile);

  // Raises band k of each colour-difference working channel of the engine's
  // profile by the least of: its quiet spots' bound (WeakTextureNoise::
  // RecordRatios, against the profile as it is now) times the band's
  // confidence and the width confidence of the channel's own quiet end (the
  // bound alone where that quiet end, and the finest band's, spread no wider
  // than noise: WeakTextureNoise::WidthConfidence 1; a band from
  // kSelfTrustedBands on only where the finer ones spread within kClearWidth
  // too); what takes it back to the area's level (the built record with the
  // equalizer at 1) at the brightness bin where the curves, mixed as the noise
  // maps mix them, now stand highest; and kMaxRaise. Only a factor above
  // kBlockMargin is applied (within it the two agree as far as noise
  // scatters), and a coarser band only where the finest band was taken more
  // than kBlockMargin below the area's level and its factor stands at
  // 1 / kBlockMargin or above (no higher than the lowering leaves a level
  // over its quiet spots), or where the band's own quiet end spreads no wider than
  // noise does: where the finest band kept about its level, the coarser bands
  // were lowered for texture of the picture's coarser scales, which may be
  // colour too, unless the channel's own spots show noise alone there.
  // Where the channel's threshold stands above its mean further than a
  // raise may take it (an outline in the area), the factor is held by
  // PeakShapeLimit::RaiseExcess, unless the picture is `compressed`.
  // `blocks` must have measured the working channels. True when any band was
  // raised.
  static bool Apply(const FilterEngine& engine, const WeakTextureNoise& blocks, const Built& built,
                    bool compressed);

  // The level the noise maps give working channel `channel` (0-2) in band
  // k at brightness bin j, relative to its band level: the RGB curves mixed
  // by `weights` (NoiseMapBandWeights).
  static float MixedLevel(const float weights[3], const ProfileEqualizer& eq, int j, int k);
};
