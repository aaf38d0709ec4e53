// Five frames of a still scene with independent noise: the combined image
// averages all five on flat areas, the final output is cleaner than the
// reference filtered alone, and a radius of 0 is the whole-image filter.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"

namespace {

using filterimages::NoisyScene;
using synthetic::Plane;

// Builds short still sequences of one scene with separate noise per frame, runs them through the
// multi-frame filter and measures what noise is left on two flat patches. Each test makes its
// frames first, configures an engine on the reference frame, passes the settings to SetFrameList
// and only then calls FilterFrames. That call fills the final output and, for a radius above 0,
// leaves the combined image in the engine's frameResult, where the tests read it. Limits are
// fractions of kSigma, set a little above the 1/sqrt(n) that averaging n frames can reach.
constexpr float kSigma = 6.0f;
constexpr int64_t kWidth = 256;
constexpr int64_t kHeight = 192;

struct StillSequence {
  std::vector<NoisyScene> scenes;
  std::vector<std::unique_ptr<Image>> images;
  // The seed moves by 31 per frame, so the noise differs from frame to frame while the size and
  // sigma stay the same. Images sit behind unique_ptr, so their addresses survive the growth of
  // the vector and can be passed on as raw pointers.
  explicit StillSequence(int count) {
    for (int i = 0; i < count; ++i) {
      scenes.push_back(filterimages::MakeNoisyScene(kWidth, kHeight, kSigma, 0.0f, 1000 + 31 * i));
      // Valid only until the next push_back, which may move the scenes.
      const NoisyScene& s = scenes.back();
      images.push_back(filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8));
      images.back()->UpdateFingerprint();
    }
  }
  const synthetic::Scene& scene() const { return scenes[0].scene; }
};

// Worst standard deviation from the clean scene over the three planes and
// both flat patches.
double FlatNoise(const Image& image, const synthetic::Scene& s) {
  // The maximum of six deviations, so one badly averaged plane or patch cannot hide behind the
  // others.
  double worst = 0;
  for (int c = 0; c < 3; ++c) {
    const Plane p = filterimages::ReadPlane(image, c);
    for (const synthetic::Rect& r : {s.flatLow, s.flatHigh}) {
      worst = std::max(worst, synthetic::RectMoments(p, &s.clean, r).stddev);
    }
  }
  return worst;
}

// Rows are kWidth floats apart, so the weights must cover a full-width frame and the patch must
// lie inside it. An empty patch would divide by zero.
double MeanWeight(const std::vector<float>& weights, const synthetic::Rect& r) {
  double sum = 0;
  for (int64_t y = r.y; y < r.y + r.h; ++y) {
    for (int64_t x = r.x; x < r.x + r.w; ++x) sum += weights[size_t(y * kWidth + x)];
  }
  return sum / double(r.w * r.h);
}

TEST(MfStaticAverage, FiveStillFramesAverageOnFlatAreas) {
  StillSequence seq(5);
  // The middle of the five frames: a radius of 2 takes two frames on either side, 2 x 2 + 1 = 5.
  const Image& reference = *seq.images[2];
  filterimages::ConfiguredEngine setup(reference, seq.scene().flatLow, 1, FilterPreset());
  MultiFrameSettings settings;
  settings.radius = 2;
  setup.engine.SetFrameList(&settings);

  Image output;
  const std::vector<Image*> list = frames::Pointers(seq.images, 0, 5);
  ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output));
  ASSERT_NE(setup.engine.frameResult, nullptr);
  const Image& combined = *setup.engine.frameResult;
  EXPECT_EQ(combined.bitDepth, BitDepth8);
  const double combinedNoise = FlatNoise(combined, seq.scene());
  // Five equal weights leave 6 / sqrt(5) = 2.68 of the noise; the limit of 3.0 leaves room for
  // gates that are not fully open.
  EXPECT_LE(combinedNoise, 0.5 * kSigma);
  // One flag for each frame other than the reference; 0 means that the frame took part.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(setup.engine.frameSlotFlags[k], 0) << k;

  // The run's weight plane is scratch; the engine keeps the aligned frames
  // and their exclusion flags, so the combination pass gives it again.
  std::vector<float> weights(size_t(kWidth * kHeight), 0.0f);
  Image again;
  again.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
  TileSplitterA splitter;
  splitter.Setup(kWidth, kHeight, 96, 96, 8, 0, 0, kWidth, kHeight);
  splitter.PrepareHandOut(0, 1);
  GrowingMemoryStack stack;
  FilterMultiFrameTilesCPU(setup.engine, reference, again, weights.data(), splitter, &stack);
  EXPECT_TRUE(filterimages::SameSamples(again, combined));
  // The reference counts 1 and each fully open frame adds 1, so 5 is the most a pixel can reach. A
  // mean of 4.5 allows half a frame to be lost to the gates.
  EXPECT_GE(MeanWeight(weights, seq.scene().flatLow), 4.5);
  EXPECT_GE(MeanWeight(weights, seq.scene().flatHigh), 4.5);

  Image single;
  // A second engine, configured on the same frame and patch, keeps the comparison free of anything
  // the multi-frame run left in the first.
  filterimages::ConfiguredEngine alone(reference, seq.scene().flatLow, 1, FilterPreset());
  ASSERT_TRUE(alone.engine.Filter(reference, single, BitDepth8));
  const double outputNoise = FlatNoise(output, seq.scene());
  const double singleNoise = FlatNoise(single, seq.scene());
  EXPECT_LT(outputNoise, singleNoise);
}

TEST(MfStaticAverage, SixteenBitFramesCombineInFloat) {
  std::vector<NoisyScene> scenes;
  std::vector<std::unique_ptr<Image>> images;
  for (int i = 0; i < 3; ++i) {
    scenes.push_back(filterimages::MakeNoisyScene(kWidth, kHeight, kSigma, 0.0f, 2000 + 31 * i));
    const NoisyScene& s = scenes.back();
    images.push_back(filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth16));
    images.back()->UpdateFingerprint();
  }
  // Taken after the loop, since a reference into the vector would not survive its growth.
  const synthetic::Scene& scene = scenes[0].scene;
  filterimages::ConfiguredEngine setup(*images[1], scene.flatLow, 1, FilterPreset());
  MultiFrameSettings settings;
  settings.radius = 1;
  setup.engine.SetFrameList(&settings);
  Image output;
  const std::vector<Image*> list = frames::Pointers(images, 0, 3);
  ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output));
  EXPECT_EQ(output.bitDepth, BitDepth16);
  const Image& combined = *setup.engine.frameResult;
  // The output keeps the 16-bit depth of the frames, but the combined image between the two steps
  // is float.
  ASSERT_EQ(combined.bitDepth, BitDepthFloat);
  // On the 0..255 scale, and the noise of three frames averaged.
  const synthetic::Moments m =
      synthetic::RectMoments(filterimages::ReadPlane(combined, 0), &scene.clean, scene.flatHigh);
  // The clean scene is subtracted first, so an unbiased average has a mean near 0; an error in
  // scale or rounding would shift it. For the spread, 6 / sqrt(3) = 3.46 stands against a limit of
  // 3.9.
  EXPECT_LT(std::fabs(m.mean), 0.5);
  EXPECT_LE(m.stddev, 0.65 * kSigma);
}

TEST(MfStaticAverage, GreyAndFloatFramesAverageToo) {
  // Single-plane 8-bit frames and three-plane float frames.
  for (int kind = 0; kind < 2; ++kind) {
    const bool grey = kind == 0;
    const ImageBitDepth depth = grey ? BitDepth8 : BitDepthFloat;
    std::vector<NoisyScene> scenes;
    std::vector<std::unique_ptr<Image>> images;
    for (int i = 0; i < 3; ++i) {
      scenes.push_back(filterimages::MakeNoisyScene(kWidth, kHeight, kSigma, 0.0f, 3000 + 31 * i));
      const NoisyScene& s = scenes.back();
      // Null second and third planes give a single-plane image, and both the combined image and
      // the output must stay single-plane.
      images.push_back(grey ? filterimages::MakeImage(s.noisy[0], nullptr, nullptr, depth)
                            : filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], depth));
      images.back()->UpdateFingerprint();
    }
    const synthetic::Scene& scene = scenes[0].scene;
    filterimages::ConfiguredEngine setup(*images[1], scene.flatLow, 1, FilterPreset());
    MultiFrameSettings settings;
    settings.radius = 1;
    setup.engine.SetFrameList(&settings);
    Image output;
    const std::vector<Image*> list = frames::Pointers(images, 0, 3);
    ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output)) << kind;
    EXPECT_EQ(output.singlePlane, grey);
    EXPECT_EQ(output.bitDepth, depth);
    const Image& combined = *setup.engine.frameResult;
    EXPECT_EQ(combined.singlePlane, grey);
    const synthetic::Moments m =
        synthetic::RectMoments(filterimages::ReadPlane(combined, 0), &scene.clean, scene.flatHigh);
    EXPECT_LE(m.stddev, 0.65 * kSigma) << kind;
    const synthetic::Moments o =
        synthetic::RectMoments(filterimages::ReadPlane(output, 0), &scene.clean, scene.flatHigh);
    // The combined image is still filtered afterwards, so the output must be cleaner than the
    // average alone.
    EXPECT_LT(o.stddev, m.stddev) << kind;
  }
}

TEST(MfStaticAverage, RadiusZeroIsTheWholeImageFilter) {
  StillSequence seq(1);
  const Image& reference = *seq.images[0];
  filterimages::ConfiguredEngine setup(reference, seq.scene().flatLow, 1, FilterPreset());
  MultiFrameSettings settings;
  settings.radius = 0;
  settings.autoFineTune = 0;
  setup.engine.SetFrameList(&settings);
  Image output, single;
  // With a radius of 0 the list holds the reference and nothing else.
  Image* list[1] = {seq.images[0].get()};
  ASSERT_TRUE(setup.engine.FilterFrames(list, output));
  ASSERT_TRUE(setup.engine.Filter(reference, single, BitDepth8));
  EXPECT_TRUE(filterimages::SameSamples(output, single));
  // No combined image is made for a single frame; code that reads frameResult has to expect null
  // here.
  EXPECT_EQ(setup.engine.frameResult, nullptr);
}

}  // namespace
