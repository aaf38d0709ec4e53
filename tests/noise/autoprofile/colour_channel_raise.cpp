// Grey texture under white noise: the RGB quiet spots hold the texture, so
// the check lowers the RGB curves, and with them every working channel. The
// texture has no colour, so the colour-difference channels' noise is as
// plain as on a flat patch: after the check they must be filtered closer to
// the flat patch's level than the fraction the RGB curves were lowered to.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;
constexpr float kGrey = 120.0f;

// Working channel `channel`'s finest-band level at kGrey, as filtered.
float FilteredLevel(const FilterEngine& engine, int channel) {
  return autoprofile::FilteredBandLevel(engine, channel, 0, kGrey);
}

// The RMS of the colour the image holds: the differences of R and B from G.
// Grey pictures have none, so in one filtered from a noisy grey picture it
// is the colour noise the filter left.
double ColourLeft(const Image& image) {
  const int64_t n = image.width * image.height;
  std::vector<float> p[3];
  for (auto& plane : p) plane.resize(static_cast<size_t>(n));
  image.CopyToFloat(p[0].data(), p[1].data(), p[2].data());
  double sum = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double rg = p[0][static_cast<size_t>(i)] - p[1][static_cast<size_t>(i)];
    const double bg = p[2][static_cast<size_t>(i)] - p[1][static_cast<size_t>(i)];
    sum += rg * rg + bg * bg;
  }
  return std::sqrt(sum / static_cast<double>(2 * n));
}

// Three planes of kGrey, plus `texture`, plus white noise of `sigma`.
std::unique_ptr<Image> GreyPicture(const synthetic::Plane* texture, float sigma, uint32_t seed) {
  return textured::GreyPicture(kWidth, kHeight, kGrey, texture, sigma, seed);
}

// Brush strokes of grey paint over fine grey fur: the fur leaves no RGB
// quiet spot without texture, so the RGB curves are lowered well below the
// noise; the strokes leave some smooth spots, so the quiet spots are trusted
// enough to raise the colour channels most of the way back. Without the
// raise they stay at about half the flat patch's level; never above it.
TEST(ColourChannelRaise, ColourChannelsOfGreyTextureRiseTowardTheFlatPatchLevel) {
  struct Case {
    float contrast, sigma;
  };
  for (const Case& k : {Case{45.0f, 5.0f}, Case{60.0f, 7.0f}, Case{75.0f, 8.0f}}) {
    synthetic::Plane strokes[3];
    textured::PatchyFurPlanes(kWidth, kHeight, k.contrast, 23, strokes);
    const synthetic::Plane fur = textured::FurTexture(kWidth, kHeight, k.contrast, 29);
    synthetic::Plane texture(kWidth, kHeight);
    for (size_t i = 0; i < texture.data.size(); ++i)
      texture.data[i] = (strokes[0].data[i] + strokes[1].data[i] + strokes[2].data[i]) / 3.0f - kGrey +
                        0.7f * fur.data[i];
    autoprofile::Run flat;
    ASSERT_TRUE(autoprofile::AutoProfile(flat, *GreyPicture(nullptr, k.sigma, 5), 0, true, false));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *GreyPicture(&texture, k.sigma, 5), 0, true, false));
    ASSERT_EQ(run.limited, 1) << "contrast " << k.contrast << ": the texture must be found";
    const int32_t space = IsValidColourSpace(run.profile.colourSpace) ? run.profile.colourSpace : 1;
    for (int channel = 0; channel < 3; ++channel) {
      // Luminance carries the texture and is not raised.
      if (ColourSpaceChannelFlags[space][channel] != 0) continue;
      const float level = FilteredLevel(run.engine, channel);
      const float reference = FilteredLevel(flat.engine, channel);
      EXPECT_GT(level, 0.62f * reference) << "contrast " << k.contrast << " channel " << channel;
      EXPECT_LT(level, 1.3f * reference) << "contrast " << k.contrast << " channel " << channel;
    }
  }
}

// A grey brick wall under white noise: the bricks' tones and joints fill
// the RGB quiet spots of the coarser bands, whose curves are lowered far
// below the noise, while the finest band keeps about its level. The colour
// channels' own quiet spots show noise alone in every band, so they must be
// filtered of their colour noise nearly as well as a flat grey patch is:
// 1.1 times as much colour is left; without the coarser bands' raise 2.4 to
// 2.9 times.
TEST(ColourChannelRaise, CoarseBandsOfAGreyBrickWallKeepTheirColourNoiseFiltered) {
  using Case = textured::BrickWallCase;
  for (const Case& k : {Case{56, 24, 50.0f, 10.0f}, Case{64, 24, 60.0f, 12.0f}, Case{72, 28, 55.0f, 11.0f}}) {
    const synthetic::Plane wall = textured::BrickWall(kWidth, kHeight, k.brickW, k.brickH, k.contrast, 31);
    autoprofile::Run flat;
    ASSERT_TRUE(autoprofile::AutoProfile(flat, *GreyPicture(nullptr, k.sigma, 5), 0, true, true));
    autoprofile::Run run;
    const std::unique_ptr<Image> noisy = GreyPicture(&wall, k.sigma, 5);
    ASSERT_TRUE(autoprofile::AutoProfile(run, *noisy, 0, true, true));
    const double left = ColourLeft(run.output), reference = ColourLeft(flat.output);
    EXPECT_LT(left, 1.6 * reference) << "bricks " << k.brickW << " x " << k.brickH;
    EXPECT_LT(left, 0.2 * ColourLeft(*noisy)) << "bricks " << k.brickW << " x " << k.brickH;
  }
}

// The same wall under mild camera noise (one part shared by the three
// channels, a demosaic-like blur of half of it): the bricks leave no RGB
// quiet spot that spreads as narrowly as noise, so the picture's quiet
// spots are hardly trusted, while the colour channels' own quiet ends
// spread exactly as noise does. Trusting those by themselves, the wall
// keeps no more colour than 1.3 times a flat patch's; distrusted with the
// RGB channels, it kept 1.6 to 6.4 times as much, nearly all its colour
// noise at the mildest.
TEST(ColourChannelRaise, GreyBrickWallUnderCameraNoiseKeepsItsColourNoiseFiltered) {
  struct Case {
    int64_t brickW, brickH;
    float contrast, photon;  // camera noise: variance 1 + photon x level
  } cases[] = {{56, 24, 50.0f, 0.05f}, {64, 24, 60.0f, 0.1f}, {72, 28, 55.0f, 0.2f}};
  for (const Case& k : cases) {
    const synthetic::Plane wall = textured::BrickWall(kWidth, kHeight, k.brickW, k.brickH, k.contrast, 31);
    synthetic::Plane flat[3], bricks[3], noisyFlat[3], noisyBricks[3];
    for (int c = 0; c < 3; ++c) {
      flat[c] = bricks[c] = synthetic::Plane(kWidth, kHeight, kGrey);
      for (size_t i = 0; i < wall.data.size(); ++i) bricks[c].data[i] += wall.data[i];
    }
    textured::AddCameraNoise(flat, 1.0f, k.photon, 5, noisyFlat);
    textured::AddCameraNoise(bricks, 1.0f, k.photon, 5, noisyBricks);
    autoprofile::Run patch;
    ASSERT_TRUE(autoprofile::AutoProfile(patch, *textured::ToImage8(noisyFlat), 0, true, true));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *textured::ToImage8(noisyBricks), 0, true, true));
    EXPECT_LT(ColourLeft(run.output), 1.3 * ColourLeft(patch.output)) << "bricks " << k.brickW << " x " << k.brickH;
  }
}

}  // namespace
