// NaN and infinite samples of a float TIFF get defined values when the
// file is loaded (NaN and -Inf 0, +Inf 1.0, the top of the range), so the
// filter never meets one: a poisoned file loads and filters exactly like
// the same picture written with those values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/SyntheticScene.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int64_t kWidth = 320;
constexpr int64_t kHeight = 240;

// Interleaved RGB float samples, linear light 0..1.
using Samples = std::vector<float>;

bool WriteFloatTiff(const std::string& path, const Samples& rgb, uint16_t compression) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
  bool ok = true;
  for (int64_t y = 0; y < kHeight && ok; ++y) {
    Samples row(rgb.begin() + y * kWidth * 3, rgb.begin() + (y + 1) * kWidth * 3);
    ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

// A noisy scene of flat patches, a ramp and an edge, as linear light that
// the loader's 1/2.2 power brings back to the scene's 0..255 values.
Samples SceneSamples(const filterimages::NoisyScene& s) {
  Samples rgb(size_t(kWidth * kHeight * 3));
  for (int64_t i = 0; i < kWidth * kHeight; ++i)
    for (int c = 0; c < 3; ++c) {
      const float v = std::min(std::max(s.noisy[c].data[size_t(i)], 1.0f), 254.0f) / 255.0f;
      rgb[size_t(i * 3 + c)] = std::pow(v, 2.2f);
    }
  return rgb;
}

// The poisoned samples: one NaN, one +Inf, and 1 % of all samples NaN, +Inf
// or -Inf at random.
Samples Poison(const Samples& clean) {
  Samples rgb = clean;
  rgb[size_t((100 * kWidth + 100) * 3 + 1)] = kNaN;
  rgb[size_t((50 * kWidth + 250) * 3 + 0)] = kInf;
  uint32_t state = 2024;
  const size_t count = rgb.size() / 100;
  for (size_t k = 0; k < count; ++k) {
    state = state * 1664525u + 1013904223u;
    const size_t at = size_t(state >> 8) % rgb.size();
    state = state * 1664525u + 1013904223u;
    const float bad[3] = {kNaN, kInf, -kInf};
    rgb[at] = bad[(state >> 16) % 3];
  }
  return rgb;
}

// The defined values the loader gives them.
Samples Defined(const Samples& poisoned) {
  Samples rgb = poisoned;
  for (float& v : rgb)
    if (!std::isfinite(v)) v = v > 0.0f ? 1.0f : 0.0f;
  return rgb;
}

bool AllFinite(const Image& image) {
  for (int p = 0; p < 3; ++p) {
    const float* s = reinterpret_cast<const float*>(image.plane[p]);
    for (int64_t i = 0; i < image.width * image.height; ++i)
      if (!std::isfinite(s[i])) return false;
  }
  return true;
}

// Whether some plane holds a 3 x 3 block of zeros: the mark of a tile that
// a non-finite sample blanked.
bool HasZeroBlock(const Image& image) {
  const auto sample = [&](int p, int64_t x, int64_t y) {
    return image.bitDepth == BitDepthFloat ? reinterpret_cast<const float*>(image.plane[p])[y * image.width + x]
                                           : float(image.plane[p][y * image.width + x]);
  };
  for (int p = 0; p < 3; ++p)
    for (int64_t y = 0; y + 3 <= image.height; ++y)
      for (int64_t x = 0; x + 3 <= image.width; ++x) {
        bool zero = true;
        for (int64_t dy = 0; dy < 3 && zero; ++dy)
          for (int64_t dx = 0; dx < 3 && zero; ++dx) zero = !(sample(p, x + dx, y + dy) != 0.0f);
        if (zero) return true;
      }
  return false;
}

class FloatNonfinite : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dovrin-float-nonfinite-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    scene = filterimages::MakeNoisyScene(kWidth, kHeight, 6.0f, 0.0f, 77);
  }
  void TearDown() override {
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(folder.c_str());
  }
  std::string Write(const std::string& name, const Samples& rgb, uint16_t compression) {
    const std::string path = folder + "/" + name;
    files.push_back(path);
    EXPECT_TRUE(WriteFloatTiff(path, rgb, compression)) << name;
    return path;
  }

  std::string folder;
  std::vector<std::string> files;
  filterimages::NoisyScene scene;
};

}  // namespace

TEST_F(FloatNonfinite, PoisonedFileLoadsAsTheFileWithDefinedValues) {
  const Samples poisoned = Poison(SceneSamples(scene));
  const std::string reference = Write("defined.tif", Defined(poisoned), COMPRESSION_NONE);
  Dovrin::ImageIO expected;
  ASSERT_EQ(expected.Load(reference.c_str(), false, true).code, 0);
  ASSERT_EQ(expected.bitDepth, BitDepthFloat);
  // Both TIFF paths: the engine's own strip reader and libtiff's decoder.
  for (uint16_t compression : {uint16_t(COMPRESSION_NONE), uint16_t(COMPRESSION_ADOBE_DEFLATE)}) {
    const std::string path = Write("poisoned-" + std::to_string(compression) + ".tif", poisoned, compression);
    Dovrin::ImageIO loaded;
    ASSERT_EQ(loaded.Load(path.c_str(), false, true).code, 0) << compression;
    EXPECT_TRUE(AllFinite(loaded)) << compression;
    EXPECT_TRUE(filterimages::SameSamples(loaded, expected)) << compression;
  }
  // +Inf is white (255), NaN and -Inf black.
  EXPECT_EQ(reinterpret_cast<const float*>(expected.plane[0])[50 * kWidth + 250], 255.0f);
  EXPECT_EQ(reinterpret_cast<const float*>(expected.plane[1])[100 * kWidth + 100], 0.0f);
}

TEST_F(FloatNonfinite, PoisonedAndDefinedFilesFilterIdenticallyWithoutBlankBlocks) {
  const Samples poisoned = Poison(SceneSamples(scene));
  const std::string poisonedPath = Write("poisoned.tif", poisoned, COMPRESSION_NONE);
  const std::string definedPath = Write("defined.tif", Defined(poisoned), COMPRESSION_NONE);
  Dovrin::ImageIO fromPoisoned;
  Dovrin::ImageIO fromDefined;
  ASSERT_EQ(fromPoisoned.Load(poisonedPath.c_str(), false, true).code, 0);
  ASSERT_EQ(fromDefined.Load(definedPath.c_str(), false, true).code, 0);

  filterimages::ConfiguredEngine configured(fromDefined, scene.scene.flatLow, 1, FilterPreset::Default(1));
  for (ImageBitDepth depth : {BitDepth8, BitDepthFloat}) {
    Image outPoisoned;
    Image outDefined;
    ASSERT_TRUE(configured.engine.Filter(fromPoisoned, outPoisoned, depth));
    ASSERT_TRUE(configured.engine.Filter(fromDefined, outDefined, depth));
    EXPECT_TRUE(filterimages::SameSamples(outPoisoned, outDefined)) << depth;
    if (depth == BitDepthFloat) {
      EXPECT_TRUE(AllFinite(outPoisoned));
    }
    EXPECT_FALSE(HasZeroBlock(outPoisoned)) << depth;
  }
}
