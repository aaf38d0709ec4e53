// Auto Profile on photographs covered edge to edge with fine texture, where
// no area holds noise alone: whatever the search picks reads texture as
// noise. The built profile must be checked against the image's own noise
// and lowered, with the warning status, so that the filtered photograph is
// never farther from the clean one than the noisy input was; without noise
// the texture must come through nearly untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "noise/measure/NeighbourDifference.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/FilterImages.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;

struct Case {
  float contrast;
  float a, b;  // noise: sigma^2 = a + b x level
  uint32_t seed;
};

// Fur under the case's camera noise through Auto Profile and the filter:
// the output is not farther from the clean fur than the noisy input, and
// the profile was lowered to the picture's own noise.
void ExpectFurNotWorse(const Case& k, autoprofile::Run& run) {
  synthetic::Plane clean[3];
  textured::FurPlanes(kWidth, kHeight, k.contrast, k.seed, clean);
  synthetic::Plane noisy[3];
  textured::AddCameraNoise(clean, k.a, k.b, k.seed + 1, noisy);
  const std::unique_ptr<Image> image = textured::ToImage8(noisy);
  // Float output: the filter is judged, not the output file's dithering.
  ASSERT_TRUE(autoprofile::AutoProfile(run, *image, 0, true, true, BitDepthFloat)) << "contrast " << k.contrast;
  const double before = textured::Psnr(*image, clean);
  const double after = textured::Psnr(run.output, clean);
  EXPECT_GE(after, before) << "contrast " << k.contrast << " noise " << k.a << " " << k.b << ": " << before
                           << " dB before, " << after << " dB after";
  EXPECT_EQ(run.limited, 1);
}

TEST(AutoProfileNeverWorse, FurEdgeToEdge) {
  const Case cases[] = {{45.0f, 2.0f, 0.06f, 31}, {60.0f, 6.0f, 0.15f, 41}, {30.0f, 1.0f, 0.04f, 51}};
  for (const Case& k : cases) {
    autoprofile::Run run;
    ExpectFurNotWorse(k, run);
    EXPECT_EQ(run.status, 3) << "the doubtful-area warning";
  }
}

// Mild noise under strong fur: the fur's quietest spots read close to the
// noise in every channel and brightness, yet none shows it alone (their
// quiet end spreads wider than noise does everywhere). The bounds must then
// all be lowered further, not taken at face value: the filter otherwise
// smooths several dB of fur away for a fraction of a dB of noise.
TEST(AutoProfileNeverWorse, MildNoiseUnderFur) {
  const Case cases[] = {{30.0f, 0.2f, 0.006f, 7},  {45.0f, 0.2f, 0.006f, 19}, {60.0f, 0.2f, 0.006f, 7},
                        {30.0f, 0.5f, 0.015f, 19}, {45.0f, 0.5f, 0.015f, 7},  {60.0f, 1.0f, 0.03f, 19}};
  for (const Case& k : cases) {
    autoprofile::Run run;
    ExpectFurNotWorse(k, run);
  }
}

TEST(AutoProfileNeverWorse, NoiselessTextureComesThrough) {
  for (float contrast : {30.0f, 60.0f}) {
    synthetic::Plane clean[3];
    textured::FurPlanes(kWidth, kHeight, contrast, 61, clean);
    const std::unique_ptr<Image> image = textured::ToImage8(clean);
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *image)) << "contrast " << contrast;
    const double change = textured::MeanAbsDifference(*image, run.output);
    EXPECT_LT(change, 1.0) << "contrast " << contrast;
  }
}

// The measure the check rests on: the median neighbour difference over
// their RMS is the same for Gaussian noise whatever its correlation, and
// falls well below that where texture of even-toned patches adds energy.
TEST(AutoProfileNeverWorse, NeighbourDifferencesTellTextureFromNoise) {
  const int64_t w = 128, h = 128;
  std::vector<float> scratch(static_cast<size_t>(2 * w * h));
  auto ratio = [&](const synthetic::Plane& p) {
    const NeighbourDifferences d = MeasureNeighbourDifferences(p.ptr(), w, h, 0.5f, 1.0f, scratch.data());
    return d.quantile / d.rms;
  };
  synthetic::Plane flat[3] = {synthetic::Plane(w, h, 100.0f), synthetic::Plane(w, h, 100.0f),
                              synthetic::Plane(w, h, 100.0f)};
  synthetic::Plane white = synthetic::GaussianNoise(w, h, 3.0f, 5);
  synthetic::Plane camera[3];
  textured::AddCameraNoise(flat, 2.0f, 0.06f, 6, camera);
  synthetic::Plane fur[3], furNoisy[3];
  textured::FurPlanes(w, h, 45.0f, 7, fur);
  textured::AddCameraNoise(fur, 2.0f, 0.06f, 8, furNoisy);
  const float gaussian = ratio(white);
  EXPECT_NEAR(ratio(camera[1]) / gaussian, 1.0f, 0.1f) << "correlated noise is as Gaussian as white noise";
  EXPECT_LT(ratio(furNoisy[1]) / gaussian, 0.65f);
  EXPECT_LT(ratio(fur[1]) / gaussian, 0.15f);

  // Pairs with a sample that is not a number are left out; with most of
  // them gone there is no answer.
  synthetic::Plane holes = white;
  for (size_t i = 0; i < holes.data.size(); i += 50) holes.data[i] = std::numeric_limits<float>::quiet_NaN();
  const NeighbourDifferences some = MeasureNeighbourDifferences(holes.ptr(), w, h, 0.5f, 1.0f, scratch.data());
  EXPECT_TRUE(std::isfinite(some.rms));
  EXPECT_NEAR(some.quantile / some.rms, gaussian, 0.05f);
  for (size_t i = 0; i < holes.data.size(); i += 2) holes.data[i] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(MeasureNeighbourDifferences(holes.ptr(), w, h, 0.5f, 1.0f, scratch.data()).rms, -1.0f);
  EXPECT_EQ(MeasureNeighbourDifferences(holes.ptr(), 1, h, 0.5f, 1.0f, scratch.data()).quantile, -1.0f);
}

// Nothing to check without a built profile.
TEST(AutoProfileNeverWorse, CheckNeedsABuiltProfile) {
  Image image;
  ASSERT_TRUE(image.Allocate(256, 256, BitDepth8, false, false, false));
  autoprofile::Run run;
  EXPECT_EQ(run.engine.LimitProfileToNoise(image), 0);
  FilterEngine bare;
  EXPECT_EQ(bare.LimitProfileToNoise(image), 0);
}

}  // namespace

namespace {

// Flat photographs of little noise in every sample format: whatever the
// quantisation of the profile's 8-bit sample does to the finest detail, the
// built profile is left as it is.
TEST(AutoProfileNeverWorse, QuietFlatPhotographsAreLeftAlone) {
  for (ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
    for (float a : {0.1f, 0.3f, 1.0f, 4.0f}) {
      synthetic::Plane clean[3];
      for (int c = 0; c < 3; ++c) clean[c] = synthetic::Plane(320, 240, 90.0f + 30.0f * c);
      synthetic::Plane noisy[3];
      textured::AddCameraNoise(clean, a, 0.0f, 9, noisy);
      const std::unique_ptr<Image> image = filterimages::MakeImage(noisy[0], &noisy[1], &noisy[2], depth);
      autoprofile::Run run;
      if (!autoprofile::AutoProfile(run, *image, 0, true, false)) {
        // 8-bit samples hold too little of so weak a noise: one level dominates.
        EXPECT_EQ(run.search, 1) << "depth " << depth << " sigma^2 " << a;
        continue;
      }
      EXPECT_EQ(run.limited, 0) << "depth " << depth << " sigma^2 " << a;
    }
  }
}

}  // namespace
