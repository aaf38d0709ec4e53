// The GPU search of a frame's fine levels against the CPU search, on PoCL:
// frames moved by known vectors under noise of sigma 4, searched with the GPU
// from the coarsest level and from a finer one (the CPU's carried-down start
// data uploaded). Level 0's records and every level's mean cost must be the
// CPU's exactly, and both memory stacks end where they began.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/support/GPUStepRig.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/BuildFramePyramid.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/MotionSearch.h"
#include "noise/multiframe/MotionSearchGPU.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/support/FrameSequence.h"

namespace {

// Runs the motion search of one frame pair on the CPU alone and then with the GPU taking over at a
// chosen level, and compares the outcomes. Search owns one record array per level, the pointers to
// them that the search functions take, and the mean costs. The records start at zero, so both runs
// begin with the same vectors at the coarsest level. The pointers aim into the object's own
// arrays, so a copied Search would still write to the original's records.
struct Search {
    std::vector<std::vector<BlockMotion>> arrays;
    std::vector<BlockMotion*> pointers;
    std::int64_t costs[16];

    explicit Search(const FrameSlot& slot)
    {
        for (std::int64_t L = 0; L < slot.levelCount; ++L) {
            arrays.emplace_back(static_cast<std::size_t>(slot.blocksX[L] * slot.blocksY[L]));
            std::memset(static_cast<void*>(arrays.back().data()), 0, arrays.back().size() * sizeof(BlockMotion));
        }
        for (auto& a : arrays)
            pointers.push_back(a.data());
        // Entries that no search writes stay at -1 in both runs, which lets the test compare all
        // 16 without knowing the level count.
        for (std::int64_t& c : costs)
            c = -1;
    }
};

class MotionGPUvsCPU : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GPUStepRig::Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
    }
};

TEST_F(MotionGPUvsCPU, FineLevelsOnTheGPUEqualTheCPUSearch)
{
    // The sizes give 11 x 8 and 9 x 7 blocks at level 0. In the second neither side is a multiple
    // of 16, so its edge blocks are covered as well.
    struct Shift {
        std::int64_t w, h, dx, dy;
    } shifts[] = {{176, 128, 5, -3}, {136, 104, -11, 7}};
    for (const Shift& s : shifts) {
        const auto ref = frames::NoisyFrame(frames::TexturePlane(s.w, s.h, 0, 0, 7), 4.0f, 1);
        const auto other = frames::NoisyFrame(frames::TexturePlane(s.w, s.h, s.dx, s.dy, 7), 4.0f, 2);
        MultiFrameContext context;
        context.currentSlot = &context.slots[0];
        FrameSlot& slot = context.slots[0];
        const Image* list[1] = {other.get()};
        slot.Configure(*ref, list, 1, true);
        const FramePyramid* refPyramid = BuildFramePyramid(slot, *ref, &context);
        const FramePyramid* otherPyramid = BuildFramePyramid(slot, *other, &context);
        ASSERT_NE(refPyramid, nullptr);
        ASSERT_NE(otherPyramid, nullptr);
        context.activeWorkers.store(1);
        const std::int64_t top = slot.levelCount - 1;
        // With fewer than three levels the two start levels below would be the same one, and the
        // hand-over from CPU to GPU would never be exercised.
        ASSERT_GE(top, 2);

        Search cpu(slot);
        MotionSearchLevels(context, *otherPyramid, *refPyramid, cpu.pointers.data(), cpu.costs, top, 0);

        GrowingMemoryStack host, device;
        for (std::int64_t gpuLevel : {top, std::int64_t(1)}) {
            SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", GPU from level " << gpuLevel);
            GPUBufferRef refLevels[FramePyramid::kMaxLevels];
            UploadPyramidLevelsGPU(*refPyramid, gpuLevel, &device, refLevels);
            Search gpu(slot);
            // For level 1 the CPU searches from the top down to level 2 and leaves start vectors
            // and candidates in level 1's records. From the top level the GPU begins with the
            // zeroed records instead.
            if (gpuLevel < top)
                MotionSearchLevels(context, *otherPyramid, *refPyramid, gpu.pointers.data(), gpu.costs, top,
                                   gpuLevel + 1);
            // Read after the upload, whose levels have to stay on the device stack until the
            // Release below. The search itself has to leave both depths unchanged.
            const std::int64_t hostDepth = host.FrameDepth(), deviceDepth = device.FrameDepth();
            ASSERT_TRUE(MotionSearchLevelsGPU(context, *otherPyramid, *refPyramid, gpu.pointers.data(), gpu.costs,
                                              refLevels, gpuLevel, &host, &device));
            EXPECT_EQ(host.FrameDepth(), hostDepth);
            EXPECT_EQ(device.FrameDepth(), deviceDepth);
            device.Release();
            EXPECT_EQ(context.gpuFailed.load(), 0);

            // Costs of levels above gpuLevel come from the CPU part of the mixed run, the others
            // from the GPU.
            for (std::int64_t L = 0; L < 16; ++L)
                EXPECT_EQ(gpu.costs[L], cpu.costs[L]) << "level " << L;
            // More than 80 percent of the blocks must carry the exact shift: at least 71 of 88 for
            // the first size and 51 of 63 for the second. Blocks at the edges may miss it, since
            // part of their content has moved out.
            std::int64_t moved = 0;
            for (std::size_t i = 0; i < cpu.arrays[0].size(); ++i) {
                const BlockMotion& c = cpu.arrays[0][i];
                const BlockMotion& g = gpu.arrays[0][i];
                ASSERT_EQ(g.x, c.x) << "block " << i;
                ASSERT_EQ(g.y, c.y) << "block " << i;
                ASSERT_EQ(g.vx, c.vx) << "block " << i;
                ASSERT_EQ(g.vy, c.vy) << "block " << i;
                moved += (g.vx == s.dx && g.vy == s.dy) ? 1 : 0;
            }
            // The search found the shift: the comparison is not between two
            // searches that both failed.
            EXPECT_GT(moved * 10, std::int64_t(cpu.arrays[0].size()) * 8);
        }
        // Both rounds have released their levels by now, so the blocks the stack kept for reuse
        // can go.
        device.FreeUnused();
    }
}

}  // namespace
