// Building profiles from areas the search would never propose: larger than
// 256 pixels, smaller than the analysis needs, 16-bit, or holding NaN and
// infinities. Every build completes, and every built profile saves and
// loads again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AnalysisImages.h"
#include "noise/support/ProfileFixtures.h"

namespace {

// Clears before choosing the colour space, so a profile used for an earlier build starts afresh.
// The engine lives only for this call and writes through the pointer, so the results remain in the
// caller's profile. The callers expect 1 for a completed build.
int32_t BuildFrom(const Image& area, NoiseProfile& profile) {
  profile.Clear();
  profile.colourSpace = 2;
  FilterEngine engine;
  engine.SetProfile(&profile);
  return engine.BuildProfile(area, 1);
}

// Saves, loads into a fresh profile and compares what the file carries.
void ExpectRoundTrip(const NoiseProfile& profile) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("built.dnp");
  ASSERT_EQ(profile.Save(path.c_str(), true), 0);
  NoiseProfile loaded;
  // Starts out true so that the check below proves Load itself set it to false.
  bool rebuild = true;
  ASSERT_EQ(loaded.Load(path.c_str(), rebuild), 0);
  EXPECT_FALSE(rebuild);
  // Compared byte for byte, so even a NaN entry must come back with the same bits, where a float
  // comparison would fail on it.
  EXPECT_EQ(std::memcmp(loaded.AnalysisBlock(), profile.AnalysisBlock(), NoiseProfile::AnalysisBlockSize), 0);
  EXPECT_EQ(std::memcmp(loaded.equalizer.points, profile.equalizer.points, sizeof profile.equalizer.points), 0);
  ASSERT_EQ(loaded.hasSample, 1);
  EXPECT_EQ(loaded.sampleWidth, profile.sampleWidth);
  EXPECT_EQ(loaded.sampleHeight, profile.sampleHeight);
  Image sample;
  EXPECT_TRUE(loaded.DecodeSampleImage(sample));
}

// Both sides exceed 256, so the build has to cope with the excess and the stored sample has to be
// cut down.
TEST(ProfileBuildEdges, LargeAreaBuildsAndReloads) {
  Image area;
  analysis::FlatPatch(600, 400, 100.0f, 5.0f, 21, area, BitDepth8);
  NoiseProfile profile;
  ASSERT_EQ(BuildFrom(area, profile), 1);
  EXPECT_EQ(profile.scaleCount, 4);
  EXPECT_GT(profile.bandStats[0][4], 0.0f);
  // The stored sample stays within what a profile file accepts, and keeps
  // the area's pixels: its top-left part.
  ASSERT_EQ(profile.hasSample, 1);
  EXPECT_LE(profile.sampleWidth, NoiseProfile::MaxSampleSide);
  EXPECT_LE(profile.sampleHeight, NoiseProfile::MaxSampleSide);
  for (int c = 0; c < 3; ++c) EXPECT_LE(profile.samplePlaneSize[c], NoiseProfile::MaxSamplePlaneBytes);
  Image sample;
  ASSERT_TRUE(profile.DecodeSampleImage(sample));
  // The sample may be narrower than the area, so each image is indexed with its own width. Equal x
  // and y then name the same pixel only if the sample was cut from the top-left corner. The steps
  // of 37 and 41 keep the check sparse.
  for (int64_t y = 0; y < sample.height; y += 37)
    for (int64_t x = 0; x < sample.width; x += 41)
      ASSERT_EQ(sample.plane[1][y * sample.width + x], area.plane[1][y * area.width + x]);
  ExpectRoundTrip(profile);
}

TEST(ProfileBuildEdges, AreaWithinLimitsKeepsItsWholeSample) {
  Image area;
  analysis::FlatPatch(100, 300, 140.0f, 3.0f, 4, area, BitDepth16);
  NoiseProfile profile;
  ASSERT_EQ(BuildFrom(area, profile), 1);
  // The shorter side of 100 pixels gives three scales, where the 600 x 400 area above gives four.
  EXPECT_EQ(profile.scaleCount, 3);
  EXPECT_EQ(profile.sampleWidth, 100);
  EXPECT_EQ(profile.sampleHeight, 300);
  // The level reads back as the 140 the patch was made with, although the samples are 16-bit.
  EXPECT_NEAR(profile.meanLevel[0], 140.0f, 0.5f);
  ExpectRoundTrip(profile);
}

TEST(ProfileBuildEdges, NonFiniteSamplesComplete) {
  const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
  Image area;
  analysis::FlatPatch(300, 200, 120.0f, 4.0f, 9, area);
  for (int c = 0; c < 3; ++c) {
    float* p = reinterpret_cast<float*>(area.plane[c]);
    // Each channel starts at its own offset, so the bad samples fall on different pixels in each.
    // The value cycles with the step: in channel 0, pixel 0 gets NaN, pixel 53 plus infinity,
    // pixel 106 minus infinity and pixel 159 NaN again.
    for (int64_t i = c; i < area.width * area.height; i += 53) p[i] = bad[(i / 53) % 3];
  }
  NoiseProfile profile;
  ASSERT_EQ(BuildFrom(area, profile), 1);
  EXPECT_EQ(profile.hasProfile, 1);
  for (float m : profile.meanLevel) EXPECT_TRUE(std::isfinite(m));
  float overall = 0, band[4], c0, c1, c2;
  profile.NoiseLevels(overall, band, c0, c1, c2);
  const float q = profile.Quality();
  // A NaN quality fails both comparisons, so this also proves the value is a number.
  EXPECT_TRUE(q >= 0.0f && q <= 1.0f);
  ExpectRoundTrip(profile);

  // The same area all NaN: nothing measurable, still no fault.
  for (int c = 0; c < 3; ++c) {
    float* p = reinterpret_cast<float*>(area.plane[c]);
    for (int64_t i = 0; i < area.width * area.height; ++i) p[i] = bad[0];
  }
  ASSERT_EQ(BuildFrom(area, profile), 1);
  // The engine inside BuildFrom is gone by now, so fine tuning needs a new one attached to the
  // same profile.
  FilterEngine engine;
  engine.SetProfile(&profile);
  engine.FineTune(area, nullptr);
  for (const auto& channel : profile.equalizer.points)
    for (const EqPoint& p : channel) EXPECT_TRUE(std::isfinite(p.scale));
}

TEST(ProfileBuildEdges, TinyAreasTakeTheReferenceDispersion) {
  // The 40 x 300 area shows that one long side is not enough: its narrow side still leads to the
  // reference.
  for (auto [w, h] : {std::pair<int64_t, int64_t>{6, 6}, {40, 300}, {1, 1}}) {
    Image area;
    analysis::FlatPatch(w, h, 60.0f, 4.0f, 2, area);
    NoiseProfile profile;
    ASSERT_EQ(BuildFrom(area, profile), 1) << w << "x" << h;
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(std::memcmp(&profile.blockDispersion[c], &ReferenceDispersion(), sizeof(BlockDispersion)), 0);
    ExpectRoundTrip(profile);
  }
}

TEST(ProfileBuildEdges, AreaUniformityCheck) {
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  profile.colourSpace = 1;
  engine.SetProfile(&profile);
  // Zeroed first, so a sum of 3 can only come from what the call wrote.
  uint8_t flags[3] = {0, 0, 0};
  Image thin;
  synthetic::Scene scene = synthetic::MakeScene(10, 200);
  analysis::ToImage(scene.clean, scene.clean, scene.clean, thin, BitDepthFloat);
  engine.CheckAreaUniformity(thin, flags);
  EXPECT_EQ(flags[0] + flags[1] + flags[2], 3) << "too small to measure: reported uniform";

  Image flat;
  analysis::FlatPatch(128, 128, 128.0f, 4.0f, 6, flat);
  engine.CheckAreaUniformity(flat, flags);
  EXPECT_EQ(flags[0] + flags[1] + flags[2], 3);

  // An edge through the area is not noise.
  synthetic::Scene edge = synthetic::MakeScene(128, 256, 40.0f, 220.0f);
  // The noise goes in before the lower half is copied out, so the cut-out carries it too.
  synthetic::AddGaussianNoise(edge.clean, 2.0f, 1);
  // Rows 128 to 255 of the scene become a 128 x 128 area, the same size as the flat patch above,
  // so size cannot explain a different verdict.
  synthetic::Plane bottom(128, 128);
  for (int64_t y = 0; y < 128; ++y)
    for (int64_t x = 0; x < 128; ++x) bottom.at(x, y) = edge.clean.at(x, y + 128);
  Image stepped;
  analysis::ToImage(bottom, bottom, bottom, stepped, BitDepthFloat);
  engine.CheckAreaUniformity(stepped, flags);
  // The three planes are identical, so the edge shows in the luminance and not in the colour
  // differences; only the first flag is checked.
  EXPECT_EQ(flags[0], 0);
}

}  // namespace
