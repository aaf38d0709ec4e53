// DovrinCL's Auto Profile on a photograph covered with fine texture and
// camera noise: the profile read from texture is lowered to the noise before
// filtering, the run warns that the profile quality may be low, and the
// saved image is closer to the clean photograph than the noisy input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "noise/support/TexturedPhotos.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

clitest::RgbImage ToRgb(const synthetic::Plane planes[3]) {
  clitest::RgbImage image;
  image.width = static_cast<int>(planes[0].width);
  image.height = static_cast<int>(planes[0].height);
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (size_t i = 0; i < planes[0].data.size(); ++i)
    for (int c = 0; c < 3; ++c)
      image.rgb[i * 3 + c] = static_cast<uint8_t>(std::lround(std::clamp(planes[c].data[i], 0.0f, 255.0f)));
  return image;
}

TEST(AutoProfileTexture, WarnsAndKeepsTheTexture) {
  clitest::TempFolder folder;
  synthetic::Plane clean[3], noisy[3];
  textured::FurPlanes(384, 288, 50.0f, 71, clean);
  textured::AddCameraNoise(clean, 6.0f, 0.15f, 72, noisy);
  const clitest::RgbImage cleanRgb = ToRgb(clean);
  const clitest::RgbImage noisyRgb = ToRgb(noisy);
  clitest::WritePng(folder / "fur.png", noisyRgb);

  const clitest::RunResult run =
      clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=png", "-o=out", "fur.png"}, folder.Path(),
                          {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("  WARNING: \n"
                         "    Auto profile could not automatically find a uniform area.\n"
                         "    Profile quality may be low.\n"
                         "*** OK ***\n"),
            std::string::npos)
      << run.out;
  const clitest::LoadedImage output = clitest::LoadImage(folder / "out/fur_filtered.png");
  ASSERT_EQ(output.code, 0);
  const double before = clitest::RmsDifference(noisyRgb, cleanRgb);
  const double after = clitest::RmsDifference(output.rgb8, cleanRgb);
  EXPECT_LT(after, before) << "noise before " << before << ", after " << after;
}

}  // namespace
