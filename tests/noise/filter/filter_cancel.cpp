// Stopping a running filter from another thread: the call returns false
// only after every worker has ended, with nothing left allocated; a stop
// asked before the call starts has no effect on it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/image/Image.h"
#include "core/memory/Memory.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::ThreadCount;

struct Fixture {
  filterimages::NoisyScene scene = filterimages::MakeNoisyScene(1000, 760, 6.0f, 0.0f, 31);
  std::unique_ptr<Image> source =
      filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepth8);
  filterimages::ConfiguredEngine setup{*source, scene.scene.flatLow, 1, FilterPreset::Default(1)};
  FilterEngine& engine = setup.engine;
};

// Cancels as soon as the first tile of the call is written (or the call
// has ended).
class Canceller {
 public:
  explicit Canceller(FilterEngine& engine)
      : thread([this, &engine] {
          while (!done.load() && engine.Progress() <= 0.0f) std::this_thread::yield();
          engine.Cancel();
        }) {}
  ~Canceller() {
    done = true;
    thread.join();
  }
  std::atomic<bool> done{false};
  std::thread thread;
};

TEST(FilterCancel, CancelMidRunJoinsEveryWorkerAndLeaksNothing) {
  ThreadCount threads(8);
  Fixture f;
  const int64_t blocksBefore = LiveBlocks[0].load();
  {
    Image out;
    bool result;
    {
      Canceller canceller(f.engine);
      result = f.engine.Filter(*f.source, out, BitDepth8);
      canceller.done = true;
    }
    EXPECT_FALSE(result);
    EXPECT_LT(f.engine.Progress(), 0.9f);
    for (FilterWorker* worker : f.engine.workers) EXPECT_EQ(worker, nullptr);
    EXPECT_TRUE(f.engine.PollCancel()) << "the flag stays as the caller left it";
  }
  EXPECT_EQ(LiveBlocks[0].load(), blocksBefore);

  // The frequency image stops the same way. The canceller waits for this
  // call's progress, not for what the last call left.
  f.engine.ResetProgress();
  {
    Image freq;
    bool result;
    {
      Canceller canceller(f.engine);
      result = f.engine.ComputeFreqImage(*f.source, 0, freq);
      canceller.done = true;
    }
    EXPECT_FALSE(result);
    for (FilterWorker* worker : f.engine.workers) EXPECT_EQ(worker, nullptr);
  }
  EXPECT_EQ(LiveBlocks[0].load(), blocksBefore);
}

TEST(FilterCancel, CancelBeforeTheCallHasNoEffect) {
  ThreadCount threads(4);
  Fixture f;
  f.engine.Cancel();
  Image out;
  EXPECT_TRUE(f.engine.Filter(*f.source, out, BitDepth8));
  EXPECT_NEAR(f.engine.Progress(), 1.0f, 1e-3f);
  f.engine.Cancel();
  Image freq;
  EXPECT_TRUE(f.engine.ComputeFreqImage(*f.source, 2, freq));
}

}  // namespace
