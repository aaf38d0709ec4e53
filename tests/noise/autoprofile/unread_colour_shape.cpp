// Colour-difference bands no quiet spot could check are held to the shape
// of noise: a coarser band keeps no more over the finest than noise of the
// picture's correlation does, with the allowance for real cameras. Bands
// their quiet spots checked, the luminance, and a build already shaped like
// noise are left alone.

#include <gtest/gtest.h>

#include "core/image/ColourSpace.h"
#include "noise/autoprofile/UnreadColourShape.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/NoiseProfile.h"

namespace {

constexpr int kRecords = UnreadColourShape::kRecords;
constexpr int kBands = UnreadColourShape::kBands;

// Every working record with band means 4 at the finest band and `coarse`
// times white noise's band ratios beyond; peaks twice the means.
void Shape(NoiseProfile& p, float coarse) {
  p.colourSpace = 1;
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < UnreadColourShape::kBands; ++k) {
      const float mean = 4.0f * (k == 0 ? 1.0f : coarse * WeakTextureNoise::BandRatio(-1.0f, k));
      p.bandStats[r][BandStatistics::Mean(k)] = mean;
      p.bandStats[r][BandStatistics::Threshold(k)] = 2.0f * mean;
    }
}

float Ratio(const NoiseProfile& p, int r, int k) {
  return p.bandStats[r][BandStatistics::Mean(k)] / p.bandStats[r][BandStatistics::Mean(0)];
}

TEST(UnreadColourShape, UnreadColourChannelsKeepTheShapeOfNoise) {
  ASSERT_NE(ColourSpaceChannelFlags[1][0], 0);  // luminance first, then two colour channels
  ASSERT_EQ(ColourSpaceChannelFlags[1][1], 0);
  const float white[3] = {-1.0f, -1.0f, -1.0f};
  const bool unread[kRecords][kBands] = {};
  bool read[kRecords][kBands] = {};
  for (bool& band : read[5]) band = true;

  NoiseProfile p;
  Shape(p, 6.0f);  // a colour edge in the area
  ASSERT_TRUE(UnreadColourShape::Apply(white, read, p));
  for (int k = 1; k < UnreadColourShape::kBands; ++k) {
    const float allowed = WeakTextureNoise::BandRatio(-1.0f, k) * UnreadColourShape::kCoarseAllowance;
    EXPECT_NEAR(Ratio(p, 4, k), allowed, 1e-4f * allowed) << "band " << k;
    EXPECT_NEAR(p.bandStats[4][BandStatistics::Threshold(k)], 2.0f * p.bandStats[4][BandStatistics::Mean(k)], 1e-3f);
    EXPECT_NEAR(Ratio(p, 3, k), 6.0f * WeakTextureNoise::BandRatio(-1.0f, k), 1e-4f) << "luminance, band " << k;
    EXPECT_NEAR(Ratio(p, 5, k), 6.0f * WeakTextureNoise::BandRatio(-1.0f, k), 1e-4f) << "read, band " << k;
  }
  EXPECT_EQ(p.bandStats[4][BandStatistics::Mean(0)], 4.0f);  // the finest band stays

  // Correlated noise keeps more in its coarser bands: the allowance follows
  // the widest of the RGB channels' correlations.
  const float correlated[3] = {0.2f, 0.45f, -1.0f};
  NoiseProfile q;
  Shape(q, 20.0f);
  ASSERT_TRUE(UnreadColourShape::Apply(correlated, unread, q));
  EXPECT_NEAR(Ratio(q, 4, 1), WeakTextureNoise::BandRatio(0.45f, 1) * UnreadColourShape::kCoarseAllowance, 1e-4f);
  EXPECT_GT(Ratio(q, 4, 1), Ratio(p, 4, 1));

  // A build shaped like noise, or a colour space without colour channels,
  // is left alone.
  NoiseProfile noise;
  Shape(noise, 1.5f);
  EXPECT_FALSE(UnreadColourShape::Apply(correlated, unread, noise));
  NoiseProfile rgb;
  Shape(rgb, 6.0f);
  rgb.colourSpace = 0;
  EXPECT_FALSE(UnreadColourShape::Apply(white, unread, rgb));
  rgb.colourSpace = 99;
  EXPECT_FALSE(UnreadColourShape::Apply(white, unread, rgb));
}

// A large picture of sweets on white: every colour channel's finest bands
// read, the coarser ones, whose windows reach the clipped white, not. Only
// the unread bands are held.
TEST(UnreadColourShape, OnlyTheBandsLeftUnreadAreHeld) {
  const float white[3] = {-1.0f, -1.0f, -1.0f};
  bool read[kRecords][kBands];
  for (auto& record : read)
    for (int k = 0; k < kBands; ++k) record[k] = k < 2;
  NoiseProfile p;
  Shape(p, 6.0f);
  ASSERT_TRUE(UnreadColourShape::Apply(white, read, p));
  for (int r = 4; r < kRecords; ++r) {
    EXPECT_NEAR(Ratio(p, r, 1), 6.0f * WeakTextureNoise::BandRatio(-1.0f, 1), 1e-4f) << "read, record " << r;
    for (int k = 2; k < kBands; ++k) {
      const float allowed = WeakTextureNoise::BandRatio(-1.0f, k) * UnreadColourShape::kCoarseAllowance;
      EXPECT_NEAR(Ratio(p, r, k), allowed, 1e-4f * allowed) << "record " << r << ", band " << k;
    }
  }
  EXPECT_NEAR(Ratio(p, 3, 3), 6.0f * WeakTextureNoise::BandRatio(-1.0f, 3), 1e-4f) << "luminance";
}

}  // namespace
