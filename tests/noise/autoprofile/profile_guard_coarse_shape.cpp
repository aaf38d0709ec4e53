// Where the check takes the build area for texture and lowers it to the
// noise its finest detail shows, the coarser bands are held to the band
// ratios noise can have. Demosaiced camera noise keeps two to three times
// white noise's share of its energy there: a fur build under such noise is
// lowered to that shape, not below it, or its coarse noise is left in. A
// record whose finest band holds no level lowers its coarser ones by the
// noise share, not to nothing.

#include <gtest/gtest.h>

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

}  // namespace
