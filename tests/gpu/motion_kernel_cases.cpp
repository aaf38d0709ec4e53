// The motion-search steps on small hand-made buffers, on PoCL: one level
// searched by the GPU steps against the CPU block search, and the rules a
// block result depends on: starts outside the bounds, candidates near the
// start, ties, a search B that starts at cost 0, the refined cost, the
// carried-down vectors, mean costs (also beyond 32-bit sums) and the launch
// sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gpu/steps/GPUMotionSteps.h"
#include "gpu/support/GPUStepRig.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/MotionSearch.h"
#include "noise/multiframe/PaddedPlane.h"

namespace {

using namespace GPUStepRig;

// Runs the GPU motion steps on small buffers built in host memory, reads the results back and
// compares them with the CPU search or with numbers worked out by hand. Level holds a padded
// picture and Work the buffers per block; SearchLevelGPU chains the steps, each reading what
// earlier ones left in those buffers. The tests of candidates, selection and merging call
// GPUMotionStartLevel first, because it fills the block positions and states that they pass on.
// None is the cost of a vector that was not costed; as the largest unsigned value it loses to any
// real cost.
constexpr std::uint32_t None = 0xFFFFFFFFu;

// A padded 8-bit level in host memory and its copy on the device.
struct Level {
    // The plane points into `memory`, so a copied Level would still read and write the samples of
    // the original.
    PaddedPlane plane;
    std::vector<std::uint8_t> memory;
    GPUBufferRef device;

    // Init has to come first: it computes the block size that the allocation needs, and only then
    // can the plane be attached to the memory.
    Level(std::int64_t w, std::int64_t h)
    {
        plane.Init(w, h, 8, 1);
        memory.assign(static_cast<std::size_t>(plane.blockSize), 0);
        plane.Attach(memory.data());
    }
    // With `from`, sample (x, y) shows from's sample (x - dx, y - dy) plus noise. A block at (x,
    // y) in `from` is thus found here at (x + dx, y + dy), and (dx, dy) is the vector the search
    // should return.
    void Fill(std::uint32_t seed, std::int64_t dx, std::int64_t dy, const Level* from, int noise)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> value(0, 255), jitter(-noise, noise);
        for (std::int64_t y = 0; y < plane.height; ++y)
            for (std::int64_t x = 0; x < plane.width; ++x) {
                // Samples whose source lies outside `from` keep this random value, so nothing
                // matches there by accident.
                int v = value(rng);
                const std::int64_t sx = x - dx, sy = y - dy;
                // The clamp keeps the noise from wrapping around in 8 bits: 254 + 4 would become
                // 2, a large false difference, instead of 255.
                if (from != nullptr && sx >= 0 && sy >= 0 && sx < plane.width && sy < plane.height)
                    v = std::clamp(from->plane.Row(sy)[sx] + jitter(rng), 0, 255);
                plane.Row(y)[x] = static_cast<std::uint8_t>(v);
            }
        // Mirrored last, since the borders are copies of the finished rows. The CPU search reads
        // them from host memory.
        MirrorBorders(plane, 8);
    }
    // Uploads the whole block (borders included unless `rowsOnly`: then the
    // rows alone, as the frame search does, and the GPU mirrors).
    void Upload(bool rowsOnly = false)
    {
        // The distance from the start of the block to sample (0, 0). It travels with the handle,
        // because the device buffer holds the padding too.
        const std::int64_t origin = plane.origin - plane.block;
        std::vector<std::uint8_t> copy = memory;
        // The space above and below the rows gets values that don't match the picture. If the GPU
        // failed to mirror there, blocks at the top and bottom would get other costs than on the
        // CPU. Only the copy is changed, so the host plane stays usable.
        if (rowsOnly) {
            std::fill(copy.begin(), copy.begin() + origin, 0xAB);
            std::fill(copy.begin() + origin + plane.stride * plane.height, copy.end(), 0xCD);
        }
        device = GPUBufferRef{GPUStepRig::Upload(copy), origin};
    }
};

std::vector<std::int32_t> Ints(std::size_t n, std::int32_t v = 0)
{
    return std::vector<std::int32_t>(n, v);
}

// The work buffers of one level's search.
struct Work {
    std::int32_t n;
    // The buffers named all* are addressed from a level's start index, which is 0 here, and the
    // others from the level's first block. Candidates take four entries per block, so candidate i
    // of block b is at 4 * b + i.
    GPUDeviceHandle allVectorX, allVectorY, allCandX, allCandY, allCost, blockState, neighbourCost, vectorX, vectorY,
        startCostA, cost, resultX, resultY, startCostB, costB, blockX, blockY, posX, posY;

    // Takes the start vectors and candidates as they are now; later changes to `blocks` don't
    // reach the device.
    explicit Work(const std::vector<BlockMotion>& blocks) : n(std::int32_t(blocks.size()))
    {
        std::vector<std::int32_t> vx, vy, cx, cy;
        for (const BlockMotion& b : blocks) {
            vx.push_back(b.vx);
            vy.push_back(b.vy);
            for (int i = 0; i < 4; ++i) {
                cx.push_back(b.candX[i]);
                cy.push_back(b.candY[i]);
            }
        }
        allVectorX = GPUStepRig::Upload(vx);
        allVectorY = GPUStepRig::Upload(vy);
        allCandX = GPUStepRig::Upload(cx);
        allCandY = GPUStepRig::Upload(cy);
        const std::size_t count = blocks.size();
        allCost = GPUStepRig::Upload(Ints(count));
        blockState = GPUStepRig::Upload(Ints(count));
        // Eight entries per block, one for each neighbour of a search step. The candidate step
        // uses the same buffer and puts its four costs in the first half of each block's entries.
        neighbourCost = GPUStepRig::Upload(Ints(8 * count));
        for (GPUDeviceHandle* h : {&vectorX, &vectorY, &startCostA, &cost, &resultX, &resultY, &startCostB, &costB,
                                   &blockX, &blockY, &posX, &posY})
            *h = GPUStepRig::Upload(Ints(count));
    }
};

// One level searched by the steps, as the frame search runs them.
void SearchLevelGPU(Level& cur, const Level& ref, std::int32_t bx, std::int32_t by, Work& b)
{
    const std::int32_t w = std::int32_t(cur.plane.width), h = std::int32_t(cur.plane.height);
    const std::int32_t stride = std::int32_t(cur.plane.stride), n = bx * by, s = 0;
    GPUApi& api = Api();
    // The border comes before any cost, because windows near the edge read it. Only `cur` is
    // mirrored here; `ref` has to arrive with its borders filled.
    GPUMotionMirrorBorder(cur.device, w, h, stride, 8);
    GPUMotionStartLevel(w, h, b.allVectorX, b.allVectorY, s, bx, by, b.blockState, b.blockX, b.blockY, b.vectorX,
                        b.vectorY);
    // ExpectLevelAgrees reads the positions from these copies. The sizes are in bytes, four for
    // each block.
    api.memcpyDtoD(b.blockX, b.posX, 4 * n);
    api.memcpyDtoD(b.blockY, b.posY, 4 * n);
    GPUMotionBlockCost16(b.blockState, cur.device, ref.device, w, stride, h, n, b.blockX, b.blockY, b.vectorX,
                         b.vectorY, b.cost);
    // The search below overwrites b.cost in place, while the merge still needs the cost search A
    // began with.
    api.memcpyDtoD(b.cost, b.startCostA, 4 * n);
    // One round at distance 2 and one at distance 1 move a vector by at most 3 in each direction.
    // This reach is why candidates within 3 of the start are not worth a cost of their own.
    for (int step = 2; step >= 1; --step) {
        GPUMotionSearchStep(b.blockState, cur.device, ref.device, w, stride, h, step, n, b.blockX, b.blockY,
                            b.vectorX, b.vectorY, b.neighbourCost);
        GPUMotionSelectBest(b.blockState, step, n, b.cost, b.vectorX, b.vectorY, b.neighbourCost, b.cost, b.vectorX,
                            b.vectorY);
    }
    // Search B reuses vectorX and vectorY, so search A's vectors have to be saved before the
    // candidate is selected.
    api.memcpyDtoD(b.vectorX, b.resultX, 4 * n);
    api.memcpyDtoD(b.vectorY, b.resultY, 4 * n);
    // The candidates are compared with the start vectors in allVectorX and allVectorY, which stay
    // unchanged until the level is stored, not with the vectors search A ended on.
    GPUMotionCandidateCosts(cur.device, ref.device, w, stride, h, b.allVectorX, b.allVectorY, b.allCandX, b.allCandY,
                            s, n, b.blockX, b.blockY, b.neighbourCost);
    // Makes the chosen candidate the start vector of search B and records in blockState whether
    // the block has one.
    GPUMotionSelectCandidate(w, h, b.allCandX, b.allCandY, s, n, b.blockX, b.blockY, b.neighbourCost, b.blockState,
                             b.costB, b.vectorX, b.vectorY);
    GPUMotionBlockCost16(b.blockState, cur.device, ref.device, w, stride, h, n, b.blockX, b.blockY, b.vectorX,
                         b.vectorY, b.startCostB);
    // Search B starts from the cost just computed, and startCostB keeps it for the merge.
    api.memcpyDtoD(b.startCostB, b.costB, 4 * n);
    for (int step = 2; step >= 1; --step) {
        GPUMotionSearchStep(b.blockState, cur.device, ref.device, w, stride, h, step, n, b.blockX, b.blockY,
                            b.vectorX, b.vectorY, b.neighbourCost);
        GPUMotionSelectBest(b.blockState, step, n, b.costB, b.vectorX, b.vectorY, b.neighbourCost, b.costB,
                            b.vectorX, b.vectorY);
    }
    // Leaves the winner of the two searches in cost, resultX and resultY, and marks in blockState
    // the blocks to be refined. The steps after it depend on that mark.
    GPUMotionMergeSearches(w, h, n, b.costB, b.vectorX, b.vectorY, b.startCostB, b.startCostA, b.blockState, b.cost,
                           b.resultX, b.resultY);
    GPUMotionStartRefine(b.blockState, w, h, b.allVectorX, b.allVectorY, s, bx, by, b.blockX, b.blockY, b.vectorX,
                         b.vectorY);
    // For refined blocks the cost is now a sum over 32 x 32 samples. The same buffer still holds
    // the merged costs of the other blocks, which have to survive until they are stored.
    GPUMotionBlockCost32(b.blockState, cur.device, ref.device, w, stride, h, n, b.blockX, b.blockY, b.vectorX,
                         b.vectorY, b.cost);
    GPUMotionSearchStep32(b.blockState, cur.device, ref.device, w, stride, h, n, b.blockX, b.blockY, b.vectorX,
                          b.vectorY, b.neighbourCost);
    // A single round at distance 1. Its vectors go to resultX and resultY, where the merged
    // vectors of unrefined blocks already are, so that one store step serves both kinds.
    GPUMotionSelectBest(b.blockState, 1, n, b.cost, b.vectorX, b.vectorY, b.neighbourCost, b.cost, b.resultX,
                        b.resultY);
    // The start vectors are overwritten only here, after the candidate and refinement steps have
    // read them for the last time.
    GPUMotionStoreLevel(b.blockState, b.blockX, b.blockY, b.cost, b.resultX, b.resultY, b.allCost, b.allVectorX,
                        b.allVectorY, s, n);
}

std::vector<BlockMotion> LevelBlocks(std::int64_t w, std::int64_t h, std::int32_t* bx, std::int32_t* by)
{
    *bx = std::int32_t((w + 15) / 16);
    *by = std::int32_t((h + 15) / 16);
    // The counts are rounded up: 100 x 70 gives 7 x 5 blocks. The seventh column would begin at 96
    // and reach 112, past the width, so the positions can't be taken as multiples of 16.
    std::vector<BlockMotion> blocks(static_cast<std::size_t>(*bx * *by));
    std::memset(static_cast<void*>(blocks.data()), 0, blocks.size() * sizeof(BlockMotion));
    // Comes after the zeroing, which would otherwise wipe the positions. Vectors and candidates
    // stay zero until a test sets them.
    SetBlockPositions(blocks.data(), *bx, *by, w, h);
    return blocks;
}

// The level searched both ways: the GPU's stored vectors and costs must be
// the CPU's.
void ExpectLevelAgrees(Level& cur, const Level& ref, std::vector<BlockMotion> blocks, std::int32_t bx,
                       std::int32_t by)
{
    // The start data is uploaded before SearchBlocks runs, because the CPU search replaces the
    // vectors in `blocks` with its results. The parameter is a copy for the same reason. The
    // caller must have uploaded `ref` already.
    Work work(blocks);
    cur.Upload(true);
    SearchLevelGPU(cur, ref, bx, by, work);
    std::atomic<std::int64_t> counter(0);
    SearchBlocks(nullptr, cur.plane, ref.plane, std::int64_t(blocks.size()), &counter, blocks.data());
    const auto vx = Download<std::int32_t>(work.allVectorX, blocks.size());
    const auto vy = Download<std::int32_t>(work.allVectorY, blocks.size());
    const auto cost = Download<std::uint32_t>(work.allCost, blocks.size());
    const auto px = Download<std::int32_t>(work.posX, blocks.size());
    const auto py = Download<std::int32_t>(work.posY, blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "block " << i);
        EXPECT_EQ(px[i], blocks[i].x);
        EXPECT_EQ(py[i], blocks[i].y);
        EXPECT_EQ(vx[i], blocks[i].vx);
        EXPECT_EQ(vy[i], blocks[i].vy);
        EXPECT_EQ(std::int32_t(cost[i]), blocks[i].cost);
    }
}

class MotionKernelCases : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
    }
    void TearDown() override
    {
        // Runs after each test, so the device buffers that Level and Work refer to stay valid for
        // the whole test and need no destructor of their own.
        RestoreConfig();
        FreeAll();
    }
};

TEST_F(MotionKernelCases, OneLevelEqualsTheCPUSearchWithStartsAndCandidates)
{
    // A width that is not a multiple of 16 pulls the last column back.
    struct Case {
        std::int64_t w, h, dx, dy;
    } cases[] = {{72, 48, 3, -2}, {64, 24, 1, 1}, {100, 70, -5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Level ref(c.w, c.h), cur(c.w, c.h);
        ref.Fill(11, 0, 0, nullptr, 0);
        ref.Upload();
        cur.Fill(12, c.dx, c.dy, &ref, 4);
        std::int32_t bx, by;
        std::vector<BlockMotion> blocks = LevelBlocks(c.w, c.h, &bx, &by);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> v(-8, 8);
        for (BlockMotion& b : blocks) {
            b.vx = v(rng);
            b.vy = v(rng);
            // Candidate 0 is the true shift, so search B can begin at the right place even where
            // the random start is too far off for search A. The other three compete with it at
            // random.
            for (int i = 0; i < 4; ++i) {
                b.candX[i] = i == 0 ? c.dx : v(rng);
                b.candY[i] = i == 0 ? c.dy : v(rng);
            }
        }
        blocks[0].vx = -20;  // start outside the bounds at x = 0
        blocks[0].vy = 0;
        blocks[0].candX[0] = blocks[0].vx + 3;  // within 3: never costed
        ExpectLevelAgrees(cur, ref, blocks, bx, by);
    }
}

TEST_F(MotionKernelCases, StartOutsideTheBoundsGetsNoCostAndACandidateWins)
{
    Level ref(64, 32), cur(64, 32);
    ref.Fill(21, 0, 0, nullptr, 0);
    ref.Upload();
    cur.Fill(22, 2, 0, &ref, 0);
    cur.Upload();
    std::int32_t bx, by;
    std::vector<BlockMotion> blocks = LevelBlocks(64, 32, &bx, &by);
    // The candidate is 24 away from the start and so gets a cost. The round at distance 2 takes it
    // from 4 to 2, and the round at distance 1 finds nothing better.
    for (BlockMotion& b : blocks) {
        b.vx = -20;
        for (int i = 0; i < 4; ++i)
            b.candX[i] = 4;  // search B from 4 finds the true shift of 2
    }
    Work work(blocks);
    SearchLevelGPU(cur, ref, bx, by, work);
    // Search A's start cost shows which blocks it could begin on: block 2 looks at 32 - 20 = 12,
    // well inside the level.
    const auto startA = Download<std::uint32_t>(work.startCostA, blocks.size());
    const auto vx = Download<std::int32_t>(work.allVectorX, blocks.size());
    EXPECT_EQ(startA[0], None);   // x = 0: window at -20 leaves the border
    EXPECT_NE(startA[2], None);   // x = 32: inside
    EXPECT_EQ(vx[0], 2);          // search B from the candidate was chosen
    // The picture was shifted without noise, so the right vector matches exactly and costs
    // nothing.
    EXPECT_EQ(Download<std::uint32_t>(work.allCost, 1)[0], 0u);
}

TEST_F(MotionKernelCases, CandidatesNearTheStartAreNeverCosted)
{
    Level ref(64, 32), cur(64, 32);
    ref.Fill(31, 0, 0, nullptr, 0);
    ref.Upload();
    cur.Fill(32, 0, 0, &ref, 0);
    cur.Upload();
    std::int32_t bx, by;
    std::vector<BlockMotion> blocks = LevelBlocks(64, 32, &bx, &by);
    // A candidate counts as near when both components are at most 3 away from the start, here (0,
    // 0). The first two sit on that limit; the last two exceed it in one component, which is
    // enough to be costed.
    const int cx[4] = {3, -3, 4, 0}, cy[4] = {-3, 3, 0, -4};
    for (BlockMotion& b : blocks)
        for (int i = 0; i < 4; ++i) {
            b.candX[i] = cx[i];
            b.candY[i] = cy[i];
        }
    Work work(blocks);
    // The candidate step needs the block positions, which are still zero in a new Work.
    GPUMotionStartLevel(64, 32, work.allVectorX, work.allVectorY, 0, bx, by, work.blockState, work.blockX, work.blockY,
                        work.vectorX, work.vectorY);
    GPUMotionCandidateCosts(cur.device, ref.device, 64, std::int32_t(cur.plane.stride), 32, work.allVectorX,
                            work.allVectorY, work.allCandX, work.allCandY, 0, work.n, work.blockX, work.blockY,
                            work.neighbourCost);
    // The buffer began as zeros, so a None found here was written by the step and is not left
    // over.
    const auto costs = Download<std::uint32_t>(work.neighbourCost, 8 * blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(costs[8 * b + 0], None);
        EXPECT_EQ(costs[8 * b + 1], None);
        EXPECT_NE(costs[8 * b + 2], None);
        EXPECT_NE(costs[8 * b + 3], None);
    }
}

// SelectBest on hand-made neighbour costs.
TEST_F(MotionKernelCases, TiesKeepTheCurrentVectorThenTheFirstNeighbour)
{
    // Blocks with search A able to start: a flat level, start (0, 0).
    Level ref(64, 16), cur(64, 16);
    // Never filled, so all samples are zero. The pictures only let the blocks start; the costs
    // that matter are supplied below.
    ref.Upload();
    cur.Upload();
    std::int32_t bx, by;
    std::vector<BlockMotion> blocks = LevelBlocks(64, 16, &bx, &by);
    Work work(blocks);
    GPUMotionStartLevel(64, 16, work.allVectorX, work.allVectorY, 0, bx, by, work.blockState, work.blockX, work.blockY,
                        work.vectorX, work.vectorY);
    // One current cost per block, for the 4 x 1 blocks of this level. Each row of neighbours below
    // belongs to one of them.
    const std::vector<std::uint32_t> costIn = {5, 10, 10, 10};
    const std::vector<std::uint32_t> neighbours = {
        5, 5, 5, 5, 5, 5, 5, 5,                // all equal to the current: kept
        11, 9, 9, 12, 9, 13, 14, 15,           // (0, -1) first of three equal
        None, None, None, None, None, None, None, 7,  // (1, 1)
        10, 10, 10, 10, 10, 10, 10, 10,
    };
    const GPUDeviceHandle in = GPUStepRig::Upload(costIn), nc = GPUStepRig::Upload(neighbours);
    const GPUDeviceHandle out = GPUStepRig::Upload(Ints(4)), ox = GPUStepRig::Upload(Ints(4)),
                          oy = GPUStepRig::Upload(Ints(4));
    // The input costs and the outputs are separate buffers here, though the level search passes
    // the same ones. At distance 2, neighbour (0, -1) becomes the vector (0, -2) and neighbour (1,
    // 1) becomes (2, 2).
    GPUMotionSelectBest(work.blockState, 2, 4, in, work.vectorX, work.vectorY, nc, out, ox, oy);
    const auto c = Download<std::uint32_t>(out, 4);
    const auto x = Download<std::int32_t>(ox, 4), y = Download<std::int32_t>(oy, 4);
    // Block 2 takes the cost of 7 from its last neighbour: the seven None entries before it don't
    // win. Block 3 keeps its vector although all eight neighbours equal its cost of 10.
    EXPECT_EQ(c, (std::vector<std::uint32_t>{5, 9, 7, 10}));
    EXPECT_EQ(x, (std::vector<std::int32_t>{0, 0, 2, 0}));
    EXPECT_EQ(y, (std::vector<std::int32_t>{0, -2, 2, 0}));
}

// Search B from a candidate, then the merge on hand-made costs: B with a
// start cost of 0 loses to A, and a refined block stores its 32 x 32 sum
// shifted right by 2.
TEST_F(MotionKernelCases, MergeRulesAndTheRefinedCost)
{
    Level ref(64, 32), cur(64, 32);
    ref.Upload();
    cur.Upload();
    std::int32_t bx, by;
    std::vector<BlockMotion> blocks = LevelBlocks(64, 32, &bx, &by);  // 4 x 2
    Work work(blocks);
    const std::int32_t n = work.n;
    GPUMotionStartLevel(64, 32, work.allVectorX, work.allVectorY, 0, bx, by, work.blockState, work.blockX, work.blockY,
                        work.vectorX, work.vectorY);
    // Block 0: candidate 0 wins (cost 0); the others have none.
    std::vector<std::uint32_t> nc(8 * std::size_t(n), None);
    // A cost of 0 is a valid cost and wins; only None means that there is no candidate.
    nc[0] = 0;
    work.neighbourCost = GPUStepRig::Upload(nc);
    GPUMotionSelectCandidate(64, 32, work.allCandX, work.allCandY, 0, n, work.blockX, work.blockY, work.neighbourCost,
                             work.blockState, work.costB, work.vectorX, work.vectorY);
    // A: start 100, final 7 (block 0); block 1 refined (start 10, final 10);
    // B of block 0: start 0, final 0.
    std::vector<std::uint32_t> startA(std::size_t(n), 100), finalA(std::size_t(n), 7);
    // Search A gained nothing on block 1, where the cost stays at 10, and the merge marks it for
    // refinement. The other blocks drop from 100 to 7 and are left as they are.
    startA[1] = 10;
    finalA[1] = 10;
    work.startCostA = GPUStepRig::Upload(startA);
    work.cost = GPUStepRig::Upload(finalA);
    work.startCostB = GPUStepRig::Upload(std::vector<std::uint32_t>(std::size_t(n), 0));
    work.costB = GPUStepRig::Upload(std::vector<std::uint32_t>(std::size_t(n), 0));
    // Tells the two searches apart: A's vector is 5 and B's is 0. Had B won block 0, the result
    // would be a cost of 0 and a vector of 0.
    work.resultX = GPUStepRig::Upload(Ints(std::size_t(n), 5));
    GPUMotionMergeSearches(64, 32, n, work.costB, work.vectorX, work.vectorY, work.startCostB, work.startCostA,
                           work.blockState, work.cost, work.resultX, work.resultY);
    EXPECT_EQ(Download<std::uint32_t>(work.cost, 1)[0], 7u);
    EXPECT_EQ(Download<std::int32_t>(work.resultX, 1)[0], 5);
    // Block 1's refinement pass found 16,015 (written as its final cost).
    std::vector<std::uint32_t> refined = Download<std::uint32_t>(work.cost, std::size_t(n));
    // Stands in for the refinement steps, which this test doesn't run. The mark in blockState
    // comes from the merge above, so the store step treats the number as a 32 x 32 sum.
    refined[1] = 16015;
    work.cost = GPUStepRig::Upload(refined);
    GPUMotionStoreLevel(work.blockState, work.blockX, work.blockY, work.cost, work.resultX, work.resultY, work.allCost,
                        work.allVectorX, work.allVectorY, 0, n);
    const auto stored = Download<std::uint32_t>(work.allCost, std::size_t(n));
    EXPECT_EQ(stored[0], 7u);
    // 16,015 / 4 is 4003.75 and the shift drops the fraction. Four times the samples divided by 4
    // makes the cost comparable with that of a 16 x 16 block, such as block 0's unshifted 7.
    EXPECT_EQ(stored[1], 4003u);
}

TEST_F(MotionKernelCases, PropagationDoublesAndTruncatesTowardZero)
{
    // Both signs are run because rounding differs only below zero: -54 / 16 is -3 in integer
    // division, while a right shift by 4 would give -4.
    for (int sign : {1, -1}) {
        // Coarse 2 x 2 at 0, fine 4 x 4 at 4; coarse (1, 1) holds a.
        std::vector<std::int32_t> vx(20, 0), vy(20, 0);
        // Each array holds both levels, 4 coarse entries followed by 16 fine ones. Index 3 is
        // coarse column 1, row 1.
        vx[3] = 3 * sign;
        const GPUDeviceHandle ax = GPUStepRig::Upload(vx), ay = GPUStepRig::Upload(vy);
        const GPUDeviceHandle cx = GPUStepRig::Upload(Ints(80)), cy = GPUStepRig::Upload(Ints(80));
        GPUMotionPropagate(ax, ay, cx, cy, 0, 2, 2, 4, 4, 4);
        const auto candX = Download<std::int32_t>(cx, 80), candY = Download<std::int32_t>(cy, 80);
        const auto startX = Download<std::int32_t>(ax, 20);
        const std::size_t b = 4 + 2 * 4 + 2;  // fine column 2, row 2
        // The first candidate is the nearest coarse vector, doubled because the finer level has
        // twice the resolution. The other three come from coarse blocks whose vectors are zero.
        EXPECT_EQ(std::vector<std::int32_t>(candX.begin() + 4 * b, candX.begin() + 4 * b + 4),
                  (std::vector<std::int32_t>{6 * sign, 0, 0, 0}));
        EXPECT_EQ(std::vector<std::int32_t>(candY.begin() + 4 * b, candY.begin() + 4 * b + 4),
                  (std::vector<std::int32_t>{0, 0, 0, 0}));
        EXPECT_EQ(startX[b], 3 * sign);  // 54 / 16, toward zero both ways
        // And the same as the CPU's carrying down.
        BlockMotion coarse[4], fine[16];
        std::memset(static_cast<void*>(coarse), 0, sizeof(coarse));
        coarse[3].vx = 3 * sign;
        CarryVectorsDown(coarse, 2, 2, fine, 4, 4);
        // Covers all 16 fine blocks, including those at the edges, where the hand-worked values
        // above say nothing.
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(startX[4 + i], fine[i].vx);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(candX[4 * (4 + i) + k], fine[i].candX[k]);
        }
    }
}

TEST_F(MotionKernelCases, MeanCostOfALevel)
{
    std::vector<std::uint32_t> host(512);
    std::vector<std::uint32_t> counts(512);
    const GPUDeviceHandle sums = Alloc(4 * 512), count = Alloc(4 * 512);
    // Averages the entries from `start` to the end of `costs`, so a test can put entries of
    // another level in front.
    auto mean = [&](const std::vector<std::uint32_t>& costs, std::int32_t start) {
        const GPUDeviceHandle all = GPUStepRig::Upload(costs);
        return GPUMotionMeanCost(all, start, std::int32_t(costs.size()) - start, sums, count, host.data(),
                                 counts.data());
    };
    // The four leading 99s belong before the start index, and None is neither added nor counted:
    // (10 + 20) / 2 = 15.
    EXPECT_EQ(mean({99, 99, 99, 99, 10, 20, None}, 4), 15);
    // With no costed block there is nothing to divide by, and the result is -1.
    EXPECT_EQ(mean({None, None, None}, 0), -1);
    // 300 blocks: two groups, both added.
    std::vector<std::uint32_t> many(300, 4);
    // The large cost sits in the second group, which holds the last 44 blocks. The total is 299 *
    // 4 + 304 = 1500, and 1500 / 300 = 5; the first group alone would give 4.
    many[299] = 304;
    EXPECT_EQ(mean(many, 0), 5);
    // A sum beyond 2^32: 70,000 blocks of 65,280 and 60,000 alternately.
    std::vector<std::uint32_t> large(70000);
    // The total is 35,000 * 125,280 = 4,384,800,000. Wrapped to 32 bits it would give a mean of
    // 1283 instead of 62,640.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = i % 2 ? 60000 : 65280;
    // 70,000 blocks in groups of 256 make 274 groups, and each returns a sum and a count. A
    // group's sum is at most 256 * 65,280 = 16,711,680, so only the total over all groups needs
    // more than 32 bits.
    std::vector<std::uint32_t> bigSums(274), bigCounts(274);
    const GPUDeviceHandle all = GPUStepRig::Upload(large);
    const GPUDeviceHandle s2 = Alloc(4 * 274), c2 = Alloc(4 * 274);
    EXPECT_EQ(GPUMotionMeanCost(all, 0, 70000, s2, c2, bigSums.data(), bigCounts.data()), 62640);
}

TEST(MotionLaunchSizes, MeanCostGroupsAndTheSplitGrid)
{
    // These checks are arithmetic on sizes and use no fixture, so they run even without a device.
    // 300 blocks need a second group that is partly empty, while 100 blocks shrink the group to
    // their own number.
    GPULaunch l = GPUMotionMeanCostLaunch(300);
    EXPECT_EQ(l.block[0], 256);
    EXPECT_EQ(l.grid[0], 2);
    l = GPUMotionMeanCostLaunch(100);
    EXPECT_EQ(l.block[0], 100);
    EXPECT_EQ(l.grid[0], 1);
    std::int32_t grid[3];
    // The second dimension doubles until the first is at most 65,535: 750,000 / 8 = 93,750 is
    // still too large, and 750,000 / 16 = 46,875 fits.
    GPUMotionSplitGrid(750000, grid);
    EXPECT_EQ(grid[0], 46875);
    EXPECT_EQ(grid[1], 16);
    GPUMotionSplitGrid(65535, grid);
    EXPECT_EQ(grid[0], 65535);
    EXPECT_EQ(grid[1], 1);
    // Halving an odd count rounds up, so 2 * 32,769 = 65,538 groups are launched for 65,537.
    GPUMotionSplitGrid(65537, grid);  // A = 2 leaves one group spare
    EXPECT_EQ(grid[0], 32769);
    EXPECT_EQ(grid[1], 2);
}

}  // namespace
