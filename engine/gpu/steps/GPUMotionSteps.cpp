/*
 * Launches the kernels of a block motion search, one function per step. Each step returns early on
 * an empty level, before it looks up the thread's device, then resolves its target, sizes the
 * launch and forwards the buffers. Results pass from step to step in device buffers, so the
 * caller's order of calls is the order of the search. GPUMotionMirrorBorder launches two kernels
 * in sequence, and GPUMotionMeanCost is the one step that waits, because it finishes its sum on
 * the host.
 */
#include "gpu/steps/GPUMotionSteps.h"

#include <algorithm>

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUTemporalKernels.h"

namespace {

// What a motion step launches with on the calling thread.
struct MotionTarget {
    // References to objects owned elsewhere; each step builds its own target and drops it on
    // return.
    const GPULaunchConfig& config;
    GPUTemporalKernels& kernels;
    GPUApi& api;
};

// Looks up everything first and tests it together, so one error path covers a missing manager,
// configuration, kernel set or API. Without a manager, backend 0 serves as the index and goes into
// the error code. Because it throws instead of returning null, the steps use the references
// unchecked.
MotionTarget CurrentMotionTarget(const char* step)
{
    GPUManager* manager = TheGPUManager.load();
    const int backend = manager != nullptr ? manager->CurrentBackend() : 0;
    const GPULaunchConfig* config = CurrentGPULaunchConfig();
    GPUTemporalKernels* kernels = TemporalKernelSets[backend];
    GPUApi* api = GPUBackends[backend].load();
    if (manager == nullptr || config == nullptr || kernels == nullptr || api == nullptr) {
        const std::uint32_t code = GPUError::MakeCode(GPUNoDevice, backend, gekThreadIsNotInitialized);
        // Logged before the throw because the exception is built from the code alone and would not
        // carry the step's name.
        LogGPUError(code, step, nullptr);
        throw GPUError(code);
    }
    return MotionTarget{*config, *kernels, *api};
}

// Needs b of at least 1. The 64-bit parameters keep a + b - 1 from overflowing for 32-bit counts.
std::int32_t Ceil(std::int64_t a, std::int64_t b)
{
    return std::int32_t((a + b - 1) / b);
}

// Brings a configured group size into 1 to 256: 0 becomes 1, which keeps Ceil from dividing by
// zero, and 1024 becomes 256. The comparison is made in 64 bits, so the narrowing cast loses
// nothing.
std::int32_t Cap(std::uint64_t cap)
{
    return std::int32_t(std::max<std::uint64_t>(1, std::min<std::uint64_t>(cap, 256)));
}

// One work item per block, groups of min(N, motionWorkGroup).
GPULaunch PerBlock(const MotionTarget& t, std::int32_t n)
{
    GPULaunch l;
    // n must be at least 1, which the callers' early returns ensure. With n = 1000 and a
    // configured 128 the block is 128 and the grid 8; with n = 50 the block shrinks to 50 and the
    // grid is 1.
    l.block[0] = std::min(n, Cap(t.config.motionWorkGroup));
    l.grid[0] = Ceil(n, l.block[0]);
    return l;
}

// `items` work items per block, `perGroup` blocks (at most) per group.
GPULaunch ItemsPerBlock(std::int32_t n, std::int32_t items, std::int32_t perGroup)
{
    GPULaunch l;
    // The group is a multiple of `items`, so no block is divided between two groups. For n = 20,
    // items = 32, perGroup = 8 the block is 256 and 640 items need 3 groups, the last one half
    // past the end. For n = 3 the block is 96 and one group is enough.
    l.block[0] = std::min(n, perGroup) * items;
    l.grid[0] = Ceil(std::int64_t(items) * n, l.block[0]);
    return l;
}

}  // namespace

// Keeps the x extent within 65535 by moving a power of two into y. The product may exceed `groups`
// by up to A - 1, so work items past the real count can be launched; the search steps hand n to
// their kernels along with the grid.
void GPUMotionSplitGrid(std::int64_t groups, std::int32_t grid[3])
{
    grid[0] = std::int32_t(groups);
    grid[1] = 1;
    grid[2] = 1;
    if (groups <= 65535)
        return;
    std::int64_t bestA = 0, bestSurplus = 0;
    for (std::int64_t a = 2; a <= 256; a *= 2) {
        const std::int64_t rows = (groups + a - 1) / a;
        // A factor that still leaves x too long is skipped: for 200000 groups, 2 gives 100000 and
        // is passed over, while 4 gives 50000 with no surplus.
        if (rows > 65535)
            continue;
        const std::int64_t surplus = a * rows - groups;
        // A multiple of 2A is also a multiple of A, so the surplus never falls as A doubles. With
        // the strict comparison, the smallest factor that fits is therefore kept.
        if (bestA == 0 || surplus < bestSurplus) {
            bestA = a;
            bestSurplus = surplus;
        }
    }
    // Reached only above 65535 * 256 = 16776960 groups.
    if (bestA == 0)
        bestA = 256;  // beyond any level the block grid allows
    grid[0] = std::int32_t((groups + bestA - 1) / bestA);
    grid[1] = std::int32_t(bestA);
}

GPULaunch GPUMotionMeanCostLaunch(std::int64_t n)
{
    GPULaunch l;
    // The 256 is fixed, not configured, because GPUMotionMeanCost reads back ceil(n / 256) sums
    // and the grid must have exactly that many groups. n = 600 gives 3 groups of 256; n = 100
    // gives 1 group of 100. Changing it here alone would break the read-back.
    l.block[0] = std::int32_t(std::min<std::int64_t>(n, 256));
    l.grid[0] = Ceil(n, l.block[0]);
    return l;
}

void GPUMotionMirrorBorder(GPUBufferRef image, std::int32_t width, std::int32_t height, std::int32_t stride,
                           std::int32_t border)
{
    if (width <= 0 || height <= 0 || border <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionMirrorBorder");
    GPULaunch rows;
    rows.block[0] = std::min(width, Cap(t.config.motionBorderWorkGroup));
    rows.grid[0] = Ceil(width, rows.block[0]);
    // One row of groups for each border row, `border` above the image and `border` below.
    rows.grid[1] = 2 * border;
    t.kernels.MotionMirrorRows(rows.grid, rows.block, image, width, height, stride, border);

    // The second pass spans the border rows as well as the image, so the corners depend on the
    // rows queued before it. Keep this order.
    const std::int32_t tall = height + 2 * border;
    GPULaunch columns;
    // One work item per border pixel in x, left and right together. The lower bound of 1 keeps a
    // configured 0 from becoming a divisor in Ceil.
    columns.block[0] = std::min(2 * border, std::max<std::int32_t>(1, std::int32_t(t.config.motionKernel2GroupWidth)));
    columns.block[1] = std::min(tall, std::max<std::int32_t>(1, std::int32_t(t.config.motionKernel2GroupHeight)));
    columns.grid[0] = Ceil(2 * border, columns.block[0]);
    columns.grid[1] = Ceil(tall, columns.block[1]);
    // Moves the origin up to the first border row, still at column 0: border 8 and stride 512
    // subtract 4096 bytes. The cast makes the product 64-bit.
    const GPUBufferRef top{image.handle, image.offset - std::int64_t(border) * stride};
    t.kernels.MotionMirrorColumns(columns.grid, columns.block, top, width, tall, stride, border);
}

void GPUMotionStartLevel(std::int32_t width, std::int32_t height, GPUDeviceHandle allVectorX,
                         GPUDeviceHandle allVectorY, std::int32_t levelStart, std::int32_t bx, std::int32_t by,
                         GPUDeviceHandle blockState, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                         GPUDeviceHandle vectorX, GPUDeviceHandle vectorY)
{
    if (bx <= 0 || by <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionStartLevel");
    // bx * by is the level's block count, the same N that the later steps take as n.
    const GPULaunch l = PerBlock(t, bx * by);
    t.kernels.MotionStartLevel(l.grid, l.block, width, height, allVectorX, allVectorY, levelStart, bx, by, blockState,
                               blockX, blockY, vectorX, vectorY);
}

// Sized as GPUMotionStartLevel, but blockState comes first here and after by there. The handles
// share one type, so a swapped pair would still compile.
void GPUMotionStartRefine(GPUDeviceHandle blockState, std::int32_t width, std::int32_t height,
                          GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY, std::int32_t levelStart,
                          std::int32_t bx, std::int32_t by, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                          GPUDeviceHandle vectorX, GPUDeviceHandle vectorY)
{
    if (bx <= 0 || by <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionStartRefine");
    const GPULaunch l = PerBlock(t, bx * by);
    t.kernels.MotionStartRefine(l.grid, l.block, blockState, width, height, allVectorX, allVectorY, levelStart, bx,
                                by, blockX, blockY, vectorX, vectorY);
}

void GPUMotionBlockCost16(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                          std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                          GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                          GPUDeviceHandle vectorY, GPUDeviceHandle out)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionBlockCost16");
    // 16 items for each block and up to 16 blocks make a full group of 256: n = 40 gives 640 items
    // in 3 groups.
    const GPULaunch l = ItemsPerBlock(n, 16, 16);
    t.kernels.MotionBlockCost16(l.grid, l.block, blockState, current, reference, width, stride, height, n, blockX,
                                blockY, vectorX, vectorY, out);
}

void GPUMotionBlockCost32(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                          std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                          GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                          GPUDeviceHandle vectorY, GPUDeviceHandle out)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionBlockCost32");
    // Twice the items per block of GPUMotionBlockCost16 and half the blocks per group, so a full
    // group is again 256: n = 40 gives 1280 items in 5 groups.
    const GPULaunch l = ItemsPerBlock(n, 32, 8);
    t.kernels.MotionBlockCost32(l.grid, l.block, blockState, current, reference, width, stride, height, n, blockX,
                                blockY, vectorX, vectorY, out);
}

void GPUMotionSearchStep(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                         std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t step,
                         std::int32_t n, GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                         GPUDeviceHandle vectorY, GPUDeviceHandle neighbourCost)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionSearchStep");
    GPULaunch l;
    l.block[0] = std::min(n, 8) * 32;
    // Up to 8 blocks share a group, and the group count goes through the split because large
    // levels can pass 65535. n = 600000 gives 75000 groups, launched as 37500 x 2. The 64-bit
    // product keeps 32 n from overflowing.
    GPUMotionSplitGrid((32 * std::int64_t(n) + l.block[0] - 1) / l.block[0], l.grid);
    // Both variants take the same launch and arguments, so a change to one call belongs in the
    // other too.
    if (t.config.motionCC3Variant)
        t.kernels.MotionSearchStepCC3(l.grid, l.block, blockState, current, reference, width, stride, height, step, n,
                                      blockX, blockY, vectorX, vectorY, neighbourCost);
    else
        t.kernels.MotionSearchStep(l.grid, l.block, blockState, current, reference, width, stride, height, step, n,
                                   blockX, blockY, vectorX, vectorY, neighbourCost);
}

void GPUMotionSearchStep32(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                           std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                           GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                           GPUDeviceHandle vectorY, GPUDeviceHandle neighbourCost)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionSearchStep32");
    GPULaunch l;
    // 64 items per block, so a group covers four blocks. Unlike GPUMotionSearchStep, the group is
    // not shrunk for small levels: n = 1 still launches 256 items, 192 of them beyond the block.
    l.block[0] = 256;
    GPUMotionSplitGrid((64 * std::int64_t(n) + 255) / 256, l.grid);
    if (t.config.motionCC3Variant)
        t.kernels.MotionSearchStep32CC3(l.grid, l.block, blockState, current, reference, width, stride, height, n,
                                        blockX, blockY, vectorX, vectorY, neighbourCost);
    else
        t.kernels.MotionSearchStep32(l.grid, l.block, blockState, current, reference, width, stride, height, n, blockX,
                                     blockY, vectorX, vectorY, neighbourCost);
}

void GPUMotionSelectBest(GPUDeviceHandle blockState, std::int32_t step, std::int32_t n, GPUDeviceHandle costIn,
                         GPUDeviceHandle vectorXIn, GPUDeviceHandle vectorYIn, GPUDeviceHandle neighbourCost,
                         GPUDeviceHandle costOut, GPUDeviceHandle vectorXOut, GPUDeviceHandle vectorYOut)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionSelectBest");
    // One item per block is enough, as each block makes its own choice. Costs and vectors have
    // separate in and out handles, so the caller decides which buffers hold the previous and the
    // new state.
    const GPULaunch l = PerBlock(t, n);
    t.kernels.MotionSelectBest(l.grid, l.block, blockState, step, n, costIn, vectorXIn, vectorYIn, neighbourCost,
                               costOut, vectorXOut, vectorYOut);
}

void GPUMotionCandidateCosts(GPUBufferRef current, GPUBufferRef reference, std::int32_t width, std::int32_t stride,
                             std::int32_t height, GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY,
                             GPUDeviceHandle allCandX, GPUDeviceHandle allCandY, std::int32_t levelStart,
                             std::int32_t n, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                             GPUDeviceHandle neighbourCost)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionCandidateCosts");
    // Sized as GPUMotionBlockCost32: n = 100 gives 3200 items in 13 groups.
    const GPULaunch l = ItemsPerBlock(n, 32, 8);
    t.kernels.MotionCandidateCosts(l.grid, l.block, current, reference, width, stride, height, allVectorX, allVectorY,
                                   allCandX, allCandY, levelStart, n, blockX, blockY, neighbourCost);
}

// Takes the candidate, block position and neighbourCost buffers that GPUMotionCandidateCosts is
// also given. Pass both steps the same levelStart and n, or the costs and the candidates would
// belong to different blocks.
void GPUMotionSelectCandidate(std::int32_t width, std::int32_t height, GPUDeviceHandle allCandX,
                              GPUDeviceHandle allCandY, std::int32_t levelStart, std::int32_t n,
                              GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle neighbourCost,
                              GPUDeviceHandle blockState, GPUDeviceHandle costB, GPUDeviceHandle vectorX,
                              GPUDeviceHandle vectorY)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionSelectCandidate");
    const GPULaunch l = PerBlock(t, n);
    t.kernels.MotionSelectCandidate(l.grid, l.block, width, height, allCandX, allCandY, levelStart, n, blockX, blockY,
                                    neighbourCost, blockState, costB, vectorX, vectorY);
}

// Shares costB, vectorX and vectorY with GPUMotionSelectCandidate before it, and cost, resultX and
// resultY with GPUMotionStoreLevel after it.
void GPUMotionMergeSearches(std::int32_t width, std::int32_t height, std::int32_t n, GPUDeviceHandle costB,
                            GPUDeviceHandle vectorX, GPUDeviceHandle vectorY, GPUDeviceHandle startCostB,
                            GPUDeviceHandle startCostA, GPUDeviceHandle blockState, GPUDeviceHandle cost,
                            GPUDeviceHandle resultX, GPUDeviceHandle resultY)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionMergeSearches");
    const GPULaunch l = PerBlock(t, n);
    t.kernels.MotionMergeSearches(l.grid, l.block, width, height, n, costB, vectorX, vectorY, startCostB, startCostA,
                                  blockState, cost, resultX, resultY);
}

// levelStart places the level in the all-level buffers. GPUMotionMeanCost addresses allCost by the
// same pair of levelStart and n, so it has to be queued after this step.
void GPUMotionStoreLevel(GPUDeviceHandle blockState, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                         GPUDeviceHandle cost, GPUDeviceHandle resultX, GPUDeviceHandle resultY,
                         GPUDeviceHandle allCost, GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY,
                         std::int32_t levelStart, std::int32_t n)
{
    if (n <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionStoreLevel");
    const GPULaunch l = PerBlock(t, n);
    t.kernels.MotionStoreLevel(l.grid, l.block, blockState, blockX, blockY, cost, resultX, resultY, allCost,
                               allVectorX, allVectorY, levelStart, n);
}

std::int64_t GPUMotionMeanCost(GPUDeviceHandle allCost, std::int32_t levelStart, std::int32_t n,
                               GPUDeviceHandle groupCostSum, GPUDeviceHandle groupCount, std::uint32_t* hostSums,
                               std::uint32_t* hostCounts)
{
    // The same -1 comes back for an empty level and for one without a counted cost, so callers
    // must test for it before using the mean.
    if (n <= 0)
        return -1;
    const MotionTarget t = CurrentMotionTarget("GPUMotionMeanCost");
    const GPULaunch l = GPUMotionMeanCostLaunch(n);
    t.kernels.MotionMeanCost(l.grid, l.block, allCost, levelStart, n, groupCostSum, groupCount);
    // Equals the launch's grid x, one 4-byte sum and one count per group: n = 600 reads 3 entries,
    // 12 bytes, from each buffer.
    const std::int64_t groups = (std::int64_t(n) + 255) / 256;
    t.api.memcpyDtoH(groupCostSum, hostSums, std::uint64_t(groups) * 4, 0);
    t.api.memcpyDtoH(groupCount, hostCounts, std::uint64_t(groups) * 4, 0);
    // The copies above are only queued; the host arrays may not be read before this returns.
    t.api.synchronize();
    // 64-bit sums: a large level of high costs overflows 32 bits.
    std::uint64_t sum = 0, count = 0;
    for (std::int64_t g = 0; g < groups; ++g) {
        sum += hostSums[g];
        count += hostCounts[g];
    }
    // Integer division drops the fraction: a sum of 1000 over 3 costs gives 333.
    return count == 0 ? -1 : std::int64_t(sum / count);
}

void GPUMotionPropagate(GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY, GPUDeviceHandle allCandX,
                        GPUDeviceHandle allCandY, std::int32_t coarseLevelStart, std::int32_t coarseBx,
                        std::int32_t coarseBy, std::int32_t fineLevelStart, std::int32_t fineBx,
                        std::int32_t fineBy)
{
    // The coarse extents play no part in the sizing, but an empty coarse level has no vectors to
    // hand down.
    if (fineBx <= 0 || fineBy <= 0 || coarseBx <= 0 || coarseBy <= 0)
        return;
    const MotionTarget t = CurrentMotionTarget("GPUMotionPropagate");
    GPULaunch l;
    // Sized in two dimensions over the fine blocks: a 120 x 68 level with configured groups of 16
    // x 8 gets a grid of 8 x 9.
    l.block[0] = std::min(fineBx, std::max<std::int32_t>(1, std::int32_t(t.config.motionPropagateGroupWidth)));
    l.block[1] = std::min(fineBy, std::max<std::int32_t>(1, std::int32_t(t.config.motionPropagateGroupHeight)));
    l.grid[0] = Ceil(fineBx, l.block[0]);
    l.grid[1] = Ceil(fineBy, l.block[1]);
    t.kernels.MotionPropagate(l.grid, l.block, allVectorX, allVectorY, allCandX, allCandY, coarseLevelStart, coarseBx,
                              coarseBy, fineLevelStart, fineBx, fineBy);
}
