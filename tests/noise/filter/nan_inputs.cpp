// Float images can carry NaN and infinities. The percentile search, the
// brightness bins of the noise maps, the measurements and the band filter
// must all return on such planes, and the bins must stay inside their
// tables. (A short ctest timeout catches a search that never ends.)

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/support/SyntheticScene.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

synthetic::Plane Poisoned(int64_t w, int64_t h, float bad, uint32_t seed) {
  synthetic::Scene scene = synthetic::MakeScene(w, h);
  synthetic::AddGaussianNoise(scene.clean, 4.0f, seed);
  for (size_t i = 0; i < scene.clean.data.size(); i += 37) scene.clean.data[i] = bad;
  return scene.clean;
}

TEST(NanInputs, PercentileSearchReturns) {
  for (float bad : {kNaN, kInf, -kInf}) {
    std::vector<float> values(1000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 50);
    values[500] = bad;
    EXPECT_EQ(FindQuantile(values.data(), static_cast<int64_t>(values.size()), 0.99f), 0.0f) << bad;
    std::vector<float> all(64, bad);
    EXPECT_EQ(FindQuantile(all.data(), 64, 0.5f), 0.0f) << bad;
  }
  // Values near the top of the float range: the probes stay finite.
  std::vector<float> huge(16, 3e38f);
  const float top = FindQuantile(huge.data(), 16, 0.9f);
  EXPECT_TRUE(std::isfinite(top));
}

TEST(NanInputs, MeasurementsReturn) {
  for (float bad : {kNaN, kInf, -kInf}) {
    const synthetic::Plane plane = Poisoned(64, 48, bad, 3);
    GrowingMemoryStack stack;
    BandStatistics s;
    MeasureBandStatistics(plane.ptr(), plane.width, plane.height, s, 4, -1, &stack);
    EXPECT_EQ(stack.FrameDepth(), 0);
    MeasureBandNoise(plane.ptr(), plane.width, plane.height, s, 4);
  }
}

TEST(NanInputs, NoiseMapBinsStayInTheirTablesAndFilterReturns) {
  NoiseProfile profile;
  for (int space = 0; space < 3; ++space) {
    profile.colourSpace = space;
    for (int i = 0; i < 6; ++i) {
      for (float& e : profile.bandStats[i].entry) e = 2.0f;
    }
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
    for (float bad : {kNaN, kInf, -kInf}) {
      const int64_t w = 40, h = 33;
      const synthetic::Plane r = Poisoned(w, h, bad, 1), g = Poisoned(w, h, bad, 2), b = Poisoned(w, h, bad, 3);
      PyramidGeometry geometry;
      PyramidGeometry::Compute(geometry, w, h);
      std::vector<float> maps[3];
      for (auto& m : maps) m.assign(static_cast<size_t>(geometry.PackedFloats()), -7.0f);
      GrowingMemoryStack stack;
      ComputeNoiseMaps(engine, r.ptr(), g.ptr(), b.ptr(), w, h, nullptr, maps[0].data(), maps[1].data(),
                       maps[2].data(), 0, 4, &stack);
      EXPECT_EQ(stack.FrameDepth(), 0);
      // Curves of 1 everywhere: every bin, however it was reached, gives 1.
      for (auto& m : maps) {
        for (int k = 0; k < 4; ++k) {
          for (int64_t i = 0; i < geometry.area[k]; ++i) ASSERT_FLOAT_EQ(m[geometry.offset[k] + i], 1.0f);
        }
      }

      FilterParams params = kDefaultFilterParams;
      std::vector<float> out(r.data.size());
      FilterChannelBands(r.ptr(), out.data(), maps[0].data(), w, h, KeptArea{0, 0, w, h}, params,
                         profile.bandStats[3], nullptr, &stack);
      EXPECT_EQ(stack.FrameDepth(), 0);
    }
  }
}

}  // namespace
