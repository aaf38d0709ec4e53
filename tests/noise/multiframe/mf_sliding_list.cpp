// The multi-frame path over a sequence: pyramids kept while their frames
// stay in a sliding list, frame exclusion and the scene-change countdown,
// refused frame lists and releasing the kept objects.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/filter/ProcessingError.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/FrameExclusion.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"
#include "noise/support/ThreadCount.h"

namespace {

constexpr int64_t kWidth = 160;
constexpr int64_t kHeight = 112;

// A slow pan over the texture with fresh noise in every frame.
std::vector<std::unique_ptr<Image>> Pan(int count, uint32_t seed = 11) {
  std::vector<std::unique_ptr<Image>> list;
  for (int i = 0; i < count; ++i) {
    list.push_back(frames::NoisyFrame(frames::TexturePlane(kWidth, kHeight, 2 * i, -i, seed), 5.0f, 40 + i));
  }
  return list;
}

struct Sequence {
  std::vector<std::unique_ptr<Image>> sequence;
  std::unique_ptr<filterimages::ConfiguredEngine> configured;
  MultiFrameSettings settings;
  FilterEngine& engine() { return configured->engine; }

  explicit Sequence(int count, int32_t radius) : sequence(Pan(count)) {
    configured = std::make_unique<filterimages::ConfiguredEngine>(*sequence[0], synthetic::Rect{0, 0, 64, 64}, 1,
                                                                  FilterPreset());
    settings.radius = radius;
    engine().SetFrameList(&settings);
  }
  int64_t Builds() { return engine().multiFrame == nullptr ? -1 : engine().multiFrame->pyramidBuilds.load(); }
  bool Run(size_t first, Image& out) {
    const std::vector<Image*> list = frames::Pointers(sequence, first, size_t(2 * settings.radius + 1));
    return engine().FilterFrames(list.data(), out);
  }
};

TEST(MfSlidingList, SlidingBuildsOnePyramidPerNewFrame) {
  Sequence s(7, 2);
  Image out;
  ASSERT_TRUE(s.Run(0, out));
  EXPECT_EQ(s.Builds(), 5);
  ASSERT_TRUE(s.Run(0, out));
  EXPECT_EQ(s.Builds(), 5);  // the same list again: every pyramid found
  ASSERT_TRUE(s.Run(1, out));
  EXPECT_EQ(s.Builds(), 6);
  ASSERT_TRUE(s.Run(2, out));
  EXPECT_EQ(s.Builds(), 7);
  // Another frame count lays the slot out anew: every pyramid is rebuilt.
  s.settings.radius = 1;
  ASSERT_TRUE(s.Run(2, out));
  EXPECT_EQ(s.Builds(), 10);
  s.settings.radius = 2;
  ASSERT_TRUE(s.Run(2, out));
  EXPECT_EQ(s.Builds(), 15);
  // The slid output is the same as a fresh engine's on that list.
  Sequence fresh(7, 2);
  Image again;
  ASSERT_TRUE(fresh.Run(2, again));
  EXPECT_TRUE(filterimages::SameSamples(out, again));
}

TEST(MfSlidingList, ThreadsDoNotChangeTheResult) {
  // Frame workers, extra block-search threads, plane threads and both tile
  // passes on several threads give the single thread's bits.
  Image one, many, slidOne, slidMany;
  {
    filterimages::ThreadCount threads(1);
    Sequence s(6, 2);
    ASSERT_TRUE(s.Run(0, one));
    ASSERT_TRUE(s.Run(1, slidOne));
  }
  for (int64_t count : {3, 8}) {
    filterimages::ThreadCount threads(count);
    Sequence s(6, 2);
    ASSERT_TRUE(s.Run(0, many));
    EXPECT_EQ(s.Builds(), 5);
    ASSERT_TRUE(s.Run(1, slidMany));
    EXPECT_EQ(s.Builds(), 6);
    EXPECT_TRUE(filterimages::SameSamples(one, many)) << count << " threads";
    EXPECT_TRUE(filterimages::SameSamples(slidOne, slidMany)) << count << " threads";
  }
}

TEST(MfSlidingList, CostExampleExcludesThePreviousFrame) {
  // R = 1: the next frame costs 100 at level 0, the previous frame 450.
  int64_t costs[2][16];
  for (auto& row : costs) {
    for (int64_t& c : row) c = -1;
  }
  costs[0][0] = 100;
  costs[1][0] = 450;
  const uint32_t fingerprints[2] = {0x1111, 0x2222};
  uint8_t flags[2] = {9, 9};
  ExcludeFrames(fingerprints, 0x3333, costs, 2, flags);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_TRUE(SceneChanged(costs, 2));
  costs[1][0] = 400;  // not more than 4 x 100
  ExcludeFrames(fingerprints, 0x3333, costs, 2, flags);
  EXPECT_EQ(flags[1], 0);
  EXPECT_FALSE(SceneChanged(costs, 2));

  // Equal to the reference, never fingerprinted, or a repeat: excluded.
  const uint32_t same[4] = {0x3333, 1, 0x4444, 0x4444};
  int64_t none[4][16];
  for (auto& row : none) {
    for (int64_t& c : row) c = -1;
  }
  uint8_t four[4];
  ExcludeFrames(same, 0x3333, none, 4, four);
  EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{1, 1, 0, 1}));

  // After a scene change the noise is measured again on that call and the
  // next five, then after three calls without, then every fifth call.
  int64_t step = -20;
  std::vector<int64_t> measuredAt;
  std::vector<bool> pattern;
  for (int call = 0; call < 16; ++call) {
    const bool due = RemeasureDue(step);
    if (due) measuredAt.push_back(step);
    pattern.push_back(due);
    FinishRemeasureStep(step, 0);
  }
  EXPECT_EQ(measuredAt.size() >= 6 ? std::vector<int64_t>(measuredAt.begin(), measuredAt.begin() + 6) : measuredAt,
            (std::vector<int64_t>{-21, -17, -13, -9, -5, -1}));
  const std::vector<bool> expected = {true,  true, true,  true,  true,  true,  false, false,
                                      false, true, false, false, false, false, true,  false};
  EXPECT_EQ(pattern, expected);
}

TEST(MfSlidingList, SceneChangeSetsTheCountdown) {
  // The previous frame shows another scene: excluded, and the countdown
  // starts again from -20.
  Sequence s(3, 1);
  s.sequence[0] = frames::NoisyFrame(frames::TexturePlane(kWidth, kHeight, 0, 0, 999), 5.0f, 77);
  Image out;
  ASSERT_TRUE(s.Run(0, out));
  EXPECT_EQ(s.engine().frameSlotFlags[0], 0);
  EXPECT_EQ(s.engine().frameSlotFlags[1], 1);
  EXPECT_EQ(s.engine().frameStep, -20);

  // With re-measurement on, the first call measures (-21) and adds 5.
  Sequence m(3, 1);
  m.sequence[0] = frames::NoisyFrame(frames::TexturePlane(kWidth, kHeight, 0, 0, 999), 5.0f, 77);
  m.settings.autoFineTune = 1;
  ASSERT_TRUE(m.Run(0, out));
  EXPECT_LE(m.engine().frameStep, -16);
  EXPECT_GE(m.engine().frameStep, -19);
}

TEST(MfSlidingList, RadiusAboveFiveIsRefused) {
  Sequence s(1, 6);
  // Only eleven frames: reading a twelfth would be caught.
  std::vector<std::unique_ptr<Image>> eleven = Pan(11);
  std::unique_ptr<Image*[]> list(new Image*[11]);
  for (int i = 0; i < 11; ++i) list[i] = eleven[size_t(i)].get();
  Image out;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.engine().FilterFrames(list.get(), out));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error: Incorrect Input Data. Frame is not filtered."), std::string::npos);
  EXPECT_FALSE(out.HoldsPixels());
  s.settings.radius = -1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.engine().FilterFrames(list.get(), out));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.engine().multiFrame, nullptr);
}

TEST(MfSlidingList, NeighbourOfAnotherSizeIsRefused) {
  Sequence s(5, 2);
  s.sequence[4] = frames::NoisyFrame(frames::TexturePlane(kWidth + 16, kHeight, 0, 0, 11), 5.0f, 3);
  Image out;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.Run(0, out));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error: Incorrect Input Data. Frame is not filtered."), std::string::npos);
  EXPECT_TRUE(filterimages::SameSamples(out, *s.sequence[2]));

  // An output that is one of the frames is refused with every frame kept.
  Sequence a(3, 1);
  Image keep;
  keep.CopyFrom(*a.sequence[0]);
  const std::vector<Image*> list = frames::Pointers(a.sequence, 0, 3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.engine().FilterFrames(list.data(), *a.sequence[0]));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(filterimages::SameSamples(keep, *a.sequence[0]));

  // Another sample format or layout is refused alike.
  Sequence f(5, 2);
  f.sequence[1] = frames::NoisyFrame(frames::TexturePlane(kWidth, kHeight, 0, 0, 11), 5.0f, 3, BitDepth16);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(f.Run(0, out));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(filterimages::SameSamples(out, *f.sequence[2]));
}

TEST(MfSlidingList, ReleaseAllFreesTheContextAndTheNextCallRebuildsIt) {
  Sequence s(5, 2);
  Image out, first;
  ASSERT_TRUE(s.Run(0, first));
  ASSERT_NE(s.engine().multiFrame, nullptr);
  // Cancel and the GPU-failure reset reach the kept context.
  s.engine().multiFrame->gpuFailed.store(1);
  s.engine().ClearGPUFailure();
  EXPECT_EQ(s.engine().multiFrame->gpuFailed.load(), 0);
  s.engine().Cancel();
  EXPECT_TRUE(s.engine().multiFrame->CancelRequested());
  s.engine().ReleaseAll();
  EXPECT_EQ(s.engine().multiFrame, nullptr);
  EXPECT_EQ(s.engine().frameSplitterA, nullptr);
  EXPECT_EQ(s.engine().frameSplitterB, nullptr);
  EXPECT_EQ(s.engine().frameResult, nullptr);
  EXPECT_EQ(s.engine().frameStacks, nullptr);
  for (Image* image : s.engine().frameImages) EXPECT_EQ(image, nullptr);
  ASSERT_TRUE(s.Run(0, out));
  EXPECT_EQ(s.Builds(), 5);
  EXPECT_TRUE(filterimages::SameSamples(out, first));
}

TEST(MfSlidingList, TwoFieldFramesAreFilteredFieldByField) {
  // Frames holding two half-height fields one after the other: each field
  // is filtered as a list of its own.
  const int64_t fieldHeight = 64;
  std::vector<std::unique_ptr<Image>> stacked, top, bottom;
  for (int i = 0; i < 3; ++i) {
    const synthetic::Plane a = frames::TexturePlane(kWidth, fieldHeight, i, 0, 21);
    const synthetic::Plane b = frames::TexturePlane(kWidth, fieldHeight, 0, i, 22);
    synthetic::Plane both(kWidth, 2 * fieldHeight);
    std::copy(a.data.begin(), a.data.end(), both.data.begin());
    std::copy(b.data.begin(), b.data.end(), both.data.begin() + long(a.data.size()));
    stacked.push_back(frames::NoisyFrame(both, 5.0f, 60 + i));
    stacked.back()->layoutCode = 3;
    for (int half = 0; half < 2; ++half) {
      auto field = std::make_unique<Image>();
      ASSERT_TRUE(stacked.back()->CopyRect(0, half * fieldHeight, kWidth, fieldHeight, *field, BitDepth8));
      field->UpdateFingerprint();
      (half == 0 ? top : bottom).push_back(std::move(field));
    }
  }
  Sequence s(1, 1);
  Image out;
  const std::vector<Image*> list = frames::Pointers(stacked, 0, 3);
  ASSERT_TRUE(s.engine().FilterFrames(list.data(), out));
  EXPECT_EQ(out.layoutCode, 3);
  EXPECT_EQ(out.height, 2 * fieldHeight);

  for (int half = 0; half < 2; ++half) {
    Sequence f(1, 1);
    Image fieldOut, part;
    const std::vector<Image*> fields = frames::Pointers(half == 0 ? top : bottom, 0, 3);
    ASSERT_TRUE(f.engine().FilterFrames(fields.data(), fieldOut));
    ASSERT_TRUE(out.CopyRect(0, half * fieldHeight, kWidth, fieldHeight, part, BitDepth8));
    EXPECT_TRUE(filterimages::SameSamples(part, fieldOut)) << "field " << half + 1;
  }
}

TEST(MfSlidingList, FramesEqualToTheReferenceAreLeftOut) {
  Sequence s(1, 1);
  Image* same[3] = {s.sequence[0].get(), s.sequence[0].get(), s.sequence[0].get()};
  Image out;
  ASSERT_TRUE(s.engine().FilterFrames(same, out));
  EXPECT_EQ(s.Builds(), 1);
  EXPECT_EQ(s.engine().frameSlotFlags[0], 1);
  EXPECT_EQ(s.engine().frameSlotFlags[1], 1);
  EXPECT_TRUE(filterimages::SameSamples(*s.engine().frameResult, *s.sequence[0]));
}

TEST(MfSlidingList, SmallFramesAreCopied) {
  std::vector<std::unique_ptr<Image>> tiny;
  for (int i = 0; i < 3; ++i) tiny.push_back(frames::NoisyFrame(frames::TexturePlane(39, 60, 0, 0, 5), 5.0f, i));
  Sequence s(3, 1);
  Image out;
  const std::vector<Image*> list = frames::Pointers(tiny, 0, 3);
  EXPECT_TRUE(s.engine().FilterFrames(list.data(), out));
  EXPECT_TRUE(filterimages::SameSamples(out, *tiny[1]));
}

TEST(MfSlidingList, CancelStopsTheRunAndTheNextCallIsWhole) {
  filterimages::ThreadCount threads(4);
  Sequence s(6, 2);
  Image out;
  // A cancel before the call does not stop it (the call clears the flag).
  s.engine().Cancel();
  ASSERT_TRUE(s.Run(0, out));

  // Cancels arriving all through a call stop it.
  std::atomic<bool> running(true);
  std::thread canceller([&] {
    while (running.load()) {
      s.engine().Cancel();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const bool stopped = !s.Run(1, out);
  running.store(false);
  canceller.join();
  EXPECT_TRUE(stopped);

  // The kept state is still good: the next call gives what a fresh engine
  // gives.
  Image next, fresh;
  ASSERT_TRUE(s.Run(1, next));
  Sequence t(6, 2);
  ASSERT_TRUE(t.Run(1, fresh));
  EXPECT_TRUE(filterimages::SameSamples(next, fresh));
}

TEST(MfSlidingList, CombinationPassStopsOnCancel) {
  Sequence s(5, 2);
  Image out;
  ASSERT_TRUE(s.Run(0, out));
  s.engine().Cancel();
  Image combined;
  combined.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
  std::vector<float> weights(size_t(kWidth * kHeight));
  TileSplitterA splitter;
  splitter.Setup(kWidth, kHeight, 96, 96, 8, 0, 0, kWidth, kHeight);
  splitter.PrepareHandOut(0, 1);
  GrowingMemoryStack stack;
  EXPECT_THROW(FilterMultiFrameTilesCPU(s.engine(), *s.sequence[2], combined, weights.data(), splitter, &stack),
               ProcessingError);
  EXPECT_FALSE(
      FilterWorker::MultiFrameTileShare(s.engine(), *s.sequence[2], combined, weights.data(), splitter, &stack));
}

}  // namespace
