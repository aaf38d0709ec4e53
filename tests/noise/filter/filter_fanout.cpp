// Around the tile loops: scratch memory is reused from tile to tile (the
// allocator is asked the same number of times whatever the tile count), an
// output that is the input is refused, the preview's band images match the
// frequency view, and the worker modes that are not tile loops.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook on every heap request (its header is not
// always installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

#include "core/image/Image.h"
#include "core/memory/AtomicAdd64.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/memory/Memory.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::MakeImage;

using filterimages::ThreadCount;

// The engines here are measured on the images' top-left corner.
struct Configured : filterimages::ConfiguredEngine {
  Configured(const Image& source, int32_t space, const FilterPreset& p)
      : ConfiguredEngine(source, {8, 8, 32, 32}, space, p) {}
};

std::atomic<int64_t> heapCalls{0};
void* CountingAllocate(size_t bytes) {
  heapCalls.fetch_add(1);
  return std::malloc(bytes);
}

// Requests reaching the memory manager's heap during one Filter call.
int64_t HeapCallsOfFilter(int64_t width, int64_t height, uint8_t veryLowFreq) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(width, height, 5.0f, 0.0f, 3);
  std::unique_ptr<Image> source = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth16);
  FilterPreset preset = FilterPreset::Default(1);
  preset.veryLowFreq = veryLowFreq;
  Configured c(*source, 1, preset);
  Image out;
  heapCalls = 0;
  SetSystemHeap(CountingAllocate, nullptr);
  const bool done = c.engine.Filter(*source, out, BitDepth8);
  SetSystemHeap(nullptr, nullptr);
  EXPECT_TRUE(done);
  return heapCalls.load();
}

TEST(FilterFanOut, AllocatorCallsDoNotGrowWithTheTileCount) {
  ThreadCount threads(1);
  for (uint8_t veryLowFreq : {0, 1}) {
    // 3 x 3 tiles against 9 x 7: interior, edge and corner tiles in both.
    const int64_t few = HeapCallsOfFilter(290, 290, veryLowFreq);
    const int64_t many = HeapCallsOfFilter(866, 674, veryLowFreq);
    EXPECT_GT(few, 0);
    EXPECT_LE(many, few) << "veryLowFreq " << int(veryLowFreq);
  }
}

#if defined(__SANITIZE_ADDRESS__)
std::atomic<int64_t> processMallocs{0};
void CountMalloc(const volatile void*, size_t) { processMallocs.fetch_add(1); }
void IgnoreFree(const volatile void*) {}

// Every heap request of the process, the C++ runtime's included, during one
// Filter call on one thread, after a first call has warmed the thread's
// kept tables up.
int64_t ProcessMallocsOfFilter(int64_t width, int64_t height) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(width, height, 5.0f, 0.0f, 3);
  std::unique_ptr<Image> source = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  Configured c(*source, 2, FilterPreset::Default(2));
  Image out;
  processMallocs = 0;
  EXPECT_TRUE(c.engine.Filter(*source, out, BitDepth8));
  return processMallocs.load();
}

TEST(FilterFanOut, NoHeapRequestPerTileInTheSteadyState) {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
  ASSERT_TRUE(hooked);
  ThreadCount threads(1);
  ProcessMallocsOfFilter(300, 200);
  const int64_t few = ProcessMallocsOfFilter(290, 290);
  const int64_t many = ProcessMallocsOfFilter(866, 674);
  EXPECT_LE(many, few);
  EXPECT_LT(few, 100);
}
#endif

TEST(FilterFanOut, AnOutputThatIsTheInputIsRefused) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(100, 80, 5.0f, 0.0f, 4);
  std::unique_ptr<Image> source = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  std::unique_ptr<Image> original = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  Configured c(*source, 1, FilterPreset::Default(1));
  EXPECT_FALSE(c.engine.Filter(*source, *source, BitDepth8));
  // Another image over the same buffers is the same image.
  Image view;
  view.Attach(source->plane[0], source->plane[1], source->plane[2], nullptr, 100, 80, BitDepth8, false);
  EXPECT_FALSE(c.engine.Filter(*source, view, BitDepth8));
  EXPECT_FALSE(c.engine.FilterPreview(*source, view, BitDepth8));
  Image out;
  EXPECT_FALSE(c.engine.FilterPreview(*source, out, BitDepth8, source.get()));
  EXPECT_FALSE(c.engine.ComputeFreqImage(*source, 0, *source));
  EXPECT_TRUE(filterimages::SameSamples(*source, *original));
  // Without a preset there is nothing to run.
  FilterEngine bare;
  bare.SetProfile(&c.profile);
  bare.SetFilterParams(&kDefaultFilterParams);
  EXPECT_FALSE(bare.Filter(*source, out, BitDepth8));
}

TEST(FilterFanOut, PreviewBandsMatchTheFrequencyView) {
  ThreadCount threads(3);
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(200, 150, 5.0f, 0.0f, 9);
  FilterPreset zero = FilterPreset::Default(2);
  for (float& r : zero.bandReduction) r = 0.0f;
  for (uint8_t& v : zero.channelSharpen) v = 0;

  std::unique_ptr<Image> colour = MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  Configured c(*colour, 2, zero);
  Image out, bands[3];
  ASSERT_TRUE(c.engine.FilterPreview(*colour, out, BitDepth8, &bands[0], &bands[1], &bands[2]));
  EXPECT_TRUE(filterimages::SameSamples(out, *colour));
  for (int j = 0; j < 3; ++j) {
    Image view;
    ASSERT_TRUE(c.engine.ComputeFreqImage(*colour, j, view));
    ASSERT_EQ(bands[j].bitDepth, BitDepth8);
    ASSERT_FALSE(bands[j].singlePlane);
    int64_t worst = 0;
    for (int k = 0; k < 3; ++k) {
      for (int64_t i = 0; i < view.width * view.height; ++i) {
        worst = std::max<int64_t>(worst, std::abs(int(bands[j].plane[k][i]) - int(view.plane[k][i])));
      }
    }
    EXPECT_LE(worst, 1) << "channel " << j;
  }

  // A grey source: only channel 0 has bands; the other band images copy it.
  std::unique_ptr<Image> grey = MakeImage(s.noisy[0], nullptr, nullptr, BitDepth16);
  Configured g(*grey, 1, FilterPreset::Default(1));
  Image greyOut, greyBands[2];
  ASSERT_TRUE(g.engine.FilterPreview(*grey, greyOut, BitDepth16, nullptr, &greyBands[0], &greyBands[1]));
  EXPECT_TRUE(filterimages::SameSamples(greyBands[0], greyBands[1]));
  EXPECT_TRUE(greyOut.singlePlane);
  Image refused;
  EXPECT_FALSE(g.engine.ComputeFreqImage(*grey, 1, refused));
  EXPECT_FALSE(refused.HoldsPixels());
}

TEST(FilterFanOut, FrequencyViewOfAFlatImageIsMidGrey) {
  ThreadCount threads(4);
  synthetic::Plane flat(97, 61, 90.0f);
  std::unique_ptr<Image> source = MakeImage(flat, &flat, &flat, BitDepthFloat);
  Configured c(*source, 1, FilterPreset::Default(1));
  Image view;
  ASSERT_TRUE(c.engine.ComputeFreqImage(*source, 0, view));
  for (int k = 0; k < 3; ++k) {
    for (int64_t i = 0; i < view.width * view.height; ++i) ASSERT_EQ(view.plane[k][i], 128) << k << " " << i;
  }
  EXPECT_NEAR(c.engine.Progress(), 1.0f, 1e-4f);
}

std::atomic<int64_t> nextBlock{0};
std::atomic<int64_t> blocksDone{0};
uint8_t TakeBlocks(FilterEngine& engine, const Image&, const Image* auxiliary, int32_t blockParam,
                   GrowingMemoryStack* stack) {
  EXPECT_NE(stack, nullptr);
  EXPECT_EQ(auxiliary, nullptr);
  EXPECT_EQ(blockParam, 7);
  while (AtomicAdd64(&nextBlock, 1) < 1000) {
    if (engine.PollCancel()) return 0;
    blocksDone.fetch_add(1);
  }
  return 1;
}

TEST(FilterFanOut, BlockModeAndUnsetModes) {
  synthetic::Plane flat(50, 50, 10.0f);
  std::unique_ptr<Image> source = MakeImage(flat, nullptr, nullptr, BitDepth8);
  FilterEngine engine;
  GrowingMemoryStack stacks[4];
  FilterWorker workers[4];
  for (int k = 0; k < 4; ++k) {
    workers[k].engine = &engine;
    workers[k].source = source.get();
    workers[k].stack = &stacks[k];
    workers[k].blockParam = 7;
  }
  // Mode 3 with its share: the workers empty the counter between them.
  for (int k = 0; k < 3; ++k) {
    workers[k].mode = fwmAutoFineTuneBlocks;
    workers[k].blockShare = TakeBlocks;
    ASSERT_TRUE(workers[k].Start());
  }
  // Modes without a loop here (and mode 3 without its share) do nothing.
  workers[3].mode = fwmFrameList;
  ASSERT_TRUE(workers[3].Start());
  for (FilterWorker& w : workers) w.Wait();
  EXPECT_EQ(blocksDone.load(), 1000);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(workers[k].succeeded, 1);
  EXPECT_EQ(workers[3].succeeded, 0);
  FilterWorker idle;
  idle.mode = fwmAutoFineTuneBlocks;
  idle.Run();
  EXPECT_EQ(idle.succeeded, 0);
}

}  // namespace
