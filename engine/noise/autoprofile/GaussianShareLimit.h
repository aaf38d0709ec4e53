#pragma once
// The first check of a profile built from an automatically chosen area: is
// the area's finest detail Gaussian?
//
// Noise is Gaussian, texture of even-toned patches is not. Over the build
// area at full resolution (the profile's sample), the median of the
// differences between neighbouring samples follows the noise alone while
// their RMS follows noise and texture; for Gaussian noise of any spatial
// correlation the two stand in a fixed ratio, measured on the synthetic
// white-noise plane with the same jitter. Areas of genuine noise, synthetic
// or from a compressed camera photograph, read within 20 % of that ratio
// and stay exactly as built. Where a channel's median falls clearly short
// of it, its bands are lowered to the level white noise of that median
// would read, the coarser bands with room for the lower-frequency noise of
// real cameras, and never less than the finest band is lowered: texture
// weighs more, not less, in the coarser bands.
//
// The check runs after fine-tuning and sees the profile as the filter will.
// Fine-tuning measured blocks against the unlowered profile, so its
// equalizer holds ratios near 1 that the lowered levels carry over; where
// it already holds the area's brightness lower (quieter blocks of that
// brightness elsewhere), only the rest is taken off.

#include "noise/profile/NoiseProfile.h"

class FilterEngine;

struct GaussianShareLimit {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBands = 4;
  // A channel is lowered only when its noise share is below 1 / kMargin of
  // the finest detail: genuine noise areas read 0.8 to 1, fine texture 0.3
  // to 0.65.
  static constexpr float kMargin = 1.4f;
  // How much more of its energy the noise of a real photograph may keep in
  // the coarser bands than white noise does: demosaiced camera noise keeps
  // up to 3.05 times white noise's band ratio (the red and blue channels'
  // and the colour differences' coarsest bands, on the grey charts of every
  // uncompressed pipeline measured), its luminance up to 2.3 times.
  static constexpr float kCoarseAllowance = 3.1f;
  // The least share of the neighbour pairs a clipped area is read from once
  // its clipped samples are left out: a white background or a black sky
  // channel may take most of them.
  static constexpr float kMinUnclippedPairs = 0.125f;

  // Lowers the records of the engine's profile `target` whose finest detail
  // is clearly not Gaussian; an area clipped beyond
  // WeakTextureNoise::kClippedShare in a channel is read without its
  // clipped samples. True when it found any; `loweredRecords` marks those
  // it found. `meanAside` marks the records whose band means no longer
  // follow the noise: those it found (by their thresholds), and all of them
  // where the area is clipped so (clipped samples have no local level and
  // pull the mean down).
  static bool Apply(const FilterEngine& engine, NoiseProfile& target, bool (&meanAside)[kRecords],
                    bool (&loweredRecords)[kRecords]);
};
