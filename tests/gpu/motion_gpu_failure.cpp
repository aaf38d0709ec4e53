// A GPU failure in the middle of a frame's motion search, on PoCL: the
// search gives up with both memory stacks where they were and the block
// records untouched; the frame worker redoes the frame on the CPU (same
// results as a CPU-only run), stays on the CPU, frees its unused GPU blocks
// and gives the slot back; the engine reports the failure.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUManager.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/BuildFramePyramid.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/MotionSearchGPU.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/multiframe/RunMultiFrame.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"
#include "noise/support/ThreadCount.h"

namespace {

// Makes the seventh device-to-device copy fail at three depths: in one direct call of the GPU
// search, in a RunMultiFrame over several frames, and in a whole engine run. Frames supplies
// shifted noisy pictures, and RunFrames collects the aligned frames, costs and failure flag so
// that runs can be compared. The tests share the rig's GPU switch, copy counters and armed
// failure, so a run whose copies are counted follows a Reset, and FailCopy comes after that Reset.
// A device slot that a test acquires itself has to be released before the test ends.
constexpr std::int64_t kWidth = 176, kHeight = 128;
// Levels of at least 20 blocks run on the GPU: levels 1 (24 blocks) and 0.
constexpr std::uint64_t kMinLevelBlocks = 20;
// Six device-to-device copies per level: the seventh is the second level's
// first.
constexpr int kSecondLevelCopy = 7;

// All frames draw the same texture, at offsets (-4, 2), (-1, 1), (2, 0), (5, -1) and so on, each
// with its own noise seed. Consecutive frames are therefore (3, -1) apart, and the search has real
// motion to find.
std::vector<std::unique_ptr<Image>> Frames(int count)
{
    std::vector<std::unique_ptr<Image>> list;
    for (int i = 0; i < count; ++i)
        list.push_back(frames::NoisyFrame(frames::TexturePlane(kWidth, kHeight, 3 * i - 4, 2 - i, 9), 4.0f,
                                          std::uint32_t(40 + i)));
    return list;
}

class MotionGPUFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        GPUFilterRig::SetMotionMinLevelBlocks(kMinLevelBlocks);
        if (!GPUFilterRig::Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
        GPUFilterRig::UseGPU(true);
        GPUFilterRig::Reset();
    }
    // The rig's state outlives a test, and this runs even when an ASSERT ended the test early, so
    // the next test doesn't start with the GPU switched off.
    void TearDown() override
    {
        GPUFilterRig::Reset();
        GPUFilterRig::UseGPU(true);
    }
};

TEST_F(MotionGPUFailure, AFailedSearchLeavesStacksAndRecordsAsTheyWere)
{
    const auto list = Frames(2);
    MultiFrameContext context;
    // No frame worker runs in this test, so it picks the slot itself before the pyramids are
    // built.
    context.currentSlot = &context.slots[0];
    FrameSlot& slot = context.slots[0];
    const Image* others[1] = {list[1].get()};
    slot.Configure(*list[0], others, 1, true);
    const FramePyramid* ref = BuildFramePyramid(slot, *list[0], &context);
    const FramePyramid* other = BuildFramePyramid(slot, *others[0], &context);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(other, nullptr);

    GrowingMemoryStack* gpuStack = nullptr;
    int backend = 0;
    ASSERT_TRUE(TheGPUManager.load()->AcquireDevice(&gpuStack, &backend, 0, 1));
    GrowingMemoryStack host;
    std::vector<std::vector<BlockMotion>> arrays;
    std::vector<BlockMotion*> pointers;
    for (std::int64_t L = 0; L < slot.levelCount; ++L) {
        arrays.emplace_back(static_cast<std::size_t>(slot.blocksX[L] * slot.blocksY[L]));
        for (BlockMotion& b : arrays.back()) {
            std::memset(static_cast<void*>(&b), 0, sizeof(b));
            // Marker values: a search that wrote level 0 before failing would change them, and the
            // memcmp below would see it.
            b.vx = 1;
            b.x = -7;
        }
        pointers.push_back(arrays.back().data());
    }
    const std::vector<BlockMotion> before = arrays[0];
    std::int64_t costs[16];
    for (std::int64_t& c : costs)
        c = -1;
    GPUBufferRef refLevels[FramePyramid::kMaxLevels];
    UploadPyramidLevelsGPU(*ref, 1, gpuStack, refLevels);
    // The depths are read after the upload because the reference levels stay on the device stack
    // during the search. The search has to undo its own frames only, not this one.
    const std::int64_t hostDepth = host.FrameDepth(), gpuDepth = gpuStack->FrameDepth();
    // Level 1 completes its six copies, so the failure strikes level 0 with one level's results
    // already on the device. None of them may reach the host records.
    GPUFilterRig::FailCopy(GPUFilterRig::DtoD, kSecondLevelCopy);
    EXPECT_FALSE(MotionSearchLevelsGPU(context, *other, *ref, pointers.data(), costs, refLevels, 1, &host, gpuStack));
    EXPECT_EQ(context.gpuFailed.load(), 1);
    EXPECT_EQ(host.FrameDepth(), hostDepth);
    EXPECT_EQ(gpuStack->FrameDepth(), gpuDepth);
    EXPECT_EQ(std::memcmp(arrays[0].data(), before.data(), before.size() * sizeof(BlockMotion)), 0);
    EXPECT_EQ(costs[0], -1);
    // Release gives up the uploaded levels first. Only then are their blocks unused, so that
    // FreeUnused can return them before the slot goes back.
    gpuStack->Release();
    gpuStack->FreeUnused();
    TheGPUManager.load()->ReleaseDevice(1);
}

// The frames of one run, aligned, and their level costs.
struct FrameRun {
    // Held by pointer so that the addresses handed to RunMultiFrame stay valid while this vector
    // grows and when the run is returned.
    std::vector<std::unique_ptr<Image>> aligned;
    std::int64_t costs[8][16];
    std::uint8_t gpuFailed = 0;
};

// The first picture is the reference and the others are aligned to it, so result f belongs to
// list[f + 1]. The check of RunMultiFrame is an EXPECT because a fatal ASSERT can't be used in a
// function that returns a value.
FrameRun RunFrames(const std::vector<std::unique_ptr<Image>>& list)
{
    FrameRun run;
    const std::int64_t others = std::int64_t(list.size()) - 1;
    std::vector<const Image*> frames;
    std::vector<Image*> aligned;
    for (std::int64_t i = 1; i <= others; ++i) {
        frames.push_back(list[std::size_t(i)].get());
        run.aligned.push_back(std::make_unique<Image>());
        aligned.push_back(run.aligned.back().get());
    }
    MultiFrameContext context;
    GrowingMemoryStack stacks[2];
    EXPECT_TRUE(RunMultiFrame(context, frames.data(), aligned.data(), *list[0], 0, others, run.costs, stacks));
    run.gpuFailed = context.gpuFailed.load();
    return run;
}

TEST_F(MotionGPUFailure, TheWorkerRedoesTheFrameOnTheCPUAndStaysThere)
{
    // With one worker the frames are searched one after another, so the seventh copy falls in the
    // first frame's second GPU level on every run.
    filterimages::ThreadCount threads(1);
    const auto list = Frames(4);
    GPUFilterRig::UseGPU(false);
    const FrameRun cpu = RunFrames(list);
    EXPECT_EQ(cpu.gpuFailed, 0);

    GPUFilterRig::UseGPU(true);
    GPUFilterRig::Reset();
    const FrameRun gpu = RunFrames(list);
    EXPECT_EQ(gpu.gpuFailed, 0);
    EXPECT_EQ(GPUFilterRig::Copies(GPUFilterRig::DtoD), 3 * 2 * 6);  // three frames, two GPU levels

    GPUFilterRig::Reset();
    GPUFilterRig::FailCopy(GPUFilterRig::DtoD, kSecondLevelCopy);
    const FrameRun failed = RunFrames(list);
    EXPECT_EQ(failed.gpuFailed, 1);
    // No GPU search after the failure.
    EXPECT_EQ(GPUFilterRig::Copies(GPUFilterRig::DtoD), kSecondLevelCopy);

    // The undisturbed GPU run is compared too: a redone frame can only match its neighbours if
    // both searches give identical results.
    for (const FrameRun* run : {&gpu, &failed}) {
        for (std::size_t f = 0; f < 3; ++f) {
            for (int L = 0; L < 16; ++L)
                EXPECT_EQ(run->costs[f][L], cpu.costs[f][L]) << "frame " << f << " level " << L;
            EXPECT_TRUE(filterimages::SameSamples(*run->aligned[f], *cpu.aligned[f])) << "frame " << f;
        }
    }

    // The slot came back with no device blocks cached.
    GrowingMemoryStack* gpuStack = nullptr;
    int backend = 0;
    ASSERT_TRUE(TheGPUManager.load()->AcquireDevice(&gpuStack, &backend, 0, 1));
    EXPECT_EQ(gpuStack->UsedBytes(MemoryGPU), 0);
    TheGPUManager.load()->ReleaseDevice(1);
}

TEST_F(MotionGPUFailure, TheEngineReportsTheFailedGPU)
{
    filterimages::ThreadCount threads(1);
    const auto list = Frames(3);
    // The middle picture is the one filtered; with a radius of 1 its neighbours are the first and
    // the last of the three.
    filterimages::ConfiguredEngine setup(*list[1], synthetic::Rect{8, 8, 64, 64}, 1, FilterPreset());
    MultiFrameSettings settings;
    settings.radius = 1;
    setup.engine.SetFrameList(&settings);
    GPUFilterRig::FailCopy(GPUFilterRig::DtoD, kSecondLevelCopy);
    Image output;
    std::vector<Image*> pointers = frames::Pointers(list, 0, 3);
    // The run still succeeds because the frame is redone on the CPU, so GPUFailed is the only sign
    // of the failure checked here.
    ASSERT_TRUE(setup.engine.FilterFrames(pointers.data(), output));
    EXPECT_TRUE(setup.engine.GPUFailed());
}

}  // namespace
