#pragma once
// The luminance-like channels taken back up where the Gaussian-share test
// left them below the picture's own noise.
//
// The test reads the build area's finest detail. Where an outline or the
// edge of a clipped highlight crossed the area (a cartoon on white, coins
// on cloth), little of the area holds noise alone, and the channel goes
// down to the noise share of what was read there: a fraction of its
// noise. The quiet spots elsewhere in the picture then show more noise in
// that channel than the filter is left with. It is raised toward them, to
// their bound times the band's confidence, which errs low; never above the
// level the area measured, and each coarser band no more than the finer
// ones.
//
// The test keeps the channel's percentiles as the area read them, while the
// quiet spots are compared with the band means, which texture in the area
// inflates far less; the filter reads the percentiles. The bound is set
// against them through the percentile that noise of the picture's own
// correlation shows over its mean (WeakTextureNoise::WidestPeakRatio).

#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/NoiseProfile.h"

struct LuminanceShareRaise {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBands = WeakTextureNoise::kBands;

  // Raises band k of each luminance-like working record of `target` that
  // the test lowered (`shareLowered`) by the least of: its quiet spots'
  // bound in `ratio` (WeakTextureNoise::RecordRatios, against the profile
  // as it is now) times the band's confidence, times the record's mean over
  // its threshold and the widest peak ratio of noise; what takes it back to
  // `built`; and the factor of the finer bands. Only a factor above
  // kBlockMargin is applied (within it the two agree as far as noise
  // scatters), and a coarser band only where the finer ones were raised; a
  // record whose finest band has no bound keeps its levels. True when any
  // band was raised.
  static bool Apply(const WeakTextureNoise& blocks, const WeakTextureNoise::Estimate (&ratio)[kRecords][kBands],
                    const bool (&shareLowered)[kRecords], const ColourChannelRaise::Built& built,
                    NoiseProfile& target);
};
