// The equalizer brought down to the quiet spots' bounds: measured bins to
// their own bound, bins without one by their neighbours, the bins darker
// than every witness kept within one bin's brightness reach of the darkest
// one, as far as the quiet spots are trusted, and the brighter ones within
// the brightness reach of the brightest. Points fine-tuning filled in
// brought up to their bin's bound.

#include <gtest/gtest.h>

#include <cmath>

#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/PeakShapeLimit.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/ProfileEqualizer.h"

namespace {

constexpr int kBins = WeakTextureNoise::kBins;
constexpr int kBands = WeakTextureNoise::kBands;
constexpr float kMargin = EqualizerNoiseLimit::kBlockMargin;

// Quiet spots that bound every band at `bound` (relative to the profile's
// band means) in bins [first, last] of every channel, none elsewhere.
WeakTextureNoise Witnesses(int first, int last, float bound, float confidence) {
  WeakTextureNoise blocks;
  for (int c = 0; c < 3; ++c)
    for (int j = first; j <= last; ++j)
      for (int k = 0; k < kBands; ++k) blocks.bin[c][j][k] = {bound, bound, 1.0f};
  blocks.confidence = blocks.coarseConfidence = confidence;
  return blocks;
}

float Level(const ProfileEqualizer& eq, int c, int j, int k) {
  return eq.points[c][j].scale * eq.points[c][j].bandFactor[k];
}

TEST(EqualizerNoiseLimit, DarkBinsWithoutWitnessesKeepOneBinsReach) {
  // Witnesses in bins 2-6 allow half the built level. Bins 7 and 8 take the
  // nearest witness's factor; the darker bins 0 and 1 may stand one bin's
  // reach (the square root of 2 between bins 0, 1 and 2) above the darkest
  // witness's allowed level, to the power of the confidence, never higher
  // than built and never lower than that witness's factor.
  const float reach = std::sqrt(2.0f);
  struct Case {
    const char* what;
    float confidence;
    float darkLevel;  // as built in bins 0 and 1
    float expected;   // their level afterwards
  } cases[] = {
      {"trusted, built at the witness's level", 1.0f, 1.0f, 0.5f * kMargin * reach},
      {"half trusted", 0.5f, 1.0f, 0.5f * 0.5f * kMargin * std::pow(reach, 0.5f)},
      {"built far above the reach: the witness's factor", 1.0f, 4.0f, 4.0f * 0.5f * kMargin},
      {"built below the reach: as built", 1.0f, 0.6f, 0.6f},
  };
  for (const Case& test : cases) {
    ProfileEqualizer eq;
    eq.Reset();
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 2; ++j) eq.points[c][j].scale = test.darkLevel;
    const WeakTextureNoise blocks = Witnesses(2, 6, 0.5f, test.confidence);
    EXPECT_TRUE(EqualizerNoiseLimit::Apply(blocks, eq)) << test.what;
    const float measured = 0.5f * test.confidence * kMargin;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < kBands; ++k) {
        for (int j = 2; j < kBins; ++j) EXPECT_NEAR(Level(eq, c, j, k), measured, 1e-5f) << test.what << " bin " << j;
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(Level(eq, c, j, k), test.expected, 1e-5f) << test.what << " bin " << j;
      }
  }
}

TEST(EqualizerNoiseLimit, InterpolatesBetweenWitnessesAndLeavesLevelsWithinReach) {
  // Witnesses at bins 2 and 6 (the bins between have none) allow 0.4 and
  // 0.8 of the level: the bins between take the factor on the line between
  // them. A profile within every bound is left as it is.
  WeakTextureNoise blocks = Witnesses(2, 2, 0.4f / kMargin, 1.0f);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kBands; ++k) blocks.bin[c][6][k] = {0.8f / kMargin, 0.8f / kMargin, 1.0f};
  ProfileEqualizer eq;
  eq.Reset();
  ASSERT_TRUE(EqualizerNoiseLimit::Apply(blocks, eq));
  for (int j = 2; j <= 6; ++j) EXPECT_NEAR(Level(eq, 1, j, 0), 0.4f + 0.1f * float(j - 2), 1e-5f) << "bin " << j;
  EXPECT_NEAR(Level(eq, 1, 8, 3), 0.8f, 1e-5f);

  ProfileEqualizer within;
  within.Reset();
  EXPECT_FALSE(EqualizerNoiseLimit::Apply(Witnesses(0, 8, 1.0f, 1.0f), within));
  EXPECT_FALSE(EqualizerNoiseLimit::Apply(WeakTextureNoise(), within));  // nothing measured
  EXPECT_EQ(Level(within, 0, 0, 0), 1.0f);
}

TEST(EqualizerNoiseLimit, BrightBinsBeyondTheWitnessesRiseNoFasterThanPhotonNoise) {
  // Witnesses in bins 2-4 allow half the built level 1. Fine-tuning read
  // bins 5-8 at `brightLevel`: a gentle rise keeps the brightest witness's
  // factor, a jump (texture at a brightness no quiet spot checks) is held to
  // that witness's allowed level widened by the brightness reach.
  struct Case {
    const char* what;
    float brightLevel;
    bool capped;
  } cases[] = {
      {"within the reach: the witness's factor", 1.05f, false},
      {"four times higher: the reach", 4.0f, true},
  };
  const float allowed = 0.5f * kMargin;
  for (const Case& test : cases) {
    ProfileEqualizer eq;
    eq.Reset();
    for (int c = 0; c < 3; ++c)
      for (int j = 5; j < kBins; ++j) eq.points[c][j].scale = test.brightLevel;
    ASSERT_TRUE(EqualizerNoiseLimit::Apply(Witnesses(2, 4, 0.5f, 1.0f), eq)) << test.what;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < kBands; ++k)
        for (int j = 5; j < kBins; ++j) {
          const float expected =
              test.capped ? allowed * WeakTextureNoise::BrightnessReach(j, 4) : allowed * test.brightLevel;
          EXPECT_NEAR(Level(eq, c, j, k), expected, 1e-5f) << test.what << " bin " << j;
          EXPECT_LE(Level(eq, c, j, k), allowed * WeakTextureNoise::BrightnessReach(j, 4) * 1.0001f);
        }
  }
}

TEST(EqualizerNoiseLimit, RaisesFilledInPointsToTheirBinsBound) {
  // Bound 2 in every band of bins 3-5 (coarser bands' bound lower in bin 5,
  // the least over the bands decides); the built level is 1 everywhere, or
  // as the case says. A level is raised only when the bound stands more
  // than the lowering's margin above it.
  struct Case {
    const char* what;
    bool filledIn;
    float confidence;
    float builtLevel;
    float expected[3];  // bins 3, 4, 5, band 0
  } cases[] = {
      {"filled in, trusted", true, 1.0f, 1.0f, {2.0f, 2.0f, 1.5f}},
      {"filled in, half trusted", true, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f}},
      {"filled in far below: at most kMaxRaise", true, 1.0f, 0.1f, {0.8f, 0.8f, 0.8f}},
      {"filled in above the bound: as built", true, 1.0f, 3.0f, {3.0f, 3.0f, 3.0f}},
      {"filled in within the margin below it: as built", true, 1.0f, 1.8f, {1.8f, 1.8f, 1.8f}},
      {"measured: as built", false, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& test : cases) {
    WeakTextureNoise blocks = Witnesses(3, 5, 2.0f, test.confidence);
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k < kBands; ++k) blocks.bin[c][5][k].bound = 1.5f;
    ProfileEqualizer eq;
    eq.Reset();
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < kBins; ++j) {
        eq.points[c][j].scale = test.builtLevel;
        eq.points[c][j].autoFilled = test.filledIn ? 1 : 0;
      }
    const bool raised = EqualizerNoiseLimit::RaiseFilledIn(blocks, nullptr, eq);
    EXPECT_EQ(raised, test.expected[0] > test.builtLevel) << test.what;
    for (int c = 0; c < 3; ++c) {
      for (int j = 3; j <= 5; ++j) {
        EXPECT_NEAR(Level(eq, c, j, 0), test.expected[j - 3], 1e-5f) << test.what << " bin " << j;
        // One factor for every band: the band shape of the build stays.
        EXPECT_NEAR(Level(eq, c, j, 3), Level(eq, c, j, 0), 1e-5f) << test.what << " bin " << j;
      }
      // Bins the quiet spots did not reach stay as built.
      for (int j : {0, 2, 6, 8}) EXPECT_EQ(Level(eq, c, j, 0), test.builtLevel) << test.what << " bin " << j;
    }
  }

  // A bin where only one channel's quiet spots stand above its filled-in
  // level (texture of one colour) stays; where two do, both rise.
  WeakTextureNoise blocks = Witnesses(3, 3, 0.5f, 1.0f);
  for (int k = 0; k < kBands; ++k) {
    blocks.bin[2][3][k] = {2.0f, 2.0f, 1.0f};
    blocks.bin[1][4][k] = blocks.bin[2][4][k] = {2.0f, 2.0f, 1.0f};
  }
  ProfileEqualizer eq;
  eq.Reset();
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < kBins; ++j) eq.points[c][j].autoFilled = 1;
  EXPECT_TRUE(EqualizerNoiseLimit::RaiseFilledIn(blocks, nullptr, eq));
  EXPECT_EQ(Level(eq, 2, 3, 0), 1.0f);
  EXPECT_NEAR(Level(eq, 1, 4, 0), 2.0f, 1e-5f);
  EXPECT_NEAR(Level(eq, 2, 4, 0), 2.0f, 1e-5f);
  EXPECT_EQ(Level(eq, 0, 4, 0), 1.0f);
}

}  // namespace

namespace {

TEST(EqualizerNoiseLimit, RaiseCarriesNoOutlinesThresholdIntoTheFilter) {
  // A filled-in level half its bins' bound: raised twice over by the means.
  // Where the build area's thresholds stand within the room over its
  // means, the raise stands; where an outline lifted them (a bubble's rim
  // on white: 8 times what noise shows), the raise may take the threshold
  // no higher than the room allows, and here takes none.
  WeakTextureNoise blocks = Witnesses(3, 5, 2.0f, 1.0f);
  for (float& n : blocks.neighbourCorrelation) n = 0.0f;
  struct Case {
    const char* what;
    float over;    // the build's threshold over its mean, in noise's ratios
    float raised;  // the level afterwards
  } cases[] = {
      {"as noise", 1.0f, 2.0f},
      {"at the room", PeakShapeLimit::kRaisePeakRoom, 2.0f},
      {"an outline, 8 times noise's", 8.0f, 1.0f},
  };
  for (const Case& test : cases) {
    BandStatistics rgb[3];
    for (BandStatistics& record : rgb) {
      record.Reset();
      for (int k = 0; k < kBands; ++k) {
        record[BandStatistics::Mean(k)] = 1.0f;
        record[BandStatistics::Threshold(k)] = test.over * blocks.WidestPeakRatio(k);
      }
    }
    ProfileEqualizer eq;
    eq.Reset();
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < kBins; ++j) eq.points[c][j].autoFilled = 1;
    EXPECT_EQ(EqualizerNoiseLimit::RaiseFilledIn(blocks, rgb, eq), test.raised > 1.0f) << test.what;
    for (int c = 0; c < 3; ++c)
      for (int j = 3; j <= 5; ++j) EXPECT_NEAR(Level(eq, c, j, 0), test.raised, 1e-4f) << test.what << " bin " << j;
  }
  // The same outline's threshold over its mean, where noise's is unknown
  // (no neighbour correlation measured): the raise stands.
  WeakTextureNoise unknown = Witnesses(3, 5, 2.0f, 1.0f);
  BandStatistics rgb[3];
  for (BandStatistics& record : rgb) {
    record.Reset();
    for (int k = 0; k < kBands; ++k) {
      record[BandStatistics::Mean(k)] = 1.0f;
      record[BandStatistics::Threshold(k)] = 20.0f;
    }
  }
  ProfileEqualizer eq;
  eq.Reset();
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < kBins; ++j) eq.points[c][j].autoFilled = 1;
  EXPECT_TRUE(EqualizerNoiseLimit::RaiseFilledIn(unknown, rgb, eq));
  EXPECT_NEAR(Level(eq, 0, 4, 0), 2.0f, 1e-4f);
}

}  // namespace
