// The working channels' percentiles held to the shape of the picture's
// noise. The levels are those of a coin photograph whose build area caught
// a coin's rim: percentiles 2.9 times the mean in the colour differences
// and 3.6 times in the luminance, where the picture's noise shows 1.9.

#include <gtest/gtest.h>

#include <string>

#include "noise/autoprofile/PeakShapeLimit.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/NoiseProfile.h"

namespace {

constexpr int kRecords = PeakShapeLimit::kRecords;
constexpr int kBands = WeakTextureNoise::kBands;

struct Fixture {
  NoiseProfile profile;
  WeakTextureNoise blocks;
  bool skip[kRecords] = {};

  Fixture() {
    profile.colourSpace = 1;  // luminance and two colour differences
    for (float& n : blocks.neighbourCorrelation) n = 0.45f;
    for (int r = 0; r < kRecords; ++r) {
      profile.bandStats[r].Reset();
      const float over = r == 3 ? 3.6f : 2.9f;
      for (int k = 0; k < kBands; ++k) {
        const float mean = 2.0f / static_cast<float>(k + 1);
        profile.bandStats[r][BandStatistics::Mean(k)] = mean;
        profile.bandStats[r][BandStatistics::Threshold(k)] = over * mean;
        // A directional percentile follows the threshold.
        profile.bandStats[r][BandStatistics::Directional(1, k, 0)] = 1.5f * over * mean;
      }
    }
  }
  float Over(int r, int k) const {
    return profile.bandStats[r][BandStatistics::Threshold(k)] / profile.bandStats[r][BandStatistics::Mean(k)];
  }
};

// What noise of the picture's correlation (camera-like: 0.45) allows over
// the mean.
float Allowed(const Fixture& f, int k) { return f.blocks.WidestPeakRatio(k) * PeakShapeLimit::kPeakTolerance; }

TEST(PeakShapeLimit, PercentilesFollowTheShapeOfTheNoiseOverAnUnchangedMean) {
  for (bool compressed : {false, true}) {
    Fixture f;
    const NoiseProfile before = f.profile;
    ASSERT_LT(Allowed(f, 0), 2.9f) << "the fixture must stand above the noise's shape";
    ASSERT_TRUE(PeakShapeLimit::Apply(f.blocks, f.skip, compressed, f.profile));
    // A compressed picture's luminance has the room its blocks need.
    const float room = compressed ? PeakShapeLimit::kCompressedPeakTolerance : PeakShapeLimit::kPeakTolerance;
    for (int r = 0; r < kRecords; ++r)
      for (int k = 0; k < kBands; ++k) {
        const BandStatistics& now = f.profile.bandStats[r];
        const BandStatistics& was = before.bandStats[r];
        EXPECT_EQ(now[BandStatistics::Mean(k)], was[BandStatistics::Mean(k)]) << "record " << r;
        // The luminance always; the colour differences unless the picture is
        // compressed; the RGB records never.
        const bool held = r == 3 || (r > 3 && !compressed);
        const std::string what = "record " + std::to_string(r) + " band " + std::to_string(k) +
                                 (compressed ? ", compressed" : "");
        if (held) {
          EXPECT_NEAR(f.Over(r, k), f.blocks.WidestPeakRatio(k) * room, 1e-4f) << what;
          EXPECT_FLOAT_EQ(now[BandStatistics::Directional(1, k, 0)] / now[BandStatistics::Threshold(k)], 1.5f)
              << what;
        } else {
          EXPECT_EQ(now[BandStatistics::Threshold(k)], was[BandStatistics::Threshold(k)]) << what;
        }
      }
  }
}

// Percentiles 1.2 times what the noise's shape shows: camera noise, which
// mixes white and blurred parts, may read so; white noise may not, except in
// the coarsest band, which a few dozen windows give. Between the two the
// room grows with the neighbour correlation.
TEST(PeakShapeLimit, WhiteNoiseHasLessRoomThanCameraNoise) {
  struct Case {
    float neighbour, finer;  // the room left in the finer bands
  } cases[] = {{-0.08f, PeakShapeLimit::kWhitePeakTolerance},
               {0.0f, PeakShapeLimit::kWhitePeakTolerance},
               {0.15f, 0.5f * (PeakShapeLimit::kWhitePeakTolerance + PeakShapeLimit::kPeakTolerance)},
               {0.45f, 1.2f}};
  for (const Case& c : cases) {
    Fixture f;
    for (float& n : f.blocks.neighbourCorrelation) n = c.neighbour;
    for (int r = 3; r < kRecords; ++r)
      for (int k = 0; k < kBands; ++k)
        f.profile.bandStats[r][BandStatistics::Threshold(k)] =
            1.2f * f.blocks.WidestPeakRatio(k) * f.profile.bandStats[r][BandStatistics::Mean(k)];
    PeakShapeLimit::Apply(f.blocks, f.skip, false, f.profile);
    for (int r = 3; r < kRecords; ++r)
      for (int k = 0; k < kBands; ++k)
        EXPECT_NEAR(f.Over(r, k) / f.blocks.WidestPeakRatio(k), k < kBands - 1 ? c.finer : 1.2f, 1e-4f)
            << "correlation " << c.neighbour << " record " << r << " band " << k;
  }
}

// Each case leaves every level as it was.
TEST(PeakShapeLimit, LevelsStayWhereTheyFollowTheNoiseOrItsShapeIsUnknown) {
  struct Case {
    const char* name;
    void (*change)(Fixture&);
  } cases[] = {
      {"records whose mean does not follow the noise",
       [](Fixture& f) {
         for (int r = 3; r < kRecords; ++r) f.skip[r] = true;
       }},
      {"within the tolerance",
       [](Fixture& f) {
         for (int r = 3; r < kRecords; ++r)
           for (int k = 0; k < kBands; ++k)
             f.profile.bandStats[r][BandStatistics::Threshold(k)] =
                 0.999f * Allowed(f, k) * f.profile.bandStats[r][BandStatistics::Mean(k)];
       }},
      {"no neighbour correlation measured",
       [](Fixture& f) {
         for (float& n : f.blocks.neighbourCorrelation) n = -1.0f;
       }},
      {"no mean measured",
       [](Fixture& f) {
         for (int r = 3; r < kRecords; ++r)
           for (int k = 0; k < kBands; ++k) f.profile.bandStats[r][BandStatistics::Mean(k)] = -1.0f;
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.change(f);
    const NoiseProfile before = f.profile;
    EXPECT_FALSE(PeakShapeLimit::Apply(f.blocks, f.skip, false, f.profile)) << c.name;
    for (int r = 0; r < kRecords; ++r)
      for (int i = 0; i < BandStatistics::kCount; ++i)
        EXPECT_EQ(f.profile.bandStats[r][i], before.bandStats[r][i]) << c.name;
  }
}

}  // namespace
