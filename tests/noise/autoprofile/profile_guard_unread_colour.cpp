// Sweets on white: saturated discs on a background clipped at white, under
// white noise. The finest bands' windows fit inside a disc and read the
// colour channels' noise there; the coarser bands' windows reach the
// clipped white everywhere and read nothing. A build area across a disc's
// edge fills the colour channels' coarser bands with that edge, and no quiet
// spot can check them: the check holds them to the shape of noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "noise/autoprofile/UnreadColourShape.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 1024;
constexpr int64_t kHeight = 768;
constexpr int kRecords = UnreadColourShape::kRecords;
constexpr int kBands = UnreadColourShape::kBands;

// Discs 40 pixels across, 12 pixels of white between them, four colours;
// white noise of 5 levels, clipped at white on the background.
std::unique_ptr<Image> Sweets(uint32_t seed) {
  const float colours[4][3] = {{220, 40, 40}, {40, 180, 60}, {50, 60, 200}, {230, 200, 40}};
  constexpr int64_t kSpacing = 52, kRadius = 20;
  synthetic::Plane planes[3];
  for (auto& p : planes) p = synthetic::Plane(kWidth, kHeight, 252.0f);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 5.0f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const int64_t cx = x / kSpacing, cy = y / kSpacing;
      const int64_t dx = x - cx * kSpacing - kSpacing / 2, dy = y - cy * kSpacing - kSpacing / 2;
      const bool inside = dx * dx + dy * dy <= kRadius * kRadius;
      for (int c = 0; c < 3; ++c) {
        if (inside) planes[c].at(x, y) = colours[(cx + 3 * cy) % 4][c];
        planes[c].at(x, y) += noise(rng);
      }
    }
  return textured::ToImage8(planes);
}

float Ratio(const NoiseProfile& p, int r, int k) {
  return p.bandStats[r][BandStatistics::Mean(k)] / p.bandStats[r][BandStatistics::Mean(0)];
}

TEST(ProfileGuardUnreadColour, ColourBandsNoQuietSpotReadsAreHeldToTheShapeOfNoise) {
  const std::unique_ptr<Image> sweets = Sweets(3);
  autoprofile::Run run;
  ASSERT_NE(run.engine.FindUniformArea(*sweets, 0, run.x, run.y, run.w, run.h), 1);
  Image area;
  ASSERT_TRUE(sweets->CopyRect(run.x, run.y, run.w, run.h, area, sweets->bitDepth));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  NoiseProfile& profile = run.profile;
  const int32_t space = profile.colourSpace;
  ASSERT_TRUE(IsValidColourSpace(space));

  // What the picture's quiet spots can read of the working channels.
  WeakTextureNoise blocks;
  ASSERT_TRUE(blocks.Measure(run.engine, *sweets));
  ASSERT_TRUE(blocks.MeasureWorkingChannels(run.engine, *sweets));
  WeakTextureNoise::Estimate ratio[kRecords][kBands];
  blocks.RecordRatios(run.engine, ratio, 3);
  float neighbour = -1.0f;
  for (float n : blocks.neighbourCorrelation) neighbour = std::max(neighbour, n);

  // The edge in the build: its colour channels' coarser bands ten times
  // what they measured, their finest band as it is.
  int colours = 0;
  for (int r = 3; r < kRecords; ++r) {
    if (ColourSpaceChannelFlags[space][r - 3] != 0) continue;
    ++colours;
    ASSERT_GE(ratio[r][0].bound, 0.0f) << "record " << r << ": the finest band reads";
    ASSERT_LT(ratio[r][3].bound, 0.0f) << "record " << r << ": the coarsest band does not";
    for (int k = 1; k < kBands; ++k) profile.bandStats[r].ScaleBand(k, 10.0f);
  }
  ASSERT_EQ(colours, 2);
  profile.UpdateChecksum();
  const NoiseProfile built = profile;
  run.engine.LimitProfileToNoise(*sweets);

  for (int r = 3; r < kRecords; ++r) {
    if (ColourSpaceChannelFlags[space][r - 3] != 0) continue;
    for (int k = 1; k < kBands; ++k) {
      if (ratio[r][k].bound >= 0.0f) continue;  // read: its quiet spots check it
      const float allowed = WeakTextureNoise::BandRatio(neighbour, k) * UnreadColourShape::kCoarseAllowance;
      EXPECT_LE(Ratio(profile, r, k), 1.001f * allowed) << "record " << r << " band " << k;
      EXPECT_LT(Ratio(profile, r, k), 0.5f * Ratio(built, r, k)) << "record " << r << " band " << k;
    }
  }
}

}  // namespace
