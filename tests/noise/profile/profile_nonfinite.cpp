// The equalizer points of a profile file scale the noise curves: a point
// that is not finite, or so large that the curves overflow, would turn
// every filtered sample into NaN. Such a file is damaged: it is refused with
// the read-error code and leaves the profile as it was. Values up to the
// bound load, and the filter keeps every sample finite with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/image/Image.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ProfileFixtures.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Channel c, point p: its scale (f < 0) or band factor f.
float& PointValue(NoiseProfile& profile, int c, int p, int f) {
  EqPoint& point = profile.equalizer.points[c][p];
  return f < 0 ? point.scale : point.bandFactor[f];
}

int32_t RoundTrip(const NoiseProfile& written, NoiseProfile& target) {
  MemFile stream(&DefaultStandardAllocator);
  written.WriteTo(stream, true);
  stream.Seek(0, false);
  bool rebuild = false;
  return target.ReadFrom(stream, rebuild);
}

int64_t NonfiniteSamples(const Image& image) {
  int64_t count = 0;
  for (int k = 0; k < 3; ++k) {
    const float* f = reinterpret_cast<const float*>(image.plane[k]);
    for (int64_t i = 0; i < image.width * image.height; ++i) count += !std::isfinite(f[i]);
  }
  return count;
}

TEST(ProfileNonfinite, ImplausibleEqualizerValuesAreRefused) {
  std::mt19937 rng(11);
  NoiseProfile good;
  fixtures::FillProfile(good, rng, 16, 12);
  // Scales and band factors of several channels and points.
  const int where[][3] = {{0, 0, -1}, {1, 4, -1}, {2, 8, -1}, {0, 3, 0}, {1, 7, 3}, {2, 1, 2}};
  for (const auto& w : where) {
    for (float bad : {kNaN, kInf, -kInf, 1.5e6f, -2e6f, 1e38f}) {
      NoiseProfile written = good;
      PointValue(written, w[0], w[1], w[2]) = bad;
      NoiseProfile target = good;
      target.colourSpace = 1;
      std::strcpy(target.deviceName, "keep me");
      target.UpdateChecksum();
      const uint32_t before = target.contentChecksum;
      EXPECT_EQ(RoundTrip(written, target), 2) << bad << " at " << w[0] << "," << w[1] << "," << w[2];
      target.UpdateChecksum();
      EXPECT_EQ(target.contentChecksum, before);
      EXPECT_STREQ(target.deviceName, "keep me");
    }
  }
  // The bound itself, zero and negative values are no damage.
  for (float fine : {1e6f, -1e6f, 0.0f, -1.0f}) {
    NoiseProfile written = good;
    PointValue(written, 1, 4, -1) = fine;
    PointValue(written, 2, 0, 1) = fine;
    NoiseProfile target;
    EXPECT_EQ(RoundTrip(written, target), 0) << fine;
    EXPECT_EQ(target.equalizer.points[1][4].scale, fine);
    EXPECT_EQ(target.equalizer.points[2][0].bandFactor[1], fine);
  }
}

TEST(ProfileNonfinite, FilterStaysFiniteUpToTheBound) {
  const auto scene = filterimages::MakeNoisyScene(96, 80, 6.0f, 0.0f, 5);
  auto source = filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepthFloat);
  // f: the scale (-1), one band factor (1), or the scale and every factor (4).
  for (int f : {-1, 1, 4}) {
    for (float value : {1e6f, -1e6f, 0.0f}) {
      filterimages::ConfiguredEngine c(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
      for (auto& channel : c.profile.equalizer.points)
        for (EqPoint& point : channel) {
          if (f != 1) point.scale = value;
          for (int b = 0; b < 4; ++b)
            if (f == 4 || f == b) point.bandFactor[b] = value;
        }
      Image out;
      ASSERT_TRUE(c.engine.Filter(*source, out, BitDepthFloat));
      EXPECT_EQ(NonfiniteSamples(out), 0) << f << " " << value;
    }
  }
}

}  // namespace
