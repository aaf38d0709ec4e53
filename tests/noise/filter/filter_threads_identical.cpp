// The tile tree and every tile's arithmetic do not depend on which thread
// takes a tile: one thread and eight give the same output bit for bit.

#include <gtest/gtest.h>

#include <memory>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::MakeImage;

using filterimages::ThreadCount;

// Filters one noisy scene at several depths, colour spaces and band settings, each time on one
// thread and then on eight, and demands equal samples from both runs. One engine with one profile
// and preset serves both runs of a case, so the thread count is the only setting that changes
// between them.
struct Case {
  ImageBitDepth depth;
  bool grey;
  uint8_t veryLowFreq;
  int32_t colourSpace;
};

TEST(FilterThreadsIdentical, OneThreadEqualsEight) {
  const filterimages::NoisyScene s = filterimages::MakeNoisyScene(333, 251, 6.0f, 0.0f, 77);
  // Colour images meet both veryLowFreq values at every depth, while grey gets one case per depth.
  // Both kinds go through spaces 0, 1 and 2.
  const Case cases[] = {
      {BitDepth8, false, 0, 1},     {BitDepth8, false, 1, 2},  {BitDepth16, false, 0, 0},
      {BitDepth16, false, 1, 1},    {BitDepthFloat, false, 0, 2}, {BitDepthFloat, false, 1, 1},
      {BitDepth8, true, 0, 1},      {BitDepth16, true, 1, 0},  {BitDepthFloat, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " grey " << c.grey << " veryLowFreq "
                                    << int(c.veryLowFreq) << " space " << c.colourSpace);
    std::unique_ptr<Image> source = c.grey ? MakeImage(s.noisy[0], nullptr, nullptr, c.depth, true)
                                           : MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], c.depth, true);
    NoiseProfile profile;
    filterimages::MeasureProfile(profile, *source, s.scene.flatLow, c.colourSpace);
    FilterPreset preset = FilterPreset::Default(c.colourSpace);
    preset.veryLowFreq = c.veryLowFreq;
    preset.channelSharpen[0] = 1;
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);

    Image one, eight;
    {
      // Each ThreadCount lives in its own block, so the first is destroyed before the second is
      // made.
      ThreadCount threads(1);
      ASSERT_TRUE(engine.Filter(*source, one, c.depth));
    }
    {
      ThreadCount threads(8);
      ASSERT_TRUE(engine.Filter(*source, eight, c.depth));
    }
    EXPECT_TRUE(filterimages::SameSamples(one, eight));
    // Two untouched copies of the source would also equal each other, so the output must differ
    // from the input as well.
    EXPECT_FALSE(filterimages::SameSamples(one, *source)) << "the filter changed nothing";
    EXPECT_NEAR(engine.Progress(), 1.0f, 1e-3f);
  }
}

}  // namespace
