// A build area on a brick wall: its joints raise the area's percentiles
// (what the filter reads) far more than its mean (what the check compares
// with the picture's quiet spots). Once the check has found the texture and
// brought the mean down, the luminance's percentiles must follow the shape
// of the noise, or the filter still smooths the wall as if the joints were
// noise.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;
constexpr float kGrey = 120.0f;

// The luminance-like working channel's finest-band level at kGrey, as
// filtered.
float LuminanceLevel(const FilterEngine& engine) {
  const int32_t space = IsValidColourSpace(engine.profile->colourSpace) ? engine.profile->colourSpace : 1;
  int channel = 0;
  while (channel < 2 && ColourSpaceChannelFlags[space][channel] == 0) ++channel;
  return autoprofile::FilteredBandLevel(engine, channel, 0, kGrey);
}

// Grey brick walls under white noise, filtered with Auto Profile and with
// the profile of a flat grey patch under the same noise (what a chart
// gives). With the luminance's percentiles held to the noise's shape the
// finest band is filtered at about 1.75 times the patch's level and the
// output falls 1.6 to 1.9 dB short of the patch profile's; left as the
// area measured them, 2.05 to 2.2 times and 2.3 to 2.8 dB.
TEST(ProfilePeakLimit, LuminanceOfABrickWallFollowsTheShapeOfItsNoise) {
  using Case = textured::BrickWallCase;
  for (const Case& k : {Case{56, 24, 50.0f, 10.0f}, Case{80, 30, 50.0f, 10.0f}, Case{72, 28, 55.0f, 11.0f}}) {
    const synthetic::Plane wall = textured::BrickWall(kWidth, kHeight, k.brickW, k.brickH, k.contrast, 31);
    synthetic::Plane clean[3];
    for (synthetic::Plane& c : clean) {
      c = synthetic::Plane(kWidth, kHeight, kGrey);
      for (size_t i = 0; i < c.data.size(); ++i) c.data[i] += wall.data[i];
    }
    const std::unique_ptr<Image> noisy = textured::GreyPicture(kWidth, kHeight, kGrey, &wall, k.sigma, 5);
    autoprofile::Run flat;
    ASSERT_TRUE(autoprofile::AutoProfile(
        flat, *textured::GreyPicture(kWidth, kHeight, kGrey, nullptr, k.sigma, 5), 0, true, false));
    Image chart;
    ASSERT_TRUE(flat.engine.Filter(*noisy, chart, BitDepth8));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *noisy, 0, true, true));

    const std::string what = "bricks " + std::to_string(k.brickW) + " x " + std::to_string(k.brickH);
    EXPECT_LT(LuminanceLevel(run.engine), 1.9f * LuminanceLevel(flat.engine)) << what;
    const double in = textured::Psnr(*noisy, clean), out = textured::Psnr(run.output, clean);
    EXPECT_GT(out, in) << what;
    EXPECT_GT(out, textured::Psnr(chart, clean) - 2.1) << what;
  }
}

}  // namespace
