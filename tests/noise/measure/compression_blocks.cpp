// A compressed photograph is told by the marks its codec left in the
// colour: the upsampled colour's alternating steps and the blocks' edges.
// Photographs through JPEGs that quantise coarsely enough to take colour
// noise away show both, wherever the block grid starts and whatever the
// sample format; the same photographs uncompressed or enlarged as a
// decoder upsamples colour, without any blocks, show no compression, and
// neither does what cannot be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "noise/measure/CompressionBlocks.h"
#include "noise/support/CompressedPhotos.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;

// Fur edge to edge under camera noise: a busy picture whose texture
// widens the quiet spots of every channel.
std::unique_ptr<Image> FurPhoto(int64_t width, int64_t height) {
  textured::Photo photo;
  textured::FurPlanes(width, height, 50.0f, 3, photo.clean);
  textured::AddCameraNoise(photo.clean, 4.0f, 0.1f, 9, photo.noisy);
  return textured::ToImage8(photo.noisy);
}

std::unique_ptr<Image> Crop(const Image& image, int64_t x, int64_t y, ImageBitDepth depth) {
  auto out = std::make_unique<Image>();
  EXPECT_TRUE(image.CopyRect(x, y, image.width - x, image.height - y, *out, depth));
  return out;
}

// The picture enlarged twice as a decoder upsamples a JPEG's colour: each
// new sample three quarters of its own old one and a quarter of the next
// one out, both ways. Its colour alternates as upsampled colour does, and
// it has no blocks.
std::unique_ptr<Image> Enlarged(const Image& image) {
  const int64_t w = image.width, h = image.height;
  auto out = std::make_unique<Image>();
  out->Allocate(2 * w, 2 * h, BitDepth8, false, false, false);
  // The two new samples of old sample i of n, from its neighbours.
  const auto split = [](const auto& at, int64_t i, int64_t n, float& first, float& second) {
    first = 0.75f * at(i) + 0.25f * at(std::max<int64_t>(i - 1, 0));
    second = 0.75f * at(i) + 0.25f * at(std::min(i + 1, n - 1));
  };
  for (int c = 0; c < 3; ++c) {
    std::vector<float> wide(static_cast<size_t>(2 * w * h));  // 2w x h
    for (int64_t y = 0; y < h; ++y) {
      const auto at = [&](int64_t x) { return static_cast<float>(image.plane[c][x + y * w]); };
      float* line = wide.data() + y * 2 * w;
      for (int64_t x = 0; x < w; ++x) split(at, x, w, line[2 * x], line[2 * x + 1]);
    }
    for (int64_t x = 0; x < 2 * w; ++x) {
      const auto at = [&](int64_t y) { return wide[static_cast<size_t>(x + y * 2 * w)]; };
      for (int64_t y = 0; y < h; ++y) {
        float two[2];
        split(at, y, h, two[0], two[1]);
        for (int i = 0; i < 2; ++i)
          out->plane[c][x + (2 * y + i) * 2 * w] = static_cast<uint8_t>(std::lround(std::clamp(two[i], 0.0f, 255.0f)));
      }
    }
  }
  return out;
}

TEST(CompressionBlocks, JpegsThatTakeColourNoiseAwayAreTold) {
  const std::unique_ptr<Image> fur = FurPhoto(kWidth, kHeight);
  const synthetic::Plane wall = textured::BrickWall(kWidth, kHeight, 56, 24, 50.0f, 31);
  const std::unique_ptr<Image> bricks = textured::GreyPicture(kWidth, kHeight, 120.0f, &wall, 8.0f, 5);
  for (const Image* photo : {fur.get(), bricks.get()}) {
    const char* name = photo == fur.get() ? "fur" : "bricks";
    EXPECT_FALSE(CompressionBlocks::Detect(*photo)) << name << " uncompressed";
    for (int quality : {75, 85, 90}) {
      const std::unique_ptr<Image> jpeg = compressed::JpegRoundTrip(*photo, quality);
      ASSERT_TRUE(jpeg != nullptr);
      const CompressionBlocks::Evidence e = CompressionBlocks::Read(*jpeg);
      EXPECT_TRUE(CompressionBlocks::Detect(*jpeg))
          << name << " quality " << quality << ": alternation " << e.alternation << " edge " << e.edge;
      // A crop moves the grid off the corner; the sample format does not
      // matter.
      EXPECT_TRUE(CompressionBlocks::Detect(*Crop(*jpeg, 5, 3, BitDepth8))) << name << " quality " << quality;
      EXPECT_TRUE(CompressionBlocks::Detect(*Crop(*jpeg, 0, 0, BitDepth16))) << name << " quality " << quality;
      EXPECT_TRUE(CompressionBlocks::Detect(*Crop(*jpeg, 0, 0, BitDepthFloat))) << name << " quality " << quality;
    }
  }
}

TEST(CompressionBlocks, NoBlocksNoCompression) {
  const std::unique_ptr<Image> enlarged = Enlarged(*FurPhoto(kWidth / 2, kHeight / 2));
  const CompressionBlocks::Evidence u = CompressionBlocks::Read(*enlarged);
  EXPECT_GE(u.alternation, CompressionBlocks::kMinAlternation);
  EXPECT_FALSE(CompressionBlocks::Detect(*enlarged)) << "edge " << u.edge;

  // Nothing to read: grey, too small, no pixels.
  const std::unique_ptr<Image> grey = textured::GreyPicture(kWidth, kHeight, 120.0f, nullptr, 0.0f, 5);
  const std::unique_ptr<Image> greyJpeg = compressed::JpegRoundTrip(*grey, 75);
  ASSERT_TRUE(greyJpeg != nullptr);
  const std::unique_ptr<Image> small = compressed::JpegRoundTrip(*FurPhoto(60, 200), 75);
  ASSERT_TRUE(small != nullptr);
  Image empty;
  for (const Image* image : {greyJpeg.get(), small.get(), &empty}) {
    const CompressionBlocks::Evidence n = CompressionBlocks::Read(*image);
    EXPECT_EQ(n.alternation, 0.0f);
    EXPECT_EQ(n.edge, 0.0f);
    EXPECT_FALSE(CompressionBlocks::Detect(*image));
  }
}

}  // namespace
