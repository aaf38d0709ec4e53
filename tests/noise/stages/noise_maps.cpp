// Noise-level maps follow each colour's brightness through the equalizer's
// curves and mix the source channels' band noise into the working channels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/support/SyntheticScene.h"

namespace {

struct Maps {
  PyramidGeometry g;
  std::vector<float> out[3];
};

Maps Compute(FilterEngine& engine, const synthetic::Plane& r, const synthetic::Plane& g, const synthetic::Plane& b,
             const float* weight, int64_t bands, bool skipMiddle = false) {
  Maps m;
  PyramidGeometry::Compute(m.g, r.width, r.height);
  for (auto& o : m.out) o.assign(static_cast<size_t>(m.g.PackedFloats()), -5.0f);
  GrowingMemoryStack stack;
  ComputeNoiseMaps(engine, r.ptr(), g.ptr(), b.ptr(), r.width, r.height, weight, m.out[0].data(),
                   skipMiddle ? nullptr : m.out[1].data(), m.out[2].data(), 0, bands, &stack);
  EXPECT_EQ(stack.FrameDepth(), 0);
  return m;
}

class NoiseMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& s : profile.bandStats) {
      for (float& e : s.entry) e = 3.0f;
    }
    // Noise grows with brightness, differently per channel and band.
    for (int c = 0; c < 3; ++c) {
      for (int e = 0; e < 9; ++e) {
        profile.equalizer.points[c][e].scale = 1.0f + 0.25f * e * (c + 1);
        profile.equalizer.points[c][e].bandFactor[1] = 0.5f;
      }
    }
    engine.SetProfile(&profile);
    engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
  }
  NoiseProfile profile;
  FilterEngine engine;
};

TEST_F(NoiseMapsTest, RgbMapsFollowEachChannelsOwnBrightness) {
  profile.colourSpace = 0;
  // Flat planes at brightness 64, 96 and 128: bins land on equalizer points.
  const synthetic::Plane r(41, 30, 64.0f), g(41, 30, 96.0f), b(41, 30, 128.0f);
  const Maps m = Compute(engine, r, g, b, nullptr, 3);
  const float level[3] = {64.0f, 96.0f, 128.0f};
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      const float expected = std::sqrt(engine.noiseCurves[j][k][static_cast<int>(level[j])]);
      for (int64_t i = 0; i < m.g.area[k]; ++i) ASSERT_FLOAT_EQ(m.out[j][m.g.offset[k] + i], expected) << j << k;
    }
    // Band count 3 leaves level 3 untouched.
    for (int64_t i = 0; i < m.g.area[3]; ++i) ASSERT_EQ(m.out[j][m.g.offset[3] + i], -5.0f);
  }
}

TEST_F(NoiseMapsTest, ChromaMixesTheSourceChannelsAndWeightsScale) {
  profile.colourSpace = 1;
  const synthetic::Plane r(33, 27, 64.0f), g(33, 27, 96.0f), b(33, 27, 128.0f);
  std::vector<float> weight(33 * 27, 2.0f);
  const Maps m = Compute(engine, r, g, b, weight.data(), 4, true);
  // Equal band sigmas: each working channel mixes the curves by its noise
  // matrix row, normalised.
  const float rows[3][3] = {{0.0893f, 0.344f, 0.0131f}, {0.25f, 0.175f, 0.0066f}, {0.0284f, 0.1096f, 0.25f}};
  for (int j : {0, 2}) {
    const float sum = rows[j][0] + rows[j][1] + rows[j][2];
    for (int k = 0; k < 4; ++k) {
      const float variance = rows[j][0] / sum * engine.noiseCurves[0][k][64] +
                             rows[j][1] / sum * engine.noiseCurves[1][k][96] +
                             rows[j][2] / sum * engine.noiseCurves[2][k][128];
      EXPECT_NEAR(m.out[j][m.g.offset[k] + 5], 2.0f * std::sqrt(variance), 1e-4f) << j << k;
    }
  }
  // A null output is skipped without touching anything.
  for (float v : m.out[1]) ASSERT_EQ(v, -5.0f);
}

TEST_F(NoiseMapsTest, BrightnessVariesAcrossAnOddTile) {
  profile.colourSpace = 0;
  // A ramp: the map rises with brightness and every level keeps its width.
  synthetic::Scene scene = synthetic::MakeScene(65, 37, 20.0f, 230.0f, 10.0f, 250.0f);
  const Maps m = Compute(engine, scene.clean, scene.clean, scene.clean, nullptr, 3);
  const int64_t w = m.g.width[0];
  EXPECT_LT(m.out[0][2 * w + 4], m.out[0][2 * w + 60]);
  for (int k = 0; k < 3; ++k) {
    for (int64_t i = 0; i < m.g.area[k]; ++i) ASSERT_GT(m.out[0][m.g.offset[k] + i], 0.0f) << "level " << k;
  }
}

}  // namespace
