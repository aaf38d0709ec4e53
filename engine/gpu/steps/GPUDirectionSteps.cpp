/*
 * Launches the kernels that choose a direction per element, fetch values by it and merge in a
 * coarser choice. Each step exists for 8-bit and 32-bit direction numbers; the pair differs only
 * in the kernel called and the name reported, so a change to one belongs in the other. Counts and
 * strides reach the kernels as 32-bit values and have to fit.
 */
#include "gpu/steps/GPUDirectionSteps.h"

#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUStepTarget.h"

// Expands inside a function body: it uses that function's n, its return leaves the function, and t
// and l stay declared for the launch after it. cap is the name of a configuration field, not a
// value.
#define DV_DIRECTION_STEP(name, cap)                  \
    if (n <= 0)                                       \
        return;                                       \
    const GPUStepTarget t = CurrentGPUStepTarget(name); \
    const GPULaunch l = LinearLaunch(n, t.config.cap);

void GPUMaxDirection8(GPUBufferRef planes, GPUBufferRef index, GPUBufferRef maximum, std::int64_t n,
                      std::int64_t planeStride, std::int64_t planeCount)
{
    DV_DIRECTION_STEP("GPUMaxDirection8", maxDirectionWorkGroup)
    t.kernels.MaxDirection8(l.grid, l.block, planes, index, maximum, std::int32_t(n), std::int32_t(planeStride),
                            std::int32_t(planeCount));
}

void GPUMaxDirection32(GPUBufferRef planes, GPUBufferRef index, GPUBufferRef maximum, std::int64_t n,
                       std::int64_t planeStride, std::int64_t planeCount)
{
    DV_DIRECTION_STEP("GPUMaxDirection32", maxDirectionWorkGroup)
    t.kernels.MaxDirection32(l.grid, l.block, planes, index, maximum, std::int32_t(n), std::int32_t(planeStride),
                             std::int32_t(planeCount));
}

// With a stride of 1000, element 5 with index 3 is read from planes[3005].
void GPUGatherByDirection8(GPUBufferRef index, GPUBufferRef planes, GPUBufferRef out, std::int32_t planeStride,
                           std::int64_t n)
{
    DV_DIRECTION_STEP("GPUGatherByDirection8", gatherWorkGroup)
    t.kernels.GatherByDirection8(l.grid, l.block, index, planes, out, planeStride, std::int32_t(n));
}

void GPUGatherByDirection32(GPUBufferRef index, GPUBufferRef planes, GPUBufferRef out, std::int32_t planeStride,
                            std::int64_t n)
{
    DV_DIRECTION_STEP("GPUGatherByDirection32", gatherWorkGroup)
    t.kernels.GatherByDirection32(l.grid, l.block, index, planes, out, planeStride, std::int32_t(n));
}

// With weight 0.5, maximum 4, index 2 and coarseIndex 5, a plane 5 value of 3 gives 4.5, so
// maximum becomes 4.5, index 5 and coarseIndex 2.
void GPUMergeCoarseDirection8(GPUBufferRef coarseIndex, GPUBufferRef weight, GPUBufferRef index,
                              GPUBufferRef maximum, GPUBufferRef planes, std::int64_t planeStride, std::int64_t n)
{
    DV_DIRECTION_STEP("GPUMergeCoarseDirection8", mergeDirectionWorkGroup)
    t.kernels.MergeCoarseDirection8(l.grid, l.block, coarseIndex, weight, index, maximum, planes,
                                    std::int32_t(planeStride), std::int32_t(n));
}

void GPUMergeCoarseDirection32(GPUBufferRef coarseIndex, GPUBufferRef weight, GPUBufferRef index,
                               GPUBufferRef maximum, GPUBufferRef planes, std::int64_t planeStride, std::int64_t n)
{
    DV_DIRECTION_STEP("GPUMergeCoarseDirection32", mergeDirectionWorkGroup)
    t.kernels.MergeCoarseDirection32(l.grid, l.block, coarseIndex, weight, index, maximum, planes,
                                     std::int32_t(planeStride), std::int32_t(n));
}
