// The luminance the Gaussian-share test took below the picture's noise,
// taken back toward its quiet spots. The levels are those of a coin
// photograph whose build area caught the rim of a coin: the test left the
// luminance's mean at under half of what the quiet spots show, its
// percentiles at 3.6 times that mean, where noise shows 1.9 times.

#include <gtest/gtest.h>

#include <cmath>

#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/LuminanceShareRaise.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/NoiseProfile.h"

namespace {

constexpr int kRecords = LuminanceShareRaise::kRecords;
constexpr int kBands = LuminanceShareRaise::kBands;
constexpr int kLuminance = 3;

struct Fixture {
  NoiseProfile profile;
  WeakTextureNoise blocks;
  WeakTextureNoise::Estimate ratio[kRecords][kBands];
  bool shareLowered[kRecords] = {false, false, false, true, false, false};
  ColourChannelRaise::Built built;

  Fixture() {
    profile.colourSpace = 1;  // luminance and two colour differences
    blocks.neighbourCorrelation[0] = blocks.neighbourCorrelation[1] = blocks.neighbourCorrelation[2] = 0.45f;
    blocks.confidence = blocks.coarseConfidence = 0.8f;
    const float mean[kBands] = {1.4f, 1.2f, 0.5f, 0.34f}, peak[kBands] = {5.0f, 3.8f, 1.5f, 0.53f};
    const float bound[kBands] = {3.5f, 2.8f, 2.6f, -1.0f};
    for (int r = 0; r < kRecords; ++r) {
      profile.bandStats[r].Reset();
      built.records[r].Reset();
      for (int k = 0; k < kBands; ++k) {
        profile.bandStats[r][BandStatistics::Mean(k)] = mean[k];
        profile.bandStats[r][BandStatistics::Threshold(k)] = peak[k];
        // The area read 3.5 times the levels the test left.
        built.records[r][BandStatistics::Mean(k)] = 3.5f * mean[k];
        built.records[r][BandStatistics::Threshold(k)] = 3.5f * peak[k];
        ratio[r][k].quiet = ratio[r][k].bound = bound[k];
      }
    }
  }
  bool Apply() { return LuminanceShareRaise::Apply(blocks, ratio, shareLowered, built, profile); }
  float Peak(int r, int k) const { return profile.bandStats[r][BandStatistics::Threshold(k)]; }
};

// What the filter would read at the quiet spots' noise: their mean level
// (bound times mean) trusted as far as the band's confidence, times the
// percentile over the mean that noise of the picture's correlation shows.
float QuietPeak(const Fixture& f, int k) {
  return f.ratio[kLuminance][k].bound * f.blocks.BandConfidence(k) *
         f.profile.bandStats[kLuminance][BandStatistics::Mean(k)] * f.blocks.WidestPeakRatio(k);
}

TEST(LuminanceShareRaise, LuminanceLeftBelowItsQuietSpotsRisesTowardThem) {
  Fixture f;
  float quiet[kBands];
  for (int k = 0; k < kBands; ++k) quiet[k] = QuietPeak(f, k);
  const float before[kBands] = {f.Peak(kLuminance, 0), f.Peak(kLuminance, 1), f.Peak(kLuminance, 2),
                                f.Peak(kLuminance, 3)};
  ASSERT_GT(quiet[0], 1.2f * before[0]) << "the fixture must leave the luminance below its noise";
  ASSERT_TRUE(f.Apply());
  // The finest band reaches its quiet spots' level exactly: within the
  // bound, never above it.
  EXPECT_NEAR(f.Peak(kLuminance, 0), quiet[0], 1e-4f * quiet[0]);
  float finer = f.Peak(kLuminance, 0) / before[0];
  for (int k = 1; k < kBands; ++k) {
    const float factor = f.Peak(kLuminance, k) / before[k];
    EXPECT_GT(factor, EqualizerNoiseLimit::kBlockMargin) << "band " << k;
    // No coarser band more than a finer one; band 3, without quiet spots
    // of its own, follows band 2.
    EXPECT_LE(factor, finer * 1.0001f) << "band " << k;
    if (k < 3) {
      EXPECT_LE(f.Peak(kLuminance, k), quiet[k] * 1.0001f) << "band " << k;
    }
    finer = factor;
  }
  EXPECT_FLOAT_EQ(f.Peak(kLuminance, 3) / before[3], f.Peak(kLuminance, 2) / before[2]);
  // Mean and percentiles rise together: the band's shape stays.
  EXPECT_NEAR(f.profile.bandStats[kLuminance][BandStatistics::Mean(0)] / f.Peak(kLuminance, 0), 1.4f / 5.0f, 1e-5f);
  // The colour differences are left to their own raise.
  for (int r : {4, 5})
    for (int k = 0; k < kBands; ++k) EXPECT_EQ(f.Peak(r, k), before[k]) << "record " << r;
}

TEST(LuminanceShareRaise, NeverAboveTheAreasLevel) {
  Fixture f;
  for (int k = 0; k < kBands; ++k) f.ratio[kLuminance][k].bound = 40.0f;
  ASSERT_TRUE(f.Apply());
  for (int k = 0; k < kBands; ++k)
    EXPECT_NEAR(f.Peak(kLuminance, k), f.built.records[kLuminance][BandStatistics::Threshold(k)],
                1e-4f * f.Peak(kLuminance, k))
        << "band " << k;
}

// Each case leaves every level as it was.
TEST(LuminanceShareRaise, LevelsStayWhereNothingShowsThemTooLow) {
  struct Case {
    const char* name;
    void (*change)(Fixture&);
  } cases[] = {
      {"the test did not lower it", [](Fixture& f) { f.shareLowered[kLuminance] = false; }},
      {"a colour difference the test lowered",
       [](Fixture& f) {
         f.shareLowered[kLuminance] = false;
         f.shareLowered[4] = true;
       }},
      {"no quiet spot in the finest band", [](Fixture& f) { f.ratio[kLuminance][0].bound = -1.0f; }},
      {"within the margin of its quiet spots", [](Fixture& f) { f.ratio[kLuminance][0].bound = 2.2f; }},
      {"quiet spots not trusted", [](Fixture& f) { f.blocks.confidence = 0.3f; }},
      {"no neighbour correlation measured",
       [](Fixture& f) {
         for (float& n : f.blocks.neighbourCorrelation) n = -1.0f;
       }},
      {"the area read no more", [](Fixture& f) { f.built.records[kLuminance] = f.profile.bandStats[kLuminance]; }},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.change(f);
    const NoiseProfile before = f.profile;
    EXPECT_FALSE(f.Apply()) << c.name;
    for (int r = 0; r < kRecords; ++r)
      for (int i = 0; i < BandStatistics::kCount; ++i)
        EXPECT_EQ(f.profile.bandStats[r][i], before.bandStats[r][i]) << c.name;
  }
}

// In the RGB working space every channel is luminance-like.
TEST(LuminanceShareRaise, RgbWorkingChannelsAreLuminance) {
  Fixture f;
  f.profile.colourSpace = 0;
  f.shareLowered[4] = true;
  ASSERT_TRUE(f.Apply());
  EXPECT_GT(f.Peak(4, 0), 5.0f * EqualizerNoiseLimit::kBlockMargin);
  EXPECT_EQ(f.Peak(5, 0), 5.0f);
}

}  // namespace
