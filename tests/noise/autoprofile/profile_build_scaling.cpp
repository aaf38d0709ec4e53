// Building a profile from flat noise: every level doubles with the noise,
// every shape measure stays; a uniform patch scores the expected quality
// and matches its own analysis; the reset points land in the area's bin; a
// cancelled build changes nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/ProfileMeasures.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AnalysisImages.h"

namespace {

bool IsSpread(int e) { return e >= 8 && e < 40; }

void Build(NoiseProfile& profile, int32_t space, float sigma, int64_t w = 256, int64_t h = 256, float level = 128) {
  profile.Clear();
  profile.colourSpace = space;
  FilterEngine engine;
  engine.SetProfile(&profile);
  Image patch;
  // One seed: the same noise pattern scaled by sigma.
  analysis::FlatPatch(w, h, level, sigma, 77, patch);
  ASSERT_EQ(engine.BuildProfile(patch, 1), 1);
  EXPECT_FLOAT_EQ(engine.Progress(), 1.0f);
}

TEST(ProfileBuildScaling, LevelsDoubleWithSigma) {
  const float sigmas[3] = {2.0f, 4.0f, 8.0f};
  NoiseProfile p[3];
  for (int i = 0; i < 3; ++i) Build(p[i], 1, sigmas[i]);
  int measured = 0;
  for (int r = 0; r < NoiseProfile::BandStatisticsCount; ++r) {
    for (int e = 0; e < BandStatistics::kCount; ++e) {
      const float a = p[0].bandStats[r][e];
      if (a == -1.0f) {
        EXPECT_EQ(p[2].bandStats[r][e], -1.0f) << "record " << r << " entry " << e;
        continue;
      }
      ++measured;
      const double expected = IsSpread(e) ? 1.0 : 2.0;
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(p[i + 1].bandStats[r][e] / p[i].bandStats[r][e], expected, 0.03 * expected)
            << "record " << r << " entry " << e;
    }
  }
  EXPECT_GT(measured, 6 * 80);
  // Dispersions are ratios of ratios: independent of the noise level.
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < BlockDispersion::kCount; ++e) {
      // Scales a 32 x 32 block cannot reach keep the reference floor of 0.
      if (p[0].blockDispersion[c][e] == 0.0f)
        EXPECT_EQ(p[2].blockDispersion[c][e], 0.0f) << c << " " << e;
      else
        EXPECT_NEAR(p[2].blockDispersion[c][e] / p[0].blockDispersion[c][e], 1.0, 0.03) << c << " " << e;
    }

  float overall[3], band[3][4], ch[3][3];
  for (int i = 0; i < 3; ++i) p[i].NoiseLevels(overall[i], band[i], ch[i][0], ch[i][1], ch[i][2]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(overall[i + 1] / overall[i], 2.0, 0.06);
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(band[i + 1][b] / band[i][b], 2.0, 0.06) << "band " << b;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ch[i + 1][c] / ch[i][c], 2.0, 0.06) << "channel " << c;
  }
  // The channel levels add up in quadrature to the overall level.
  EXPECT_NEAR(ch[1][0] * ch[1][0] + ch[1][1] * ch[1][1] + ch[1][2] * ch[1][2], overall[1] * overall[1],
              1e-3 * overall[1] * overall[1]);
}

TEST(ProfileBuildScaling, UniformPatchQualityAndSelfMismatch) {
  for (int32_t space : {0, 1, 2}) {
    NoiseProfile p;
    Build(p, space, 4.0f);
    for (int c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(ProfileUniformity(p.bandStats[3 + c], LumaChannelFlags[space][c]), 1.0f)
          << "space " << space << " channel " << c;
    EXPECT_EQ(p.scaleCount, 4);
    // Fully uniform, 256 a side, unclipped, three reset points measured.
    EXPECT_NEAR(p.Quality(), 0.5f + 0.5f * 3.0f / 27.0f, 1e-5f) << "space " << space;
    EXPECT_FLOAT_EQ(p.Mismatch(p), 0.0f);
    NoiseProfile louder;
    Build(louder, space, 8.0f);
    EXPECT_NEAR(p.Mismatch(louder), 1.0f, 0.03f);
  }
}

TEST(ProfileBuildScaling, QualityTermsAndUniformityEdges) {
  NoiseProfile p;
  Build(p, 0, 4.0f, 64, 90);
  EXPECT_EQ(p.scaleCount, 3);
  EXPECT_LE(p.Quality(), 0.75f);
  p.areaClipped[0] = 1;
  EXPECT_LE(p.Quality(), 0.375f);
  p.hasProfile = 0;
  EXPECT_EQ(p.Quality(), 0.0f);

  BandStatistics one;
  one.Reset();
  one[0] = 3.0f;
  one[4] = 9.0f;
  EXPECT_FLOAT_EQ(ProfileUniformity(one, 1), 1.0f) << "a one-band measurement is not judged";
  // A band whose percentile is far above its mean is not uniform.
  BandStatistics peaky = one;
  peaky[1] = 1.0f;
  peaky[5] = 10.0f;
  EXPECT_FLOAT_EQ(ProfileUniformity(peaky, 1), 0.0f);
  EXPECT_FLOAT_EQ(MappedUniformity(0.0f, 0), 0.5f);
}

TEST(ProfileBuildScaling, ResetPointsLandInTheAreaBin) {
  const std::pair<float, int64_t> cases[] = {{250.0f, 8}, {15.9f, 0}, {16.0f, 1}, {128.0f, 4}};
  for (auto [level, bin] : cases) {
    NoiseProfile p;
    Build(p, 0, 0.0f, 64, 64, level);  // noiseless: the mean is the level
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(BrightnessBin(p.meanLevel[c]), bin);
      for (int b = 0; b < 9; ++b) EXPECT_EQ(p.equalizer.points[c][b].measureCount, b == bin ? 1 : 0) << level;
    }
  }
  // KeepHigher does not stop the reset points: Reset left nothing trusted.
  NoiseProfile p;
  Build(p, 0, 4.0f, 64, 64, 200.0f);
  p.equalizer.mergeMode = KeepHigher;
  FilterEngine engine;
  engine.SetProfile(&p);
  Image patch;
  analysis::FlatPatch(64, 64, 60.0f, 4.0f, 3, patch);
  ASSERT_EQ(engine.BuildProfile(patch, 1), 1);
  EXPECT_EQ(p.equalizer.points[1][BrightnessBin(60.0f)].measureCount, 1);
  EXPECT_EQ(p.equalizer.points[1][BrightnessBin(200.0f)].measureCount, 0);
  // Without the reset flag the equalizer stays.
  p.equalizer.points[2][3].scale = 1.7f;
  ASSERT_EQ(engine.BuildProfile(patch, 0), 1);
  EXPECT_FLOAT_EQ(p.equalizer.points[2][3].scale, 1.7f);
}

TEST(ProfileBuildScaling, CancelledBuildChangesNothing) {
  NoiseProfile p;
  Build(p, 1, 4.0f, 128, 128);
  p.UpdateChecksum();
  const NoiseProfile before = p;
  FilterEngine engine;
  engine.SetProfile(&p);
  Image patch;
  analysis::FlatPatch(256, 256, 90.0f, 6.0f, 8, patch);
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    // Cancel once the second measurement is done, before the sixth ends.
    while (!stop.load() && engine.Progress() < 0.28f) std::this_thread::yield();
    engine.Cancel();
  });
  const int32_t result = engine.BuildProfile(patch, 1);
  stop.store(true);
  canceller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::memcmp(before.AnalysisBlock(), p.AnalysisBlock(), NoiseProfile::AnalysisBlockSize), 0);
  EXPECT_EQ(std::memcmp(&before.equalizer, &p.equalizer, sizeof p.equalizer), 0);
  ASSERT_EQ(p.hasSample, 1);
  EXPECT_EQ(p.sampleWidth, 128);
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(p.samplePlaneSize[c], before.samplePlaneSize[c]);
    EXPECT_EQ(std::memcmp(p.samplePlane[c], before.samplePlane[c], size_t(p.samplePlaneSize[c])), 0);
  }
  EXPECT_EQ(p.contentChecksum, before.contentChecksum);
}

TEST(ProfileBuildScaling, ReferenceDispersionIsOneValueForAllThreads) {
  std::vector<BlockDispersion> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[size_t(i)] = ReferenceDispersion(); });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 8; ++i) EXPECT_EQ(std::memcmp(&seen[0], &seen[size_t(i)], sizeof seen[0]), 0);
  // Every ratio a 32 x 32 block measures has a positive floor; the scales it
  // cannot reach stay 0.
  for (int e : {0, 1, 8, 9, 16, 17, 18, 25, 26, 33, 34}) EXPECT_GT(seen[0][e], 0.0f) << e;
  for (int e = 0; e < BlockDispersion::kCount; ++e) EXPECT_GE(seen[0][e], 0.0f) << e;

  // The reference plane is white noise on 0..252 with mean 126.
  std::vector<float> plane(256 * 256);
  FillSyntheticNoisePlane(plane.data());
  double sum = 0;
  for (float v : plane) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 252.0f);
    sum += v;
  }
  EXPECT_NEAR(sum / plane.size(), 126.0, 1.0);
}

}  // namespace
