// How the GPU steps size and choose their launches, without a device: the
// sizing rules as pure functions, and the steps run against a kernel set
// that records each launch (kernel, grid, block, argument words).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gpu/GPUError.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/steps/GPUColourSteps.h"
#include "gpu/steps/GPUDirectionSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/steps/GPUStepTarget.h"
#include "gpu/steps/GPUTransferSteps.h"

namespace {

// One launch as a step asked for it. The extents and argument words are copied out of the caller's
// arrays, so a test can read them after the step has returned.
struct Launch {
    int kernel;
    std::int32_t grid[3];
    std::int32_t block[3];
    std::vector<std::uint64_t> words;
};

// Stands in for a device's kernel set: launch() files the request and runs nothing, so the buffer
// addresses the tests pass are plain numbers that are never read or written through.
class RecordingKernels : public GPUFilterKernels {
public:
    void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                int count) override
    {
        Launch l{kernel, {grid[0], grid[1], grid[2]}, {block[0], block[1], block[2]}, {}};
        for (int i = 0; i < count; ++i)
            l.words.push_back(words[i].bits);
        launches.push_back(l);
    }
    const std::uint64_t* maxWorkGroupSize() override { return maxima; }
    void uploadConstants(const void*, int, std::uint64_t) override {}

    std::vector<Launch> launches;
    std::uint64_t maxima[62] = {};
};

// A configuration as an OpenCL device gets it (caps of 256, 128 and 512).
GPULaunchConfig OpenCLConfig()
{
    GPULaunchConfig c;
    std::uint64_t F[62], T[18];
    // 1024 lies above the caps of 256, 128 and 512, so the caps and not these limits set the block
    // sizes that the tests expect.
    for (auto& f : F)
        f = 1024;
    for (auto& t : T)
        t = 1024;
    return ComputeGPULaunchConfig(1, 0, false, F, T);
}

// Points the free step functions (GPUAdd and the rest) at the recorder through the target
// override. The target is a member of the fixture, so TearDown has to clear the override before
// the fixture is destroyed; otherwise a later step would use a dead object.
class StepLaunches : public ::testing::Test {
protected:
    void SetUp() override { SetGPUStepTargetOverride(&target); }
    void TearDown() override { SetGPUStepTargetOverride(nullptr); }

    // Expects exactly one launch since the last clear(), and falls back to an empty record instead
    // of calling back() on an empty vector. The reference points into the vector, so it is not to
    // be used after the next clear() or launch.
    const Launch& Only()
    {
        EXPECT_EQ(kernels.launches.size(), 1u);
        static Launch none{};
        return kernels.launches.empty() ? none : kernels.launches.back();
    }

    // The target is built from config and kernels, so both are declared before it. Tests change
    // config fields after this point and expect the next step to follow them.
    GPULaunchConfig config = OpenCLConfig();
    RecordingKernels kernels;
    GPUStepTarget target{config, kernels, nullptr, 1};
};

// The second number reaches the kernel as a word of its own: 8, 12 and 16 as they stand in kernel
// 17, divided by four to 2, 3 and 4 in kernel 18. The values all differ, so swapped buffers would
// show in the recorded words.
const GPUBufferRef A{0x1000, 8}, B{0x2000, 12}, C{0x3000, 16}, D{0x4000, 20};

TEST(LaunchSizing, LinearLaunchesFillBlocksUpToTheCap)
{
    struct Case {
        std::int64_t items;
        std::uint64_t cap;
        std::int32_t grid, block;
    };
    // The block is the item count up to the cap and the grid rounds up: 1000 items need 4 blocks
    // of 256, which is room for 1024, and 257 need 2. With 100 items there is one block of exactly
    // 100.
    const Case cases[] = {{1000, 256, 4, 256}, {1, 256, 1, 1},   {256, 256, 1, 256},
                          {257, 256, 2, 256},  {100, 256, 1, 100}, {250, 256, 1, 250}};
    for (const Case& c : cases) {
        const GPULaunch l = LinearLaunch(c.items, c.cap);
        EXPECT_EQ(l.grid[0], c.grid) << c.items;
        EXPECT_EQ(l.block[0], c.block) << c.items;
        EXPECT_EQ(l.grid[1] * l.grid[2] * l.block[1] * l.block[2], 1);
    }
    // Rounded up, so that a remainder gets a group too: 10 samples make 3 groups, not 2.
    EXPECT_EQ(GroupsOfFour(10), 3);
    EXPECT_EQ(GroupsOfFour(4000), 1000);
    // A narrow wide-mean group is widened to (w0 + 2r + 1) >> 1.
    EXPECT_EQ(WideRowsLaunch(3, 5, 512, 4).block[0], 6);
    // Above, w0 = 3 and r = 4 gave (3 + 8 + 1) >> 1 = 6. Here the minimum is 21 >> 1 = 10, below
    // the 12 columns, so the block stays at 12.
    EXPECT_EQ(WideRowsLaunch(12, 5, 512, 4).block[0], 12);
    // Both axes round up: 300 columns in blocks of 128 make 3, and 50 rows in bands of 16 make 4.
    const GPULaunch band = BandLaunch(300, 50, 128, 16);
    EXPECT_EQ(band.grid[0], 3);
    EXPECT_EQ(band.block[0], 128);
    EXPECT_EQ(band.grid[1], 4);
}

TEST(LaunchSizing, DirectionalKernelFollowsThePlaneSizeThresholds)
{
    for (std::int64_t r = 1; r <= 4; ++r) {
        // The limits are inclusive: 256 x 256 is exactly 0x10000 and still gets kernel 54. One
        // more column makes 65792 pixels, over the first limit, which holds for r of 3 and 4, but
        // under 0x24000, which holds for r up to 2. 448 x 448 is exactly 0x31000.
        EXPECT_EQ(DirectionalKernel(256, 256, r, 0x10000, 0x24000), 54) << r;
        EXPECT_EQ(DirectionalKernel(257, 256, r, 0x10000, 0x24000), r <= 2 ? 54 : 55) << r;
        EXPECT_EQ(DirectionalKernel(448, 448, r, 0x31000, 0x40000), 54) << r;
    }
    EXPECT_EQ(BoxVKernel(2, 100), 50);
    EXPECT_EQ(BoxVKernel(3, 100), 49);
    EXPECT_EQ(BoxVKernel(3, 101), 48);
    EXPECT_EQ(BoxVKernel(0, 100), 47);
    EXPECT_EQ(BoxHKernel(2, 1), 53);
    EXPECT_EQ(BoxHKernel(2, 4), 52);
    EXPECT_EQ(BoxHKernel(1, 1), 52);
    EXPECT_EQ(BoxHKernel(0, 1), 51);
}

TEST(LaunchSizing, TheSixDirectionTablePeriods)
{
    struct Case {
        float angle;
        std::int32_t t, o;
    };
    // The slope is o / t, with o kept positive and the sign carried by t: 2.0344439 has a tangent
    // of -2, hence t = -1 and o = 2.
    const Case cases[] = {{0.7853982f, 1, 1},  {2.3561945f, -1, 1}, {0.4636476f, 2, 1},
                          {2.0344439f, -1, 2}, {1.1071488f, 1, 2},  {2.6779451f, -2, 1}};
    for (const Case& c : cases) {
        std::int32_t t = 0, o = 0;
        LinePeriod(c.angle, &t, &o);
        EXPECT_EQ(t, c.t) << c.angle;
        EXPECT_EQ(o, c.o) << c.angle;
    }
}

TEST(LaunchSizing, LinePeriodKernelGridOnALargePlane)
{
    GPULaunch l;
    // One work item per line: atan(1/2) runs along the 1000 columns and
    // rises 500 rows over them, so 600 + 500 lines.
    ASSERT_TRUE(LineLaunch(1000, 600, 128, 32, 2, 1, &l));
    // 1100 lines in groups of 128 need 8.6 groups, so 9; the 1599 lines below need 13 and the 1300
    // need 11.
    EXPECT_EQ(l.block[0], 128);
    EXPECT_EQ(l.grid[0], 9);
    EXPECT_EQ(l.grid[1], 1);
    // The mirrored diagonal runs down the 600 rows: 1000 + 599 lines.
    ASSERT_TRUE(LineLaunch(1000, 600, 128, 32, -1, 1, &l));
    EXPECT_EQ(l.grid[0], 13);
    EXPECT_EQ(l.grid[1], 1);
    // Steep at atan 2 (one column per 2 rows): 1000 + 300 lines; a plane
    // with fewer lines than the group cap gets one group of that many.
    ASSERT_TRUE(LineLaunch(1000, 600, 128, 32, 1, 2, &l));
    EXPECT_EQ(l.grid[0], 11);
    ASSERT_TRUE(LineLaunch(20, 10, 128, 32, 2, 1, &l));
    EXPECT_EQ(l.block[0], 20);
    EXPECT_EQ(l.grid[0], 1);
    // A period longer than the rows per group, or no period, cannot run.
    EXPECT_FALSE(LineLaunch(1000, 600, 128, 32, 33, 1, &l));
    EXPECT_FALSE(LineLaunch(1000, 600, 128, 32, 0, 1, &l));
    EXPECT_FALSE(LineLaunch(1000, 600, 128, 32, 1, 0, &l));
}

TEST_F(StepLaunches, FourWideElementwiseKernelsCountGroups)
{
    // 10 samples become 3 groups of four, and the block and the last word count groups, not
    // samples. The launch therefore spans 12 samples, two more than asked for.
    config.elementwiseVector4 = 1;
    GPUAdd(A, B, C, 10);
    const Launch& l = Only();
    EXPECT_EQ(l.kernel, 18);
    EXPECT_EQ(l.grid[0], 1);
    EXPECT_EQ(l.block[0], 3);
    EXPECT_EQ(l.words, (std::vector<std::uint64_t>{0x1000, 2, 0x2000, 3, 0x3000, 4, 3}));

    kernels.launches.clear();
    config.elementwiseVector4 = 0;
    GPUAdd(A, B, C, 1000);
    EXPECT_EQ(Only().kernel, 17);
    EXPECT_EQ(Only().grid[0], 4);
    EXPECT_EQ(Only().block[0], 256);
    EXPECT_EQ(Only().words, (std::vector<std::uint64_t>{0x1000, 8, 0x2000, 12, 0x3000, 16, 1000}));
}

TEST_F(StepLaunches, SoftLimitHandsXToItsKernel)
{
    // Word 6 follows the three address and offset pairs. It holds the limit here, where GPUAdd has
    // its count.
    GPUSoftLimit(A, B, C, 7, 2.0f);
    EXPECT_EQ(Only().kernel, 41);
    EXPECT_EQ(Only().words[6], 0x40000000u);  // 2.0f, not 0.5f
}

TEST_F(StepLaunches, ClearBufferCountsWholeUnits)
{
    // Offset and length are given in bytes and passed on in units of 16: 32 becomes 2, and 40
    // rounds up to 3, which spans 48 bytes. With the 16-byte lanes off the unit is 4 bytes, so the
    // same call gives 8 and 10 exactly.
    GPUClearBuffer(0x5000, 32, 40);
    EXPECT_EQ(Only().kernel, 0);
    EXPECT_EQ(Only().words, (std::vector<std::uint64_t>{0x5000, 2, 3}));
    kernels.launches.clear();
    GPUClearBuffer(0x5000, 0, 1);
    EXPECT_EQ(Only().words, (std::vector<std::uint64_t>{0x5000, 0, 1}));
    kernels.launches.clear();
    config.clearUse16ByteLanes = 0;
    GPUClearBuffer(0x5000, 32, 40);
    EXPECT_EQ(Only().kernel, 1);
    EXPECT_EQ(Only().words, (std::vector<std::uint64_t>{0x5000, 8, 10}));
}

TEST_F(StepLaunches, DirectionalStepPicksItsKernelPerDevice)
{
    const float quarter = 0.7853982f;
    for (std::int64_t r = 1; r <= 4; ++r) {
        kernels.launches.clear();
        GPUBoxFilterDirectional(A, B, 256, 256, r, quarter);
        EXPECT_EQ(Only().kernel, 54);
        kernels.launches.clear();
        GPUBoxFilterDirectional(A, B, 257, 256, r, quarter);
        EXPECT_EQ(Only().kernel, r <= 2 ? 54 : 55);
    }
    // The per-pixel kernel receives tan(angle) as a float.
    kernels.launches.clear();
    GPUBoxFilterDirectional(A, B, 97, 50, 3, 1.1071488f);
    ASSERT_EQ(Only().words.size(), 8u);
    // The float travels as its bit pattern in the low 32 bits of the word. Copying the bytes
    // restores it, where a numeric cast would turn the pattern itself into a number.
    const std::uint32_t bits = std::uint32_t(Only().words[7]);
    float slope;
    std::memcpy(&slope, &bits, 4);
    EXPECT_NEAR(slope, 2.0f, 1e-6f);  // tan(atan 2)
    // CUDA thresholds: 448 x 448 still per pixel.
    config.dirSmallPlanePixels = 0x31000;
    config.dirSmallPlanePixelsR2 = 0x40000;
    kernels.launches.clear();
    GPUBoxFilterDirectional(A, B, 448, 448, 4, quarter);
    EXPECT_EQ(Only().kernel, 54);
    // Kernel 55 on 1000 x 600 at atan(1/2): t = 2, o = 1, 1100 lines.
    kernels.launches.clear();
    GPUBoxFilterDirectional(A, B, 1000, 600, 4, 0.4636476f);
    EXPECT_EQ(Only().kernel, 55);
    EXPECT_EQ(Only().grid[0], 9);
    EXPECT_EQ(Only().grid[1], 1);
    EXPECT_EQ(Only().block[0], 128);
    // The first four words are the two address and offset pairs. After them come width, height,
    // radius, t, o, the lines per group and the rows per group.
    EXPECT_EQ(std::vector<std::uint64_t>(Only().words.begin() + 4, Only().words.end()),
              (std::vector<std::uint64_t>{1000, 600, 4, 2, 1, 128, 32}));
}

TEST_F(StepLaunches, AxisAnglesLaunchWhatTheBoxFiltersLaunch)
{
    GPUBoxFilterH(A, B, 12, 7, 1);
    GPUBoxFilterDirectional(A, B, 12, 7, 1, 0.0f);
    // Negative zero compares equal to zero but has other bits, so it has to take the horizontal
    // path as well. At 12 x 7 the plane is small enough for kernel 54, so kernel 53 shows that the
    // axis is tested before the plane size.
    GPUBoxFilterDirectional(A, B, 12, 7, 1, -0.0f);
    ASSERT_EQ(kernels.launches.size(), 3u);
    EXPECT_EQ(kernels.launches[0].kernel, 53);
    EXPECT_EQ(kernels.launches[0].words.size(), 6u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(kernels.launches[i].kernel, 53);
        EXPECT_EQ(kernels.launches[i].words, kernels.launches[0].words);
    }
    kernels.launches.clear();
    GPUBoxFilterV(A, B, 12, 40, 4);
    GPUBoxFilterDirectional(A, B, 12, 40, 4, 1.5707964f);
    ASSERT_EQ(kernels.launches.size(), 2u);
    EXPECT_EQ(kernels.launches[0].kernel, 50);
    EXPECT_EQ(kernels.launches[0].grid[1], 3);
    EXPECT_EQ(kernels.launches[1].words, kernels.launches[0].words);
}

// A period that needs |t| above the rows per group would divide by zero
// while sizing: the step raises an internal GPUError instead, so the tile
// goes on on the CPU.
TEST_F(StepLaunches, AnUnlaunchablePeriodRaisesAGPUError)
{
    try {
        // At 0.01 radians a line moves one row in about 100 columns, far over the 32 rows per
        // group. The plane is large and r is 4, so kernel 55 is chosen, the one that needs a
        // period; kernel 54 takes the slope instead.
        GPUBoxFilterDirectional(A, B, 1000, 600, 4, 0.01f);
        FAIL() << "no GPUError";
    } catch (const GPUError& e) {
        EXPECT_EQ(e.Kind(), gekNotSupported);
        EXPECT_EQ(e.Backend(), 1);
        EXPECT_EQ(e.Device(), GPUNoDevice);
    }
    EXPECT_TRUE(kernels.launches.empty());
}

TEST_F(StepLaunches, NoStepLaunchesForAZeroCountOrExtent)
{
    const float c[9] = {};
    GPUClearBuffer(0x5000, 0, 0);
    GPUConvertPlanesToFloat(1, 2, 3, BitDepth8, A, B, C, 0);
    GPUAbs(A, B, 0);
    GPUAdd(A, B, C, 0);
    GPUAddScaled(A, B, C, 0, 1);
    GPUDivideEps(A, B, C, 0, 1);
    GPUFill(A, 0, 1);
    GPURsqrtAbs(A, B, 0);
    GPUScaleOffset(A, B, 0, 1, 1);
    GPUMultiplyAdd(A, B, C, D, 0);
    GPUScale(A, B, 0, 1);
    GPUMultiply(A, B, C, 0);
    GPUSqrtAbs(A, B, 0);
    GPUScaledSqrtAbs(A, B, 0, 1);
    GPUReciprocal(A, B, 0);
    GPUScaleOffsetClamp(A, B, 0, 1, 1, 0, 1);
    GPUSquare(A, B, 0);
    GPUSubtract(A, B, C, 0);
    GPUSoftLimit(A, B, C, 0, 1);
    GPUCopyPlanes3(A, B, C, A, B, C, 0);
    GPURGBToYCrCb(A, B, C, A, B, C, 0);
    GPUYCrCbToRGB(A, B, C, A, B, C, 0);
    GPURGBToYCrCbSymmetric(A, B, C, A, B, C, 0);
    GPUYCrCbSymmetricToRGB(A, B, C, A, B, C, 0);
    GPUNoiseLevelMaps(A, B, C, A, B, C, c, 0, 0);
    // Output sides are halved and rounded down, so a side of 1 leaves nothing to write although
    // the input is not empty.
    GPUDownsample2x(A, B, 1, 10);
    GPUDownsample2x(A, B, 10, 1);
    GPUDownsample2x(A, B, 0, 0);
    for (const auto& [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 5}, {5, 0}}) {
        GPUUpsample2x(A, B, w, h, true, true);
        GPUUpsampleIndex2x8(A, B, w, h, false, false);
        GPUUpsampleIndex2x32(A, B, w, h, false, false);
        GPUBoxFilterV(A, B, w, h, 1);
        GPUBoxFilterH(A, B, w, h, 1);
        // A slanted angle, since 0 and a right angle would only repeat the two box filters above.
        GPUBoxFilterDirectional(A, B, w, h, 1, 0.4636476f);
    }
    GPUMaxDirection8(A, B, C, 0, 4, 4);
    GPUMaxDirection32(A, B, C, 0, 4, 4);
    GPUGatherByDirection8(A, B, C, 4, 0);
    GPUGatherByDirection32(A, B, C, 4, 0);
    GPUMergeCoarseDirection8(A, B, C, D, A, 4, 0);
    GPUMergeCoarseDirection32(A, B, C, D, A, 4, 0);
    EXPECT_TRUE(kernels.launches.empty());
}

// A thread without a GPU slot gets the GPUError every launcher gives a
// thread without a kernel record, and nothing is launched.
TEST(StepWithoutSlot, RaisesThreadIsNotInitialized)
{
    std::uint32_t code = 0;
    // A new thread, as the slot belongs to a thread, and no fixture, so no target override is in
    // place. The exception is caught inside the worker because one that left it would end the
    // program; only its code is carried out, and read after join().
    std::thread worker([&] {
        try {
            GPUAdd(A, B, C, 10);
        } catch (const GPUError& e) {
            code = e.code;
        }
    });
    worker.join();
    const GPUError e(code);
    EXPECT_EQ(e.Kind(), gekThreadIsNotInitialized);
    EXPECT_EQ(e.Device(), GPUNoDevice);
}

TEST_F(StepLaunches, OneLaunchPerColourStepOverAllThreePlanes)
{
    GPUYCrCbToRGB(A, B, C, A, B, C, 257);
    // 257 samples are one more than a block holds, hence 2 groups. The 13 words are six planes of
    // two words each and one shared count.
    EXPECT_EQ(Only().kernel, 11);
    EXPECT_EQ(Only().grid[0], 2);
    EXPECT_EQ(Only().block[0], 256);
    EXPECT_EQ(Only().words.size(), 13u);
    kernels.launches.clear();
    const float c[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GPUNoiseLevelMaps(A, B, C, A, B, C, c, 2, 1);
    EXPECT_EQ(Only().kernel, 15);
    EXPECT_EQ(Only().words.size(), 23u);
    // Twelve words for the six planes and nine for the matrix come first, so word 21 is the first
    // of the two numbers after the matrix.
    EXPECT_EQ(Only().words[21], 2u);
    EXPECT_EQ(Only().block[0], 1);
    kernels.launches.clear();
    GPUMaxDirection8(A, B, C, 257, 260, 8);
    EXPECT_EQ(Only().kernel, 56);
    EXPECT_EQ(Only().grid[0], 2);
    EXPECT_EQ(Only().words.size(), 9u);
    kernels.launches.clear();
    // 5 x 3 halves to 2 x 1: the odd last column and row add no output sample, and one group of
    // two items covers it.
    GPUDownsample2x(A, B, 5, 3);
    EXPECT_EQ(Only().kernel, 43);
    EXPECT_EQ(Only().block[0], 2);
    EXPECT_EQ(Only().grid[0], 1);
    EXPECT_EQ(Only().grid[1], 1);
}

}  // namespace
