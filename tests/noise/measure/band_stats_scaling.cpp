// Band statistics of Gaussian noise: amplitudes scale with sigma, spreads do
// not; unrequested modes stay unmeasured; short planes extrapolate their
// coarsest band; the reduced measurement agrees with the full one.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/profile/BandStatistics.h"
#include "noise/support/SyntheticScene.h"

namespace {

bool IsSpread(int e) { return e >= 8 && e < 40; }

// Directional entries exist for modes 1 (four directions) and 2 (eight).
bool HasEntry(int e) {
  if (e < 80) return e < 40;
  const int d = (e - 40) / 40;
  const int o = (e - 40) % 40;
  return o >= 32 || o % 8 < (d == 1 ? 4 : 8);
}

BandStatistics Measure(const synthetic::Plane& plane, int64_t bands, int64_t mode) {
  GrowingMemoryStack stack;
  BandStatistics s;
  MeasureBandStatistics(plane.ptr(), plane.width, plane.height, s, bands, mode, &stack);
  EXPECT_EQ(stack.FrameDepth(), 0);
  return s;
}

TEST(BandStatsScaling, EveryEntryDoublesWithSigma) {
  BandStatistics stats[3];
  const float sigmas[3] = {2.0f, 4.0f, 8.0f};
  for (int i = 0; i < 3; ++i) stats[i] = Measure(synthetic::GaussianNoise(256, 256, sigmas[i], 4242), 4, -1);

  int measured = 0;
  for (int e = 0; e < BandStatistics::kCount; ++e) {
    if (!HasEntry(e)) {
      EXPECT_EQ(stats[0][e], -1.0f) << "entry " << e;
      continue;
    }
    if (IsSpread(e) && stats[0][e] == -1.0f) {
      // Scales whose halved map is down to 3 samples are not reached.
      EXPECT_EQ(stats[2][e], -1.0f) << "entry " << e;
      continue;
    }
    ASSERT_GT(stats[0][e], 0.0f) << "entry " << e << " not measured";
    ++measured;
    for (int i = 0; i + 1 < 3; ++i) {
      const double ratio = stats[i + 1][e] / stats[i][e];
      // Amplitudes double with sigma; spreads are relative to the mean.
      const double expected = IsSpread(e) ? 1.0 : 2.0;
      EXPECT_NEAR(ratio, expected, 0.03 * expected) << "entry " << e << " sigma " << sigmas[i];
    }
  }
  EXPECT_EQ(measured, 94);  // 8 levels, 22 spreads, 24 + 40 directional
  for (int k = 0; k < 4; ++k) EXPECT_GT(stats[1][4 + k], stats[1][k]) << "band " << k;
  // Finer bands carry more of white noise's energy.
  for (int k = 0; k + 1 < 4; ++k) EXPECT_GT(stats[1][k], stats[1][k + 1]);
}

TEST(BandStatsScaling, UnrequestedModesStayUnmeasured) {
  const synthetic::Plane noise = synthetic::GaussianNoise(128, 128, 5.0f, 7);
  struct Case {
    int64_t mode;
    int firstUnset, lastUnset;  // inclusive range that must stay -1
    int firstSet, lastSet;      // a range that must be measured
  } cases[] = {
      {0, 40, 159, 0, 7},
      {1, 120, 159, 80, 83},
      {2, 80, 119, 120, 159},
  };
  for (const Case& c : cases) {
    const BandStatistics s = Measure(noise, 4, c.mode);
    for (int e = c.firstUnset; e <= c.lastUnset; ++e) EXPECT_EQ(s[e], -1.0f) << "mode " << c.mode << " entry " << e;
    for (int e = c.firstSet; e <= c.lastSet; ++e) EXPECT_GT(s[e], 0.0f) << "mode " << c.mode << " entry " << e;
  }
  // Two bands (fine-tuning blocks): bands 2 and 3 stay unmeasured.
  const BandStatistics two = Measure(noise, 2, 2);
  EXPECT_GT(two[1], 0.0f);
  EXPECT_EQ(two[2], -1.0f);
  EXPECT_EQ(two[7], -1.0f);
  EXPECT_EQ(two[BandStatistics::Directional(2, 2, 0)], -1.0f);
}

TEST(BandStatsScaling, ShortPlaneExtrapolatesItsCoarsestBand) {
  // 256 x 60: level 3 is 32 x 7, too low to measure.
  const BandStatistics s = Measure(synthetic::GaussianNoise(256, 60, 5.0f, 11), 4, -1);
  const float f = s[2] / s[1];
  EXPECT_FLOAT_EQ(s[3], f * s[2]);
  EXPECT_FLOAT_EQ(s[7], f * s[6]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s[8 + 24 + i], s[8 + 16 + i]);
  for (int d = 1; d <= 2; ++d) {
    const int count = d == 1 ? 4 : 8;
    for (int i = 0; i < count; ++i) EXPECT_FLOAT_EQ(s[40 + 40 * d + 24 + i], f * s[40 + 40 * d + 16 + i]);
    EXPECT_FLOAT_EQ(s[72 + 40 * d + 3], f * s[72 + 40 * d + 2]);
    EXPECT_FLOAT_EQ(s[76 + 40 * d + 3], f * s[76 + 40 * d + 2]);
  }
  // A plane under 8 samples on a side is refused outright.
  const BandStatistics tiny = Measure(synthetic::GaussianNoise(7, 64, 5.0f, 1), 4, -1);
  for (float e : tiny.entry) EXPECT_EQ(e, -1.0f);
}

TEST(BandStatsScaling, ReducedMeasurementMatchesTheFullOne) {
  const synthetic::Plane noise = synthetic::GaussianNoise(96, 80, 3.0f, 5);
  const BandStatistics full = Measure(noise, 3, 0);
  BandStatistics reduced;
  MeasureBandNoise(noise.ptr(), noise.width, noise.height, reduced, 3);
  // Both trim 3 samples at these sizes, so the numbers are the same.
  for (int e = 0; e < 40; ++e) EXPECT_EQ(reduced[e], full[e]) << "entry " << e;
  for (int e = 40; e < BandStatistics::kCount; ++e) EXPECT_EQ(reduced[e], -1.0f);
}

TEST(BandStatsScaling, FlatPlaneGivesZeroThresholdsAndNoSpreads) {
  const BandStatistics s = Measure(synthetic::Plane(64, 64, 100.0f), 4, 1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(s[4 + k], 1e-6f);
    EXPECT_EQ(s[8 + 8 * k], -1.0f);
  }
}

TEST(BandStatsScaling, QuantileOfOneToHundred) {
  std::vector<float> values(100);
  std::iota(values.begin(), values.end(), 1.0f);
  const float v = FindQuantile(values.data(), 100, 0.99f);
  int64_t atOrBelow = 0;
  for (float x : values) atOrBelow += x <= v;
  EXPECT_EQ(atOrBelow, 99);
  EXPECT_GE(v, 99.0f);
  EXPECT_LT(v, 100.0f);
  EXPECT_EQ(FindQuantile(values.data(), 0, 0.99f), 0.0f);
  std::vector<float> zeros(10, 0.0f);
  EXPECT_EQ(FindQuantile(zeros.data(), 10, 0.99f), 0.0f);
}

}  // namespace
