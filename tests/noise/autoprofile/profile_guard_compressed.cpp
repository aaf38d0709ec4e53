// A photograph handed over as a JPEG: its colour-difference noise is
// subsampled and quantised in blocks, wiped out in some and kept in others,
// so its quiet spots read far below the noise with no texture at all. The
// check must not take that for colour texture and leave the photograph's
// colour noise in: the colour channels of a grey brick wall through a JPEG
// of quality 90 are filtered about as strongly as a flat patch of the same
// JPEG'd noise measures (0.08 to 0.16 of it when the colour channels'
// quiet spots are believed). The same wall uncompressed is not taken for a
// JPEG.

#include <gtest/gtest.h>

#include <memory>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "noise/autoprofile/CompressedColourNoise.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/CompressedPhotos.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;
constexpr float kGrey = 120.0f;
constexpr int kQuality = 90;

// Whether the quiet spots of `image` show compressed colour noise against
// the profile Auto Profile built for it.
bool ReadsCompressed(const Image& image) {
  autoprofile::Run run;
  EXPECT_TRUE(autoprofile::AutoProfile(run, image, 0, true, false));
  WeakTextureNoise blocks;
  EXPECT_TRUE(blocks.Measure(run.engine, image));
  EXPECT_TRUE(blocks.MeasureWorkingChannels(run.engine, image));
  CompressedColourNoise::Ratios ratio;
  blocks.RecordRatios(run.engine, ratio, 3);
  return CompressedColourNoise::Detect(run.profile.colourSpace, ratio, false);
}

// The profile of a flat picture's central patch, fine-tuned on the whole
// of it: what a calibration chart of the same noise gives.
void PatchProfile(const Image& flat, autoprofile::Run& patch) {
  Image area;
  ASSERT_TRUE(flat.CopyRect(112, 88, 256, 184, area, BitDepth8));
  ASSERT_EQ(patch.engine.BuildProfile(area, 1), 1);
  ASSERT_EQ(patch.engine.AutoFineTune(flat, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(ProfileGuardCompressed, ColourNoiseOfAJpegBrickWallIsFilteredLikeAFlatPatch) {
  using Case = textured::BrickWallCase;
  for (const Case& k : {Case{56, 24, 50.0f, 8.0f}, Case{64, 24, 60.0f, 8.0f}}) {
    const synthetic::Plane wall = textured::BrickWall(kWidth, kHeight, k.brickW, k.brickH, k.contrast, 31);
    const std::unique_ptr<Image> plain = textured::GreyPicture(kWidth, kHeight, kGrey, &wall, k.sigma, 5);
    const std::unique_ptr<Image> flat =
        compressed::JpegRoundTrip(*textured::GreyPicture(kWidth, kHeight, kGrey, nullptr, k.sigma, 5), kQuality);
    const std::unique_ptr<Image> jpeg = compressed::JpegRoundTrip(*plain, kQuality);
    ASSERT_TRUE(flat != nullptr && jpeg != nullptr);
    EXPECT_TRUE(ReadsCompressed(*jpeg)) << "bricks " << k.brickW;
    EXPECT_FALSE(ReadsCompressed(*plain)) << "bricks " << k.brickW;

    autoprofile::Run patch;
    ASSERT_NO_FATAL_FAILURE(PatchProfile(*flat, patch));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *jpeg, 0, true, false));
    ASSERT_EQ(run.limited, 1) << "bricks " << k.brickW << ": the texture must be found";
    const int32_t space = IsValidColourSpace(run.profile.colourSpace) ? run.profile.colourSpace : 1;
    for (int channel = 0; channel < 3; ++channel) {
      if (ColourSpaceChannelFlags[space][channel] != 0) continue;
      for (int band = 0; band < CompressedColourNoise::kBlockBands; ++band) {
        const float level = autoprofile::FilteredBandLevel(run.engine, channel, band, kGrey);
        const float reference = autoprofile::FilteredBandLevel(patch.engine, channel, band, kGrey);
        EXPECT_GT(level, 0.75f * reference) << "bricks " << k.brickW << " channel " << channel << " band " << band;
        EXPECT_LT(level, 1.6f * reference) << "bricks " << k.brickW << " channel " << channel << " band " << band;
      }
    }
  }
}

// Flat grey through JPEGs: nothing in it is texture, and the check takes
// nothing for it, though the Gaussian-share test reads its colour channels
// as far from Gaussian. Its colour noise is filtered at the flat patch's
// level, and no warning is given.
TEST(ProfileGuardCompressed, FlatJpegKeepsItsColourNoiseFiltered) {
  struct Case {
    int quality;
    float sigma;
  };
  for (const Case& k : {Case{90, 10.0f}, Case{85, 8.0f}}) {
    const std::unique_ptr<Image> jpeg =
        compressed::JpegRoundTrip(*textured::GreyPicture(kWidth, kHeight, kGrey, nullptr, k.sigma, 5), k.quality);
    ASSERT_TRUE(jpeg != nullptr);
    autoprofile::Run patch;
    ASSERT_NO_FATAL_FAILURE(PatchProfile(*jpeg, patch));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *jpeg, 0, true, false));
    EXPECT_EQ(run.limited, 0) << "quality " << k.quality << ": no warning";
    for (int channel = 0; channel < 3; ++channel)
      for (int band = 0; band < 4; ++band) {
        const float level = autoprofile::FilteredBandLevel(run.engine, channel, band, kGrey);
        const float reference = autoprofile::FilteredBandLevel(patch.engine, channel, band, kGrey);
        EXPECT_GT(level, 0.75f * reference) << "quality " << k.quality << " channel " << channel << " band " << band;
        EXPECT_LT(level, 1.3f * reference) << "quality " << k.quality << " channel " << channel << " band " << band;
      }
  }
}

// Flat grey through JPEGs of quality 85 and 90, read against the profile
// of its own flat patch: the quiet spots tell it compressed, and the
// finest band's quiet end, which spreads wider than camera noise's, is
// trusted once the trust is widened for compression.
TEST(ProfileGuardCompressed, FlatJpegNoiseIsToldAndTrusted) {
  for (int quality : {85, 90}) {
    const std::unique_ptr<Image> jpeg =
        compressed::JpegRoundTrip(*textured::GreyPicture(kWidth, kHeight, kGrey, nullptr, 8.0f, 7), quality);
    ASSERT_TRUE(jpeg != nullptr);
    autoprofile::Run patch;
    ASSERT_NO_FATAL_FAILURE(PatchProfile(*jpeg, patch));
    WeakTextureNoise blocks;
    ASSERT_TRUE(blocks.Measure(patch.engine, *jpeg));
    ASSERT_TRUE(blocks.MeasureWorkingChannels(patch.engine, *jpeg));
    CompressedColourNoise::Ratios ratio;
    blocks.RecordRatios(patch.engine, ratio, 3);
    EXPECT_TRUE(CompressedColourNoise::Detect(patch.profile.colourSpace, ratio, false)) << "quality " << quality;
    EXPECT_LT(blocks.confidence, 0.9f) << "quality " << quality;
    blocks.TrustWider(CompressedColourNoise::kTrustedWidening);
    EXPECT_GT(blocks.confidence, 0.95f) << "quality " << quality;
  }
}

}  // namespace
