#pragma once
// The coarser bands of the colour-difference channels that the picture's
// quiet spots could not read held to the shape of noise.
//
// Where every window of the picture reaches a clipped sample (saturated
// sweets on white, a cartoon's flat colours), the colour channels' quiet
// spots say nothing, and only the build area's Gaussian-share test checks
// them. The coarser a band, the farther its windows reach, so a picture
// can have its finest bands read and its coarser ones not. A colour edge in
// the area passes that test while it fills the coarser bands. Noise keeps
// no more of its energy there, over the finest band, than noise of the
// picture's neighbour correlation does (WeakTextureNoise::BandRatio), with
// the room kCoarseAllowance leaves real cameras and compression: such a
// band is held to that.

#include "noise/profile/NoiseProfile.h"

struct UnreadColourShape {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  static constexpr int kBands = 4;
  // How much more of its energy the noise of a real photograph may keep in
  // the coarser bands than the blurred-noise family of its correlation
  // (white noise where none was measured) does.
  static constexpr float kCoarseAllowance = 2.0f;

  // Holds each coarser band mean of a colour-difference working record of
  // `target` not marked `read` (its quiet spots could not be read; band 0
  // is never held) to the record's finest band mean times the band ratio of
  // noise of the widest of the RGB channels' neighbour correlations (-1
  // where not measured) times kCoarseAllowance. True when any band was
  // lowered.
  static bool Apply(const float (&neighbourCorrelation)[3], const bool (&read)[kRecords][kBands],
                    NoiseProfile& target);
};
