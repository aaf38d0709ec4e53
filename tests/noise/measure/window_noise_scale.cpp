// A window's level read as it would read at its block's brightness: raised
// where the profile expects less noise at the window's own brightness, by
// the profile's curve but never beyond what photon noise allows, and never
// lowered; below the darkest measured point, by read and photon noise
// through the measured points where they rise so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "noise/measure/WindowNoiseScale.h"
#include "noise/profile/ProfileEqualizer.h"

namespace {

constexpr int64_t kSide = WindowNoiseScale::kSide;

// An equalizer whose every channel and band follows (a + b x level) to the
// power p at its points (32 apart), over that at 128: p = 1/2 for read and
// photon noise.
ProfileEqualizer Curve(float a, float b, float p) {
  ProfileEqualizer eq;
  eq.Reset();
  for (auto& channel : eq.points)
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j)
      channel[j].scale = std::pow((a + b * 32.0f * float(j)) / (a + b * 128.0f), p);
  return eq;
}

// The same curve as a fine-tuned profile holds it: measured from point 2
// on, the two darkest points filled in flat at point 2's level.
ProfileEqualizer MeasuredFromPoint2(float a, float b, float p) {
  ProfileEqualizer eq = Curve(a, b, p);
  for (auto& channel : eq.points)
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
      channel[j].measureCount = j >= 2 ? 1 : 0;
      channel[j].autoFilled = j >= 2 ? 0 : 1;
      channel[j].clipped = channel[j].suspect = 0;
      if (j < 2) channel[j].scale = channel[2].scale;
    }
  return eq;
}

// The left `dark` columns of the block at `low`, the rest at `high`, in all
// three planes (by default both on points of the curve, as is the mean of a
// block half dark).
struct SplitBlock {
  std::vector<float> plane;
  float means[3];
  explicit SplitBlock(int64_t dark, float low = 32.0f, float high = 160.0f)
      : plane(static_cast<size_t>(kSide * kSide)) {
    for (int64_t y = 0; y < kSide; ++y)
      for (int64_t x = 0; x < kSide; ++x) plane[static_cast<size_t>(y * kSide + x)] = x < dark ? low : high;
    const float mean = (low * float(dark) + high * float(kSide - dark)) / float(kSide);
    for (float& m : means) m = mean;
  }
};

// Every record and band of `block` against `eq`: a window inside the dark
// half is raised by `dark`, one inside the bright half left as read,
// however much more noise the curve expects there.
void ExpectDarkHalfRaisedBy(const SplitBlock& block, const ProfileEqualizer& eq, float dark, const char* name) {
  const float weights[4][3][3] = {};
  float mixed[4][3][3];
  for (auto& band : mixed)
    for (auto& record : band)
      for (float& w : record) w = 1.0f / 3.0f;
  WindowNoiseScale scale;
  scale.SetBlock(block.plane.data(), block.plane.data(), block.plane.data(), block.means);
  for (int record = 0; record < 6; ++record) {
    scale.SetCurves(eq, record < 3 ? weights : mixed);
    scale.SetRecord(record);
    for (int band = 0; band < 4; ++band) {
      const int64_t side = std::min<int64_t>(7 << band, 32);
      EXPECT_NEAR(scale.At(band, 0, 0, side, side), dark, 1e-4f) << name << " record " << record << " band " << band;
      EXPECT_EQ(scale.At(band, kSide - side, 0, kSide, side), 1.0f) << name << " record " << record;
    }
  }
}

TEST(WindowNoiseScale, RaisesDarkerWindowsByTheCurveWithinPhotonNoise) {
  // Half dark: the block's mean is 96; photon noise at 96 is at most
  // sqrt(96 / 32) = 1.73 times that at 32.
  const SplitBlock block(32);
  struct Case {
    const char* name;
    float a, b, p;  // the profile's curve
    float dark;   // the factor of a window inside the dark half
  };
  const float photon = std::sqrt(3.0f);
  const Case cases[] = {
      {"flat curve", 4.0f, 0.0f, 0.5f, 1.0f},
      {"read and photon noise", 4.0f, 0.1f, 0.5f, std::sqrt((4.0f + 9.6f) / (4.0f + 3.2f))},
      // A curve steeper than photon noise can be (texture in the bright
      // bins) raises no further than photon noise.
      {"steeper than photon noise", 0.0f, 1.0f, 1.0f, photon},
  };
  for (const Case& k : cases) ExpectDarkHalfRaisedBy(block, Curve(k.a, k.b, k.p), k.dark, k.name);
  // A window straddling the edge is raised by its own mean, between the two.
  const float weights[4][3][3] = {};
  const ProfileEqualizer eq = Curve(4.0f, 0.1f, 0.5f);
  WindowNoiseScale scale;
  scale.SetBlock(block.plane.data(), block.plane.data(), block.plane.data(), block.means);
  scale.SetCurves(eq, weights);
  scale.SetRecord(1);
  const float inside = scale.At(0, 0, 0, 7, 7), straddling = scale.At(0, 28, 0, 35, 7);
  EXPECT_GT(straddling, 1.0f);
  EXPECT_LT(straddling, inside);
  // Nothing set, or an empty window: left as read.
  WindowNoiseScale unset;
  EXPECT_EQ(unset.At(0, 0, 0, 7, 7), 1.0f);
  EXPECT_EQ(scale.At(0, 5, 5, 5, 9), 1.0f);
}

TEST(WindowNoiseScale, DarkEndFilledInFlatFollowsTheMeasuredPointsWhereTheyRiseAsPhotonNoise) {
  // Half at 8, half at 72: the block's mean, 40, and the dark windows both
  // lie below point 2 (level 64), where the curve was filled in flat.
  const SplitBlock block(32, 8.0f, 72.0f);
  struct Case {
    const char* name;
    float a, b, p;  // the measured part of the curve
    float dark;     // the factor of a window inside the dark half
  };
  const Case cases[] = {
      // Read and photon noise through points 2 and 3: the model is the
      // curve itself below them.
      {"read and photon noise", 4.0f, 0.1f, 0.5f, std::sqrt((4.0f + 4.0f) / (4.0f + 0.8f))},
      {"photon noise alone", 0.0f, 1.0f, 0.5f, std::sqrt(40.0f / 8.0f)},
      // Gamma-encoded noise barely changes with brightness, and a rise
      // steeper than photon noise is texture: the flat fill stands.
      {"flat", 4.0f, 0.0f, 0.5f, 1.0f},
      {"steeper than photon noise", 0.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& k : cases) ExpectDarkHalfRaisedBy(block, MeasuredFromPoint2(k.a, k.b, k.p), k.dark, k.name);
  // Only the red channel rising so is texture in it, not linear data:
  // nothing is raised, red included.
  ProfileEqualizer redOnly = MeasuredFromPoint2(0.0f, 1.0f, 0.5f);
  const ProfileEqualizer flat = MeasuredFromPoint2(4.0f, 0.0f, 0.5f);
  for (int c = 1; c < 3; ++c)
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j) redOnly.points[c][j] = flat.points[c][j];
  ExpectDarkHalfRaisedBy(block, redOnly, 1.0f, "red channel alone");
  // Photon noise alone: a window at black is read as at two codes, no
  // further.
  const float weights[4][3][3] = {};
  const SplitBlock black(32, 0.0f, 80.0f);
  WindowNoiseScale scale;
  scale.SetBlock(black.plane.data(), black.plane.data(), black.plane.data(), black.means);
  const ProfileEqualizer photon = MeasuredFromPoint2(0.0f, 1.0f, 0.5f);
  scale.SetCurves(photon, weights);
  scale.SetRecord(0);
  EXPECT_NEAR(scale.At(0, 0, 0, 7, 7), std::sqrt(40.0f / WindowNoiseScale::kDarkFloor), 1e-4f);
}

TEST(WindowNoiseScale, LevelReachIsTheSquareRootOfTheRatioFromSixteenOn) {
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(64.0f, 16.0f), 2.0f);
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(16.0f, 64.0f), 2.0f);
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(0.0f, 64.0f), 2.0f);
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(100.0f, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(NAN, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(WindowNoiseScale::LevelReach(2.0f, 32.0f, 2.0f), 4.0f);
}

}  // namespace
