// A build area that caught an outline reads several times the noise, and
// fine-tuning, which finds quieter blocks of the same brightness elsewhere,
// brings the equalizer down there. The check's own test then finds the
// outline in the area and lowers the build to the noise as well: it must
// take off only what the equalizer left, not lower the tuned level again.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/SyntheticScene.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;
constexpr float kGrey = 140.0f;
constexpr int64_t kArea = 64;

// Flat grey with a dark ring, an outline as cartoons draw them, under
// white noise of `sigma`.
std::unique_ptr<Image> RingPicture(float sigma) {
  synthetic::Plane planes[3];
  for (int c = 0; c < 3; ++c) {
    planes[c] = synthetic::Plane(kWidth, kHeight, kGrey);
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double r = std::hypot(static_cast<double>(x - 60), static_cast<double>(y - 60));
        if (r > 36.0 && r < 40.0) planes[c].at(x, y) = 20.0f;
      }
    synthetic::AddGaussianNoise(planes[c], sigma, 7 + static_cast<uint32_t>(c));
  }
  return textured::ToImage8(planes);
}

struct Checked {
  NoiseProfile profile;
  FilterPreset preset = FilterPreset::Default(1);
  FilterEngine engine;
  float built = 0.0f;  // the area's finest-band level as built
};

// The profile built on the area over the ring's edge, its equalizer set to
// `tuned` at every brightness as fine-tuning measured it, then checked.
void BuildTuneAndCheck(const Image& image, float tuned, Checked& out) {
  out.engine.SetProfile(&out.profile);
  out.engine.SetFilterParams(&kDefaultFilterParams);
  out.engine.SetPreset(&out.preset);
  Image area;
  ASSERT_TRUE(image.CopyRect(20, 20, kArea, kArea, area, image.bitDepth));
  ASSERT_EQ(out.engine.BuildProfile(area, 1), 1);
  out.built = autoprofile::FilteredBandLevel(out.engine, 0, 0, kGrey);
  for (auto& channel : out.profile.equalizer.points)
    for (EqPoint& p : channel) {
      p.scale = tuned;
      p.measureCount = 1;
    }
  out.profile.UpdateChecksum();
  out.engine.LimitProfileToNoise(image);
}

TEST(ProfileGuardTunedEqualizer, AnAreaTunedDownIsNotLoweredTwice) {
  for (float sigma : {4.0f, 8.0f}) {
    const std::unique_ptr<Image> image = RingPicture(sigma);
    // As built, with the equalizer at 1: the check lowers the build to the
    // noise the area's finest detail shows.
    Checked plain;
    BuildTuneAndCheck(*image, 1.0f, plain);
    const float noise = autoprofile::FilteredBandLevel(plain.engine, 0, 0, kGrey);
    ASSERT_LT(noise, 0.6f * plain.built) << "sigma " << sigma << ": the outline must read as texture";
    // Fine-tuning had already brought the area's brightness down to about
    // that level: the check leaves it about there.
    Checked tuned;
    BuildTuneAndCheck(*image, noise / plain.built, tuned);
    const float level = autoprofile::FilteredBandLevel(tuned.engine, 0, 0, kGrey);
    EXPECT_GT(level, 0.8f * noise) << "sigma " << sigma;
    EXPECT_LT(level, 1.25f * noise) << "sigma " << sigma;
  }
}

}  // namespace
