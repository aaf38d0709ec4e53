// Where the check takes the build area for texture and lowers it to the
// noise its finest detail shows, the coarser bands are held to the band
// ratios noise can have. Demosaiced camera noise keeps two to three times
// white noise's share of its energy there: a fur build under such noise is
// lowered to that shape, not below it, or its coarse noise is left in. A
// record whose finest band holds no level lowers its coarser ones by the
// noise share, not to nothing. Where the picture's quiet spots are too few
// to read a coarse band, the finest band's bound held to noise's shape
// witnesses for it: smooth shading under mild noise fills the coarsest
// bands of a build that the finest band finds right.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/image/Image.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/GaussianShareLimit.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/SyntheticScene.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;

// Half white noise, half white noise averaged over 3 x 3 neighbours (as
// demosaicing interpolates), `sigma` levels of each: its coarser bands keep
// 1.9 to 2.6 times white noise's share, as the red and blue channels of a
// camera do.
void AddDemosaicedNoise(float sigma, uint32_t seed, synthetic::Plane planes[3]) {
  for (int c = 0; c < 3; ++c) {
    const uint32_t s = seed + 2 * static_cast<uint32_t>(c);
    const synthetic::Plane white = synthetic::GaussianNoise(kWidth, kHeight, sigma, s);
    const synthetic::Plane blurred =
        synthetic::BoxBlur(synthetic::GaussianNoise(kWidth, kHeight, 3.0f * sigma, s + 1), 1);
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) planes[c].at(x, y) += white.at(x, y) + blurred.at(x, y);
  }
}

struct Built {
  NoiseProfile built, checked;
};

// The profile built from the area the search picks in `image`.
void BuildFromSearch(const Image& image, autoprofile::Run& run) {
  ASSERT_NE(run.engine.FindUniformArea(image, 0, run.x, run.y, run.w, run.h), 1);
  Image area;
  ASSERT_TRUE(image.CopyRect(run.x, run.y, run.w, run.h, area, image.bitDepth));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
}

// The build from the area the search picks, and the same after the check.
void BuildAndCheck(const Image& image, Built& out) {
  autoprofile::Run run;
  ASSERT_NO_FATAL_FAILURE(BuildFromSearch(image, run));
  out.built = run.profile;
  run.engine.LimitProfileToNoise(image);
  out.checked = run.profile;
}

float Ratio(const NoiseProfile& p, int r, int k) {
  return p.bandStats[r][BandStatistics::Threshold(k)] / p.bandStats[r][BandStatistics::Threshold(0)];
}

TEST(ProfileGuardCoarseShape, FurLoweredForItsTextureKeepsTheCoarseBandsOfDemosaicedNoise) {
  // The noise's own shape, from a flat patch: nothing there to lower.
  synthetic::Plane flat[3];
  for (synthetic::Plane& p : flat) p = synthetic::Plane(kWidth, kHeight, 120.0f);
  AddDemosaicedNoise(3.0f, 11, flat);
  Built patch;
  BuildAndCheck(*textured::ToImage8(flat), patch);

  synthetic::Plane fur[3];
  textured::FurPlanes(kWidth, kHeight, 45.0f, 31, fur);
  AddDemosaicedNoise(3.0f, 11, fur);
  Built coat;
  BuildAndCheck(*textured::ToImage8(fur), coat);

  int lowered = 0;
  for (int r = 0; r < 3; ++r) {
    for (int k = 1; k < 4; ++k)
      EXPECT_DOUBLE_EQ(Ratio(patch.checked, r, k), Ratio(patch.built, r, k)) << "record " << r << " band " << k;
    // The channels whose fur was taken for texture: their finest band
    // lowered, their coarser ones no further than noise's shape.
    if (!(coat.checked.bandStats[r][BandStatistics::Threshold(0)] <
          0.9f * coat.built.bandStats[r][BandStatistics::Threshold(0)]))
      continue;
    ++lowered;
    for (int k = 1; k < 4; ++k)
      EXPECT_GE(Ratio(coat.checked, r, k), 0.95f * Ratio(patch.built, r, k)) << "record " << r << " band " << k;
  }
  EXPECT_GE(lowered, 2);
}

TEST(ProfileGuardCoarseShape, AFinestBandWithoutALevelLeavesTheCoarserOnesToTheShare) {
  synthetic::Plane fur[3];
  textured::FurPlanes(kWidth, kHeight, 45.0f, 31, fur);
  AddDemosaicedNoise(3.0f, 11, fur);
  const std::unique_ptr<Image> image = textured::ToImage8(fur);
  autoprofile::Run run;
  ASSERT_NO_FATAL_FAILURE(BuildFromSearch(*image, run));
  NoiseProfile& profile = run.profile;
  for (BandStatistics& stats : profile.bandStats) stats[BandStatistics::Threshold(0)] = 0.0f;
  const NoiseProfile built = profile;
  bool meanAside[GaussianShareLimit::kRecords], lowered[GaussianShareLimit::kRecords];
  ASSERT_TRUE(GaussianShareLimit::Apply(run.engine, profile, meanAside, lowered));
  for (int r = 0; r < GaussianShareLimit::kRecords; ++r) {
    if (!lowered[r]) continue;
    for (int k = 1; k < 4; ++k) {
      const int t = BandStatistics::Threshold(k);
      EXPECT_GT(profile.bandStats[r][t], 2.0f * EqualizerNoiseLimit::kMinFactor * built.bandStats[r][t])
          << "record " << r << " band " << k;
    }
  }
}

// Gentle shading edge to edge, brightening from left to right so that each
// column of the quiet spots' blocks falls in a brightness bin of its own,
// too few to read the coarsest band: a ripple of `amplitude` levels and a
// 40-pixel period, the same in the three channels.
void ShadedPlanes(float amplitude, synthetic::Plane planes[3]) {
  constexpr float kPi = 3.14159265f;
  for (int c = 0; c < 3; ++c) planes[c] = synthetic::Plane(kWidth, kHeight, 0.0f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const float ramp = 40.0f + 180.0f * static_cast<float>(x) / static_cast<float>(kWidth);
      const float ripple = amplitude * std::sin(2.0f * kPi * static_cast<float>(x) / 40.0f) *
                           std::cos(2.0f * kPi * static_cast<float>(y) / 40.0f);
      for (int c = 0; c < 3; ++c) planes[c].at(x, y) = ramp + ripple;
    }
}

TEST(ProfileGuardCoarseShape, ShadingReadByTheCoarsestBandIsTakenDownByTheFinestBandsHold) {
  // The noise alone, on a flat patch: its coarse bands as a build reads them.
  synthetic::Plane flat[3];
  for (int c = 0; c < 3; ++c) {
    flat[c] = synthetic::Plane(kWidth, kHeight, 120.0f);
    synthetic::AddGaussianNoise(flat[c], 2.0f, 51 + static_cast<uint32_t>(c));
  }
  Built patch;
  BuildAndCheck(*textured::ToImage8(flat), patch);

  synthetic::Plane clean[3], noisy[3];
  ShadedPlanes(6.0f, clean);
  for (int c = 0; c < 3; ++c) {
    noisy[c] = clean[c];
    synthetic::AddGaussianNoise(noisy[c], 2.0f, 51 + static_cast<uint32_t>(c));
  }
  const std::unique_ptr<Image> image = textured::ToImage8(noisy);
  autoprofile::Run run;
  ASSERT_NO_FATAL_FAILURE(BuildFromSearch(*image, run));
  const NoiseProfile built = run.profile;
  Image unchecked;
  ASSERT_TRUE(run.engine.Filter(*image, unchecked, BitDepthFloat));
  // Not a doubtful area: its finest band is right.
  EXPECT_EQ(run.engine.LimitProfileToNoise(*image), 0);
  const NoiseProfile& checked = run.profile;
  for (int c = 0; c < 3; ++c) {
    const int t3 = BandStatistics::Threshold(3);
    // The shading, several times the noise in the build's coarsest band.
    ASSERT_GT(built.bandStats[c][t3], 4.0f * patch.built.bandStats[c][t3]) << "channel " << c;
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
      const EqPoint& before = built.equalizer.points[c][j];
      const EqPoint& after = checked.equalizer.points[c][j];
      EXPECT_FLOAT_EQ(after.BandLevel(0), before.BandLevel(0)) << c << " " << j;
      // Band 1 holds some of the shading too (half again the noise's level
      // in the build): it may come down toward the noise, never below it.
      const int t1 = BandStatistics::Threshold(1);
      const float level1 = checked.bandStats[c][t1] * after.BandLevel(1);
      EXPECT_LE(level1, 1.0001f * built.bandStats[c][t1] * before.BandLevel(1)) << c << " " << j;
      EXPECT_GT(level1, patch.built.bandStats[c][t1]) << c << " " << j;
      // The coarsest band brought down to about the noise's own level (the
      // bins darker than every quiet spot keep a bin's brightness reach).
      const float level = checked.bandStats[c][t3] * after.BandLevel(3);
      EXPECT_LT(level, 2.5f * patch.built.bandStats[c][t3]) << "channel " << c << " bin " << j;
      EXPECT_GT(level, 0.5f * patch.built.bandStats[c][t3]) << "channel " << c << " bin " << j;
    }
  }
  Image filtered;
  ASSERT_TRUE(run.engine.Filter(*image, filtered, BitDepthFloat));
  // The shading kept: far closer to the clean picture than the build filters it.
  EXPECT_GT(textured::Psnr(filtered, clean), textured::Psnr(unchecked, clean) + 2.0);
}

}  // namespace
