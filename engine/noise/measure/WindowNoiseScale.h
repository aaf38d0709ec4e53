#pragma once
// What a window inside a block of the picture would read had it lain at the
// block's brightness: the noise a profile expects grows with brightness
// (photon noise), so in linear data a window on a dark coat beside a bright
// sky in the same block reads far less than the block's brightness has,
// and the quietest windows of the block's bin are then the dark ones. Such
// a window's level is raised by how much more noise the profile's curve
// expects at the block's brightness than at its own, no further than
// photon noise can grow (the square root of the ratio of the two levels).
//
// Only darker windows are raised: a window brighter than its block is left
// as read. A profile's curve that texture has bumped up in one bin would
// otherwise lower the windows of that brightness wherever they lie, and so
// the quiet end of every other bin.
//
// Below the darkest brightness the profile measured, its curve is filled in
// flat, which in linear data holds the shadows' noise far too high: a
// window on a level-8 coat would not be raised at all toward its level-40
// block. Where the curve's two darkest measured points rise as read plus
// photon noise does (noise growing as the level to a power between
// kMinDarkSlope and kMaxDarkSlope: photon noise alone gives 1/2, gamma
// encoding flattens it, a texture bump rises steeper) in all three RGB
// channels of a band, the dark end is taken from that model through the
// two points instead (variance a + b x level), read no lower than
// kDarkFloor; the reach then follows the model too. Curves that do not rise
// so keep their dark end as filled in.

#include <cstdint>
#include <vector>

#include "noise/profile/ProfileEqualizer.h"

class WindowNoiseScale {
 public:
  static constexpr int64_t kSide = 64;
  static constexpr int kBands = 4;

  // The profile's equalizer, and the weights the working channels mix the
  // RGB curves with, weights[band][record - 3], as the filter's noise maps
  // do; once for all blocks.
  void SetCurves(const ProfileEqualizer& equalizer, const float weights[kBands][3][3]);
  // The block: its RGB planes (kSide squared, row after row) and their
  // means.
  void SetBlock(const float* red, const float* green, const float* blue, const float means[3]);
  // The record whose windows are read in this block: RGB 0-2, 3-5 the
  // working channels. After SetCurves and SetBlock.
  void SetRecord(int record);
  // The factor for the window of `band` over block samples [x0, x1) x
  // [y0, y1): 1 or more; 1 before SetRecord.
  float At(int band, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;

  // How much stronger photon noise can be at level a than at b, or the
  // other way round: the square root of their ratio, the larger over the
  // smaller, both held at `floor` or more (the darkest levels hold read
  // noise).
  static float LevelReach(float a, float b, float floor = 16.0f);
  // The level the profile's equalizer gives record `record` in `band` at
  // RGB brightness `means`: its own curve for the RGB records, the three
  // curves mixed by `weights` (NoiseMapBandWeights) as the filter's noise
  // maps mix them for the working channels.
  static float ExpectedLevel(const ProfileEqualizer& eq, int record, int band, const float means[3],
                             const float weights[3]);

  // The powers of the level between which a rise of the measured curve is
  // taken for read and photon noise: a flatter one leaves the dark end
  // much as filled in, and one far steeper than photon noise's 1/2 is
  // texture that bumped up the brighter point.
  static constexpr float kMinDarkSlope = 0.3f;
  static constexpr float kMaxDarkSlope = 0.7f;
  // Below two codes, quantisation rather than photon noise sets the level.
  static constexpr float kDarkFloor = 2.0f;

 private:
  std::vector<double> sums = std::vector<double>(3 * (kSide + 1) * (kSide + 1), 0.0);
  float blockMean[3] = {};
  const ProfileEqualizer* equalizer = nullptr;
  int record = 0;
  bool recordSet = false;
  float weights[kBands][3][3] = {};
  float mix[kBands][3] = {};
  float blockLevel[kBands] = {};
  // A channel's dark end in one band: below `below` the model's level
  // sqrt(a + b x level) stands for the curve (below -1: none).
  struct DarkEnd {
    float below = -1.0f;
    float a = 0.0f;
    float b = 0.0f;
  };
  DarkEnd dark[3][kBands];
  void FitDarkEnds();
  // The level channel c's curve gives `band` at `mean`, or the dark end's
  // where that is lower; `modelled` tells which.
  float ChannelLevel(int c, int band, float mean, bool& modelled) const;
};
