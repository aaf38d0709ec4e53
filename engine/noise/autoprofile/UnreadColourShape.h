#pragma once
// The colour-difference channels of a picture whose quiet spots could not
// be read held to the shape of noise.
//
// Where every window of the picture reaches a clipped sample (saturated
// sweets on white, a cartoon's flat colours), the colour channels' quiet
// spots say nothing, and only the build area's Gaussian-share test checks
// them. A colour edge in the area passes that test while it fills the
// coarser bands. Noise keeps no more of its energy there, over the finest
// band, than noise of the picture's neighbour correlation does
// (WeakTextureNoise::BandRatio), with the room kCoarseAllowance leaves real
// cameras and compression: such a channel's coarser bands are held to that.

#include "noise/profile/NoiseProfile.h"

struct UnreadColourShape {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBands = 4;
  // How much more of its energy the noise of a real photograph may keep in
  // the coarser bands than the blurred-noise family of its correlation
  // (white noise where none was measured) does.
  static constexpr float kCoarseAllowance = 2.0f;

  // Holds the coarser band means of each colour-difference working record
  // of `target` not marked `read` (its quiet spots could not be read) to its
  // finest band's mean times the band ratio of noise of the widest of the
  // RGB channels' neighbour correlations (-1 where not measured) times
  // kCoarseAllowance. True when any band was lowered.
  static bool Apply(const float (&neighbourCorrelation)[3], const bool (&read)[kRecords], NoiseProfile& target);
};
