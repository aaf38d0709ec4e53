// Auto Profile on photographs that hold a genuine flat area: the chosen
// area, the built profile and the filtered output are pinned to what they
// were before the search learnt to tell texture from noise and before the
// built profile was checked against the image's own noise. Calibration
// targets (`-apt`) are pinned the same way. A hash that moves prints its
// new value.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "core/image/Image.h"
#include "noise/support/AnalysisImages.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/FilterImages.h"
#include "noise/support/TexturedPhotos.h"

namespace {

using autoprofile::HashImage;
using autoprofile::HashProfile;

struct Pinned {
  const char* name;
  int64_t x, y, w;
  int32_t search;
  uint64_t profile;  // analysis block and equalizer after fine-tuning
  uint64_t output;   // filtered image (0: not filtered)
};

void Check(const Pinned& pin, const Image& image, uint8_t mode, bool filter) {
  autoprofile::Run run;
  ASSERT_TRUE(autoprofile::AutoProfile(run, image, mode, true, filter)) << pin.name;
  EXPECT_EQ(run.search, pin.search) << pin.name;
  EXPECT_EQ(run.x, pin.x) << pin.name;
  EXPECT_EQ(run.y, pin.y) << pin.name;
  EXPECT_EQ(run.w, pin.w) << pin.name;
  EXPECT_EQ(run.h, pin.w) << pin.name;
  EXPECT_EQ(run.limited, 0) << pin.name << ": a profile from a flat area is left as built";
  EXPECT_EQ(run.status, pin.search) << pin.name;
  const uint64_t profile = HashProfile(run.profile);
  const uint64_t output = filter ? HashImage(run.output) : 0;
  EXPECT_EQ(profile, pin.profile) << pin.name;
  EXPECT_EQ(output, pin.output) << pin.name;
  if (profile != pin.profile || output != pin.output)
    std::printf("{\"%s\", %" PRId64 ", %" PRId64 ", %" PRId64 ", %d, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n",
                pin.name, run.x, run.y, run.w, run.search, profile, output);
}

// The search's own scene: flat patches at 110 and 140 below a bright ramp.
std::unique_ptr<Image> Scene(float sigma, ImageBitDepth depth) {
  synthetic::Scene s = synthetic::MakeScene(640, 480, 110.0f, 140.0f, 175.0f, 250.0f);
  synthetic::Plane p[3] = {s.clean, s.clean, s.clean};
  for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(p[c], sigma, 40 + c);
  return filterimages::MakeImage(p[0], &p[1], &p[2], depth);
}

// The filter tests' scene with noise that grows with brightness.
std::unique_ptr<Image> BrightScene() {
  filterimages::NoisyScene s = filterimages::MakeNoisyScene(512, 384, 2.0f, 0.05f, 77);
  return filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
}

// Fur with a grey card in it, camera noise over both.
std::unique_ptr<Image> FurWithCard() {
  synthetic::Plane clean[3];
  textured::FurPlanes(512, 384, 45.0f, 5, clean);
  for (int c = 0; c < 3; ++c)
    for (int64_t y = 200; y < 360; ++y)
      for (int64_t x = 300; x < 480; ++x) clean[c].at(x, y) = 118.0f;
  synthetic::Plane noisy[3];
  textured::AddCameraNoise(clean, 2.0f, 0.06f, 11, noisy);
  return textured::ToImage8(noisy);
}

// A chart of six flat grey patches for the calibration-target search.
std::unique_ptr<Image> Chart() {
  synthetic::Plane clean[3];
  const float levels[6] = {40, 80, 120, 160, 200, 230};
  for (int c = 0; c < 3; ++c) {
    clean[c] = synthetic::Plane(900, 600);
    for (int64_t y = 0; y < 600; ++y)
      for (int64_t x = 0; x < 900; ++x) clean[c].at(x, y) = levels[(y / 300) * 3 + x / 300];
  }
  synthetic::Plane noisy[3];
  textured::AddCameraNoise(clean, 1.5f, 0.04f, 21, noisy);
  return textured::ToImage8(noisy);
}

const Pinned kScene8 = {"scene 8-bit", 504, 344, 128, 0, 0xaf0ec9ec2e2546a2ull, 0x474fcb16b3e8656bull};
const Pinned kSceneFloat = {"scene float", 504, 344, 128, 0, 0x1a1f5234430b1bfcull, 0xcbbcd677a5881695ull};
const Pinned kBrightScene = {"brightness noise", 40, 232, 128, 0, 0x3d12f79fe89ccbdfull, 0x795a9bf7443f2b41ull};
const Pinned kFurCard = {"fur with a grey card", 384, 248, 64, 2, 0xc405bb9ec538c1f2ull, 0xe2ddfdb4052667a6ull};
const Pinned kChart = {"calibration chart", 704, 64, 162, 0, 0x3a51fa1e3756865eull, 0};

TEST(AutoProfileFlatUnchanged, RegularPhotographs) {
  Check(kScene8, *Scene(3.0f, BitDepth8), 0, true);
  Check(kSceneFloat, *Scene(3.0f, BitDepthFloat), 0, true);
  Check(kBrightScene, *BrightScene(), 0, true);
  Check(kFurCard, *FurWithCard(), 0, true);
}

TEST(AutoProfileFlatUnchanged, CalibrationTargetProfilesAreByteIdentical) {
  Check(kChart, *Chart(), 1, false);
}

}  // namespace
