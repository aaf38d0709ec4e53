// A clear blue sky from a camera whose colour matrix takes the red channel
// below black: about half its samples sit at 0, in patches as wide as the
// noise's correlation. Side by side such samples differ by nothing, so read
// as they are they make the sky's finest detail look far from Gaussian and
// the check takes the sky for texture. Read without them, the area is the
// noise it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/image/Image.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/SyntheticScene.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;

float Encode(float linear) {
  const float x = std::clamp(linear, 0.0f, 1.0f);
  return 255.0f * (x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f);
}

// Camera values of a sky whose red output stands `red` above black; photon
// and read noise of a full well of `fullWell`, made correlated between
// neighbours as demosaicing does; the colour matrix; gamma encoding.
std::unique_ptr<Image> CameraSky(float red, float fullWell, synthetic::Plane clean[3]) {
  constexpr float kMatrix[3][3] = {{1.70f, -0.55f, -0.15f}, {-0.25f, 1.55f, -0.30f}, {0.05f, -0.55f, 1.50f}};
  synthetic::Plane noise[3], noisy[3];
  for (int c = 0; c < 3; ++c) {
    noise[c] = synthetic::BoxBlur(synthetic::GaussianNoise(kWidth, kHeight, 3.0f, 20 + static_cast<uint32_t>(c)), 1);
    clean[c] = synthetic::Plane(kWidth, kHeight);
    noisy[c] = synthetic::Plane(kWidth, kHeight);
  }
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const float fall = static_cast<float>(y) / static_cast<float>(kHeight);
      float camera[3];
      camera[1] = 0.10f + 0.05f * fall;
      camera[2] = 0.40f + 0.10f * fall;
      camera[0] = (red + 0.55f * camera[1] + 0.15f * camera[2]) / 1.70f;
      float shot[3];
      for (int c = 0; c < 3; ++c)
        shot[c] = camera[c] + std::sqrt(camera[c] / fullWell + 4.0f / (fullWell * fullWell)) * noise[c].at(x, y);
      for (int c = 0; c < 3; ++c) {
        float out = 0.0f, ideal = 0.0f;
        for (int k = 0; k < 3; ++k) {
          out += kMatrix[c][k] * shot[k];
          ideal += kMatrix[c][k] * camera[k];
        }
        noisy[c].at(x, y) = Encode(out);
        clean[c].at(x, y) = Encode(ideal);
      }
    }
  return textured::ToImage8(noisy);
}

TEST(ProfileGuardClipping, SkyWithItsRedChannelHalfAtBlackIsNoTexture) {
  struct Case {
    float red, fullWell;
  };
  for (const Case& k : {Case{0.0005f, 1500.0f}, Case{0.0005f, 600.0f}, Case{0.002f, 1500.0f}, Case{0.002f, 600.0f}}) {
    synthetic::Plane clean[3];
    const std::unique_ptr<Image> sky = CameraSky(k.red, k.fullWell, clean);
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *sky, 0, true, true));
    const std::string what = "red " + std::to_string(k.red) + ", full well " + std::to_string(k.fullWell);
    // No warning: the area was the sky's noise alone.
    EXPECT_EQ(run.limited, 0) << what;
    EXPECT_NE(run.status, 3) << what;
    EXPECT_GT(textured::Psnr(run.output, clean), textured::Psnr(*sky, clean) + 4.0) << what;
  }
}

}  // namespace
