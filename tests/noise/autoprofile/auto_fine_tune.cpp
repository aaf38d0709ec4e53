// Fine-tuning over a whole image: on brightness steps whose noise grows with
// the level, the measured equalizer points follow the true ratios; undo
// restores the points; any thread count gives the same result; a cancel
// leaves the profile untouched; the measuring mode reports per channel;
// an engine without a profile fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AnalysisImages.h"

namespace {

// sigma(L) = 2 + 0.03 L
constexpr float kA = 2.0f;
constexpr float kB = 0.03f;
const float kLevels[7] = {32, 64, 96, 128, 160, 192, 224};
constexpr int64_t kStripe = 128;
constexpr int64_t kHeight = 256;
constexpr int kProfileStep = 3;  // the stripe at 128

class AutoFineTune : public ::testing::Test {
 protected:
  void SetUp() override {
    savedThreads = WorkerThreadCount.load();
    analysis::BrightnessSteps(kLevels, 7, kStripe, kHeight, kA, kB, 2024, image);
    profile.Clear();
    profile.colourSpace = 1;
    engine.SetProfile(&profile);
    Image area;
    ASSERT_TRUE(image.CopyRect(kProfileStep * kStripe, 0, kStripe, kHeight, area, BitDepthFloat));
    ASSERT_EQ(engine.BuildProfile(area, 1), 1);
  }
  void TearDown() override { WorkerThreadCount.store(savedThreads); }

  uint8_t Run(int64_t threads, int32_t mode) {
    WorkerThreadCount.store(threads);
    return engine.AutoFineTune(image, mode, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  int64_t savedThreads = 1;
  Image image;
  NoiseProfile profile;
  FilterEngine engine;
};

TEST_F(AutoFineTune, MeasuredBinsFollowTheNoise) {
  const ProfileEqualizer before = profile.equalizer;
  ASSERT_EQ(Run(4, 0), 1);
  EXPECT_NEAR(engine.Progress(), 1.0f, 1e-4f);
  const float reference = kA + kB * kLevels[kProfileStep];
  int measured = 0;
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 9; ++b) {
      const EqPoint& p = profile.equalizer.points[c][b];
      if (p.measureCount == 0) {
        EXPECT_EQ(p.autoFilled, 1) << "every other bin is auto-completed";
        continue;
      }
      ++measured;
      const float truth = (kA + kB * 32.0f * b) / reference;
      EXPECT_NEAR(p.scale / truth, 1.0f, 0.10f) << "channel " << c << " bin " << b;
      EXPECT_EQ(p.autoFilled, 0);
    }
  }
  EXPECT_GE(measured, 3 * 7);
  ASSERT_EQ(profile.equalizer.undoAvailable, 1);
  profile.equalizer.Undo();
  EXPECT_EQ(std::memcmp(before.points, profile.equalizer.points, sizeof before.points), 0);
}

TEST_F(AutoFineTune, SameResultOnAnyThreadCount) {
  // 128 blocks per bin: far more than a bin keeps, so which blocks fill a
  // bin must not depend on the threads' timing.
  Image tall;
  const float levels[3] = {70, 128, 200};
  analysis::BrightnessSteps(levels, 3, 128, 1024, kA, kB, 99, tall);
  const NoiseProfile start = profile;
  WorkerThreadCount.store(1);
  ASSERT_EQ(engine.AutoFineTune(tall, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  const ProfileEqualizer one = profile.equalizer;
  for (int run = 0; run < 3; ++run) {
    profile = start;
    WorkerThreadCount.store(8);
    ASSERT_EQ(engine.AutoFineTune(tall, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::memcmp(one.points, profile.equalizer.points, sizeof one.points), 0) << "run " << run;
  }
  profile = start;
  // The caller's scratch stacks serve as well and are left balanced.
  GrowingMemoryStack stacks[FilterEngine::kMaxStacks];
  WorkerThreadCount.store(3);
  ASSERT_EQ(engine.AutoFineTune(tall, 1, nullptr, nullptr, nullptr, nullptr, stacks), 1);
  EXPECT_EQ(std::memcmp(one.points, profile.equalizer.points, sizeof one.points), 0);
  for (const GrowingMemoryStack& s : stacks) EXPECT_EQ(s.FrameDepth(), 0);
}

TEST_F(AutoFineTune, CancelLeavesTheProfile) {
  Image big;
  const float levels[4] = {60, 120, 180, 90};
  // Tall enough that the run lasts far longer than the canceller can be
  // kept waiting, even on a loaded machine.
  analysis::BrightnessSteps(levels, 4, 256, 2048, kA, kB, 7, big);
  profile.UpdateChecksum();
  const NoiseProfile before = profile;
  // The fixture's set-up leaves the progress of an earlier call behind; the
  // canceller must wait for this call's first block.
  engine.ResetProgress();
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done.load() && engine.Progress() <= 0.0f) std::this_thread::yield();
    engine.Cancel();
  });
  WorkerThreadCount.store(4);
  const uint8_t result = engine.AutoFineTune(big, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  done.store(true);
  canceller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::memcmp(&before.equalizer, &profile.equalizer, sizeof before.equalizer), 0);
  EXPECT_EQ(std::memcmp(before.AnalysisBlock(), profile.AnalysisBlock(), NoiseProfile::AnalysisBlockSize), 0);
  profile.UpdateChecksum();
  EXPECT_EQ(profile.contentChecksum, before.contentChecksum);
}

TEST_F(AutoFineTune, MeasureOnlyModeReportsAndChangesNothing) {
  const ProfileEqualizer before = profile.equalizer;
  float r = 0, g = 0, b = 0;
  WorkerThreadCount.store(2);
  ASSERT_EQ(engine.AutoFineTune(image, 2, nullptr, &r, &g, &b, nullptr), 1);
  EXPECT_EQ(std::memcmp(&before, &profile.equalizer, sizeof before), 0);
  // Only bin 4 is measured in the profile (scale 1), the others reset at 1:
  // the average over the bins is near the mean true ratio, and positive.
  for (float v : {r, g, b}) {
    EXPECT_GT(v, 0.4f);
    EXPECT_LT(v, 1.6f);
  }
  // A second shot identical to the first has no noise between them: every
  // block is rejected.
  ASSERT_EQ(engine.AutoFineTune(image, 2, &image, &r, &g, &b, nullptr), 1);
  EXPECT_EQ(r, -1.0f);
  EXPECT_EQ(g, -1.0f);
  EXPECT_EQ(b, -1.0f);
}

TEST_F(AutoFineTune, ImagesWithoutBlocks) {
  const ProfileEqualizer before = profile.equalizer;
  Image tiny;
  analysis::FlatPatch(31, 200, 100.0f, 4.0f, 1, tiny);
  ASSERT_EQ(Run(4, 0), 1);
  profile.equalizer = before;
  ASSERT_EQ(engine.AutoFineTune(tiny, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  // Nothing measured; auto-completion still spreads the build's points.
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < 9; ++b) EXPECT_FLOAT_EQ(profile.equalizer.points[c][b].scale, 1.0f);
  EXPECT_EQ(profile.equalizer.points[1][0].autoFilled, 1);

  // Non-finite samples in a whole image do not stop the run.
  Image poisoned;
  poisoned.CopyFrom(image);
  float* p = reinterpret_cast<float*>(poisoned.plane[1]);
  for (int64_t i = 0; i < poisoned.width * poisoned.height; i += 101) p[i] = std::nanf("");
  EXPECT_EQ(engine.AutoFineTune(poisoned, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(AutoFineTuneWithoutProfile, FailsInEveryMode) {
  const int64_t savedThreads = WorkerThreadCount.load();
  Image image;
  analysis::FlatPatch(160, 96, 100.0f, 4.0f, 3, image);
  FilterEngine engine;  // no profile set
  const NoiseProfile work = engine.workProfile;
  WorkerThreadCount.store(3);
  for (int32_t mode : {0, 1, 2}) {
    float r = 5.0f, g = 5.0f, b = 5.0f;
    EXPECT_EQ(engine.AutoFineTune(image, mode, nullptr, &r, &g, &b, nullptr), 0) << "mode " << mode;
    EXPECT_EQ(r, 5.0f);
    EXPECT_EQ(g, 5.0f);
    EXPECT_EQ(b, 5.0f);
  }
  WorkerThreadCount.store(savedThreads);
  // One thread's share, as a worker runs it, fails the same way.
  GrowingMemoryStack stack;
  EXPECT_EQ(engine.AutoFineTuneBlocks(image, nullptr, 1, &stack), 0);
  EXPECT_EQ(stack.FrameDepth(), 0);
  // The engine's own work copy is no stand-in for the missing profile.
  EXPECT_EQ(std::memcmp(&work.equalizer, &engine.workProfile.equalizer, sizeof work.equalizer), 0);
}

}  // namespace
