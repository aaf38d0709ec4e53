// A preset that asks for nothing gives the input back: the colour
// conversions, the band split and the dithered write-back must all be
// transparent for 8-bit images. Images under the minimum side are copied by
// the filter and refused by the preview.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"

namespace {

using filterimages::MakeImage;

// Checks the filter where its result can be known from the source alone: with all reduction and
// sharpening set to zero, on an image too narrow to filter, and in the alpha plane. The reference
// is either the source itself or a full-size CopyRect of it in the output depth. Each case builds
// a configured engine from its source image and a preset, then runs it into an empty image.
FilterPreset ZeroAmount(int32_t space) {
  FilterPreset preset = FilterPreset::Default(space);
  for (float& r : preset.bandReduction) r = 0.0f;
  for (uint8_t& s : preset.channelSharpen) s = 0;
  return preset;
}

using Configured = filterimages::ConfiguredEngine;

TEST(FilterZeroAmount, EightBitOutputEqualsInputInEveryColourSpace) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(230, 170, 6.0f, 0.0f, 5);
  std::unique_ptr<Image> colour = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8, true);
  std::unique_ptr<Image> grey = MakeImage(s.noisy[1], nullptr, nullptr, BitDepth8, true);
  for (int32_t space = 0; space < 3; ++space) {
    for (uint8_t veryLowFreq : {0, 1}) {
      for (const Image* source : {colour.get(), grey.get()}) {
        // The preset starts from the defaults of the current space on every pass, and only
        // veryLowFreq is changed after the zeroing. With three spaces, two band settings and two
        // sources this makes 12 runs.
        FilterPreset preset = ZeroAmount(space);
        preset.veryLowFreq = veryLowFreq;
        Configured setup(*source, s.scene.flatLow, space, preset);
        Image out;
        ASSERT_TRUE(setup.engine.Filter(*source, out, BitDepth8));
        // There is no tolerance: a rounding error that moves a single sample by one level fails
        // the test.
        EXPECT_TRUE(filterimages::SameSamples(out, *source))
            << "space " << space << " grey " << source->singlePlane << " veryLowFreq " << int(veryLowFreq);
      }
    }
  }
}

TEST(FilterZeroAmount, SmallImagesAreCopiedOrRefused) {
  // Only the width is under the minimum. The height of 1000 shows that one short side is enough,
  // and the 40 x 40 case below puts the limit between 39 and 40.
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(39, 1000, 6.0f, 0.0f, 6);
  std::unique_ptr<Image> source = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8, true);
  Configured setup(*source, {4, 600, 31, 300}, 1, FilterPreset::Default(1));

  // The filter copies, in the output format, alpha included.
  Image out, expected;
  ASSERT_TRUE(setup.engine.Filter(*source, out, BitDepth16));
  ASSERT_TRUE(source->CopyRect(0, 0, 39, 1000, expected, BitDepth16));
  EXPECT_TRUE(filterimages::SameSamples(out, expected));

  // The preview refuses and touches nothing.
  Image preview, band;
  preview.Allocate(8, 8, BitDepth8, false, false, false);
  // The 8 x 8 preview holds 64 samples of one byte, all set to a known pattern. A changed width
  // would reveal a reallocation, and byte 63, the last one, a write over the plane.
  std::memset(preview.plane[0], 0x5A, 64);
  ASSERT_FALSE(setup.engine.FilterPreview(*source, preview, BitDepth8, &band));
  EXPECT_EQ(preview.width, 8);
  EXPECT_EQ(preview.plane[0][63], 0x5A);
  EXPECT_FALSE(band.HoldsPixels());

  // 40 x 40 is filtered, as a single tile that covers the image.
  const filterimages::NoisyScene small = filterimages::MakeNoisyScene(40, 40, 6.0f, 0.0f, 7);
  std::unique_ptr<Image> tile = MakeImage(small.noisy[0], &small.noisy[1], &small.noisy[2], BitDepth8);
  Configured tileSetup(*tile, {0, 20, 20, 20}, 1, FilterPreset::Default(1));
  Image filtered;
  ASSERT_TRUE(tileSetup.engine.Filter(*tile, filtered, BitDepth8));
  // A changed result proves that this size took the filtering path and not the copy used for 39
  // columns.
  EXPECT_FALSE(filterimages::SameSamples(filtered, *tile));
  EXPECT_NEAR(tileSetup.engine.Progress(), 1.0f, 1e-6f);
}

TEST(FilterZeroAmount, AlphaIsCarriedIntoTheOutputFormat) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(120, 90, 6.0f, 0.0f, 8);
  std::unique_ptr<Image> source = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth16, true);
  Configured setup(*source, s.scene.flatLow, 2, FilterPreset::Default(2));
  for (ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
    Image out;
    ASSERT_TRUE(setup.engine.Filter(*source, out, depth));
    // The memcmp below reads this plane, so a missing one has to end the test here.
    ASSERT_NE(out.alphaPlane, nullptr);
    EXPECT_EQ(out.bitDepth, depth);
    Image expected;
    ASSERT_TRUE(source->CopyRect(0, 0, 120, 90, expected, depth));
    // Only alpha is compared, because the default preset changes the colour planes. The 16-bit
    // source makes the 8-bit and float passes convert alpha, and CopyRect supplies the converted
    // values to match.
    EXPECT_EQ(0, std::memcmp(out.alphaPlane, expected.alphaPlane, static_cast<size_t>(expected.PlaneBytes())));
  }
}

}  // namespace
