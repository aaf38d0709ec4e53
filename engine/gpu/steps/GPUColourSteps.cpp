/*
 * Launches the kernels that convert three planes and build the noise-level maps. Each step returns
 * on an empty count, fetches the calling thread's target, sizes a linear launch from n and the
 * configured work-group value, and passes the refs and the count to its kernel. The kernels are
 * given a 32-bit count, so n has to fit in one.
 */
#include "gpu/steps/GPUColourSteps.h"

#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUStepTarget.h"

// #Step passes the function's own name to CurrentGPUStepTarget. The count is tested first, so an
// empty call needs no target.
#define DV_COLOUR_STEP(Step, Launcher)                                                                            \
    void Step(GPUBufferRef s0, GPUBufferRef s1, GPUBufferRef s2, GPUBufferRef d0, GPUBufferRef d1, GPUBufferRef d2, \
              std::int64_t n)                                                                                     \
    {                                                                                                             \
        if (n <= 0)                                                                                               \
            return;                                                                                               \
        const GPUStepTarget t = CurrentGPUStepTarget(#Step);                                                      \
        const GPULaunch l = LinearLaunch(n, t.config.colourWorkGroup);                                            \
        t.kernels.Launcher(l.grid, l.block, s0, s1, s2, d0, d1, d2, std::int32_t(n));                             \
    }

DV_COLOUR_STEP(GPUCopyPlanes3, CopyPlanes3)
DV_COLOUR_STEP(GPURGBToYCrCb, RGBToYCrCb)
DV_COLOUR_STEP(GPUYCrCbToRGB, YCrCbToRGB)
DV_COLOUR_STEP(GPURGBToYCrCbSymmetric, RGBToYCrCbSymmetric)
DV_COLOUR_STEP(GPUYCrCbSymmetricToRGB, YCrCbSymmetricToRGB)

void GPUNoiseLevelMaps(GPUBufferRef i0, GPUBufferRef i1, GPUBufferRef i2, GPUBufferRef o0, GPUBufferRef o1,
                       GPUBufferRef o2, const float c[9], std::int32_t row, std::int64_t n)
{
    if (n <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUNoiseLevelMaps");
    const GPULaunch l = LinearLaunch(n, t.config.noiseMapWorkGroup);
    // The nine coefficients go as separate arguments in index order; c[3 + r] weighs table 1 for
    // output r.
    t.kernels.NoiseLevelMaps(l.grid, l.block, i0, i1, i2, o0, o1, o2, c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                             c[7], c[8], row, std::int32_t(n));
}
