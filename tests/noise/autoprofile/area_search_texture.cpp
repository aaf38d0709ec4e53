// The uniform-area search on a photograph whose smoothest-looking part at
// low resolution is fine texture: half of the frame fur, half smooth
// shading with no flat patch, camera noise over both. The search must pick
// the shading, whose band energy is noise only, and the profile built from
// it must read the noise as a flat patch carrying the same noise does.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/image/Image.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 512;
constexpr int64_t kHeight = 384;
constexpr int64_t kSplit = 256;

struct Case {
  float contrast;  // fur contrast in levels
  float a, b;      // noise: sigma^2 = a + b x level
  uint32_t seed;
};

TEST(AreaSearchTexture, ChoosesTheShadingOverFur) {
  const Case cases[] = {{40.0f, 2.0f, 0.06f, 3}, {60.0f, 1.0f, 0.03f, 8}, {30.0f, 1.0f, 0.04f, 13}};
  for (const Case& k : cases) {
    synthetic::Plane clean[3];
    textured::FurPlanes(kWidth, kHeight, k.contrast, k.seed, clean);
    textured::ShadePlanes(kSplit, kWidth, clean);
    synthetic::Plane noisy[3];
    textured::AddCameraNoise(clean, k.a, k.b, k.seed + 1, noisy);
    const std::unique_ptr<Image> image = textured::ToImage8(noisy);

    // The search and the build alone: the profile as the chosen area reads.
    autoprofile::Run run;
    ASSERT_NE(run.engine.FindUniformArea(*image, 0, run.x, run.y, run.w, run.h), 1);
    Image area;
    ASSERT_TRUE(image->CopyRect(run.x, run.y, run.w, run.h, area, image->bitDepth));
    ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
    ASSERT_GE(run.w, 64) << "contrast " << k.contrast;
    EXPECT_GE(run.x, kSplit) << "contrast " << k.contrast << ": the area lies in the fur";

    // The same noise over flat planes at the area's mean levels.
    synthetic::Plane flat[3];
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int64_t y = run.y; y < run.y + run.h; ++y)
        for (int64_t x = run.x; x < run.x + run.w; ++x) sum += clean[c].at(x, y);
      flat[c] = synthetic::Plane(run.w, run.h, static_cast<float>(sum / double(run.w * run.h)));
    }
    synthetic::Plane flatNoisy[3];
    textured::AddCameraNoise(flat, k.a, k.b, k.seed + 2, flatNoisy);
    const std::unique_ptr<Image> patch = textured::ToImage8(flatNoisy);
    autoprofile::Run reference;
    ASSERT_EQ(reference.engine.BuildProfile(*patch, 1), 1);
    for (int r = 0; r < NoiseProfile::BandStatisticsCount; ++r)
      for (int e : {BandStatistics::Mean(0), BandStatistics::Threshold(0)}) {
        const float got = run.profile.bandStats[r][e];
        const float want = reference.profile.bandStats[r][e];
        EXPECT_LE(got, 1.5f * want) << "contrast " << k.contrast << " record " << r << " entry " << e;
        EXPECT_GE(got, want / 1.5f) << "contrast " << k.contrast << " record " << r << " entry " << e;
      }
  }
}

}  // namespace
