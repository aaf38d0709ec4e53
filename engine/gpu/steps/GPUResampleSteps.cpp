/*
 * Runs the halving, doubling and box-mean steps on the calling thread's device. Each public
 * function returns on an empty plane before looking up its target, then sizes a launch from the
 * configured caps and starts one kernel. BoxV and BoxH serve both the plain filters and the
 * directional one, which sends its two axis angles to them and chooses between a per-pixel and a
 * line kernel for the others.
 */
#include "gpu/steps/GPUResampleSteps.h"

#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUStepTarget.h"

namespace {

bool Empty(std::int64_t width, std::int64_t height)
{
    return width <= 0 || height <= 0;
}

// The launch shape has to fit the kernel chosen: 47 runs one row of groups per image row, the
// others one per band of rows.
void BoxV(const GPUStepTarget& t, GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
          std::int64_t radius)
{
    const GPULaunchConfig& c = t.config;
    const std::int32_t w = std::int32_t(width), h = std::int32_t(height), r = std::int32_t(radius);
    // Band kernels receive the same row count that sizes their grid; if the two differed, bands
    // would overlap or leave gaps.
    const std::int32_t rows = std::int32_t(c.boxVRowsPerGroup);
    switch (BoxVKernel(c.boxVStrategy, width)) {
    case 47: {
        const GPULaunch l = RowsLaunch(width, height, c.boxVWorkGroup);
        t.kernels.BoxV(l.grid, l.block, src, dst, w, h, r);
        break;
    }
    case 48: {
        const GPULaunch l = BandLaunch(width, height, c.boxVWorkGroup, c.boxVRowsPerGroup);
        t.kernels.BoxVBand(l.grid, l.block, src, dst, w, h, rows, r);
        break;
    }
    case 49: {
        // Four columns per work item; the grid still spans the full width.
        const GPULaunch l = BandLaunch(width, height, c.boxVWorkGroup, c.boxVRowsPerGroup);
        // Offsets and width are passed in units of four samples: offset 64 becomes 16, width 1920
        // becomes 480. BoxVKernel checks the width only, so offsets that are multiples of 4 are
        // the caller's duty; the division would drop a remainder.
        t.kernels.BoxVBand4(l.grid, l.block, GPUBufferRef{src.handle, src.offset / 4},
                            GPUBufferRef{dst.handle, dst.offset / 4}, w / 4, h, rows, r);
        break;
    }
    default: {
        const GPULaunch l = BandLaunch(width, height, c.boxVWorkGroup, c.boxVRowsPerGroup);
        t.kernels.BoxVBandShared(l.grid, l.block, src, dst, w, h, rows, r);
        break;
    }
    }
}

void BoxH(const GPUStepTarget& t, GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
          std::int64_t radius)
{
    const GPULaunchConfig& c = t.config;
    const std::int32_t w = std::int32_t(width), h = std::int32_t(height), r = std::int32_t(radius);
    switch (BoxHKernel(c.boxHStrategy, radius)) {
    case 51: {
        const GPULaunch l = RowsLaunch(width, height, c.boxHWorkGroup);
        t.kernels.BoxH(l.grid, l.block, src, dst, w, h, r);
        break;
    }
    case 53: {
        const GPULaunch l = RowsLaunch(width, height, c.boxHWorkGroup);
        // No radius is passed, so this kernel may be chosen for radius 1 alone, as BoxHKernel
        // does.
        t.kernels.BoxHRadius1(l.grid, l.block, src, dst, w, h);
        break;
    }
    default: {
        // Uses its own cap, and the group can come out larger than that cap at big radii.
        const GPULaunch l = WideRowsLaunch(width, height, c.boxHWideWorkGroup, radius);
        t.kernels.BoxHWide(l.grid, l.block, src, dst, w, h, r);
        break;
    }
    }
}

}  // namespace

void GPUDownsample2x(GPUBufferRef src, GPUBufferRef dst, std::int32_t width, std::int32_t height)
{
    // A side of 1 halves to 0, which would make the sizing divide by zero. The kernel is given the
    // source size while the launch covers the halves: 5 x 5 launches over 2 x 2.
    if (width < 2 || height < 2)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUDownsample2x");
    const GPULaunch l = DownsampleLaunch(width, height, t.config.downsampleWorkGroup);
    t.kernels.Downsample2x(l.grid, l.block, src, dst, width, height);
}

void GPUUpsample2x(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, bool oddWidth,
                   bool oddHeight)
{
    if (Empty(width, height))
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUUpsample2x");
    // The launch spans width x height as given; the odd flags go to the kernel and do not change
    // the grid.
    const GPULaunch l = RowsLaunch(width, height, t.config.upsampleWorkGroup);
    t.kernels.Upsample2x(l.grid, l.block, src, dst, std::int32_t(width), std::int32_t(height), oddWidth ? 1 : 0,
                         oddHeight ? 1 : 0);
}

void GPUUpsampleIndex2x8(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, bool oddWidth,
                         bool oddHeight)
{
    if (Empty(width, height))
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUUpsampleIndex2x8");
    const GPULaunch l = RowsLaunch(width, height, t.config.upsampleIndexWorkGroup);
    t.kernels.UpsampleIndex2x8(l.grid, l.block, src, dst, std::int32_t(width), std::int32_t(height),
                               oddWidth ? 1 : 0, oddHeight ? 1 : 0);
}

void GPUUpsampleIndex2x32(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
                          bool oddWidth, bool oddHeight)
{
    if (Empty(width, height))
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUUpsampleIndex2x32");
    // Shares its cap with GPUUpsampleIndex2x8, so tuning that value affects both.
    const GPULaunch l = RowsLaunch(width, height, t.config.upsampleIndexWorkGroup);
    t.kernels.UpsampleIndex2x32(l.grid, l.block, src, dst, std::int32_t(width), std::int32_t(height),
                                oddWidth ? 1 : 0, oddHeight ? 1 : 0);
}

void GPUBoxFilterV(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, std::int64_t radius)
{
    if (Empty(width, height))
        return;
    // The temporary target lives until BoxV returns.
    BoxV(CurrentGPUStepTarget("GPUBoxFilterV"), src, dst, width, height, radius);
}

void GPUBoxFilterH(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height, std::int64_t radius)
{
    if (Empty(width, height))
        return;
    BoxH(CurrentGPUStepTarget("GPUBoxFilterH"), src, dst, width, height, radius);
}

void GPUBoxFilterDirectional(GPUBufferRef src, GPUBufferRef dst, std::int64_t width, std::int64_t height,
                             std::int64_t radius, float angle)
{
    if (Empty(width, height))
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUBoxFilterDirectional");
    // Exact comparisons: only zero and the float nearest pi/2 take the axis filters. Here the
    // slope would be 0 and LinePeriod would divide by it.
    if (angle == 0.0f) {
        BoxH(t, src, dst, width, height, radius);
        return;
    }
    if (angle == 1.5707964f) {
        BoxV(t, src, dst, width, height, radius);
        return;
    }
    const GPULaunchConfig& c = t.config;
    const std::int32_t w = std::int32_t(width), h = std::int32_t(height), r = std::int32_t(radius);
    if (DirectionalKernel(width, height, radius, c.dirSmallPlanePixels, c.dirSmallPlanePixelsR2) == 54) {
        const GPULaunch l = RowsLaunch(width, height, c.dirSmallWorkGroup);
        // This kernel takes the real slope, whereas the line kernel below works with the truncated
        // integer period.
        t.kernels.BoxDirSmall(l.grid, l.block, src, dst, w, h, r, DirectionalSlope(angle));
        return;
    }
    std::int32_t period = 0, rise = 0;
    LinePeriod(angle, &period, &rise);
    GPULaunch l;
    // Nearly flat lines can be refused: angle 0.01 gives a period of 99 columns, too long if
    // dirLineRowsPerGroup is 64.
    if (!LineLaunch(w, h, c.dirLineWorkGroup, c.dirLineRowsPerGroup, period, rise, &l))
        FailGPUStep(t, "GPUBoxFilterDirectional", "period");
    // The kernel gets the configured group size, not l.block[0], which is smaller when there are
    // fewer lines than that.
    t.kernels.BoxDirLine(l.grid, l.block, src, dst, w, h, r, period, rise, std::int32_t(c.dirLineWorkGroup),
                         std::int32_t(c.dirLineRowsPerGroup));
}
