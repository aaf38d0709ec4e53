/*
 * Moves image planes between host and device and converts samples between the host depth and
 * device floats. An upload copies packed samples into the staging buffer and then queues a kernel
 * that widens them; a download runs the opposite kernel first and then copies staging to the host.
 * Float planes need no conversion and bypass staging. Each entry point returns on an empty extent
 * before it asks for the thread's target, so empty work succeeds even on a thread without a GPU
 * slot.
 */
#include "gpu/steps/GPUTransferSteps.h"

#include "core/image/PixelOps.h"
#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUStepTarget.h"

namespace {

const unsigned char* At(const void* base, std::int64_t byteOffset)
{
    return static_cast<const unsigned char*>(base) + byteOffset;
}

// The plane's rows, packed, at the start of `target`: one copy when they are
// contiguous, else a rectangle copy, else repacked through the scratch.
void CopyPlaneToDevice(GPUApi& api, const void* src, ImageBitDepth depth, std::int64_t stride, void* scratch,
                       GPUDeviceHandle target, std::int64_t width, std::int64_t rows)
{
    // The scratch block is touched only when rows have gaps and the back-end has no rectangle
    // copy; it must then hold width * rows samples.
    const bool rect = api.isHtoDRectSupported();
    const std::int64_t bps = SampleBytes[depth];
    const std::int64_t rowBytes = width * bps;
    const std::uint64_t bytes = std::uint64_t(width * rows * bps);
    // Stride is in bytes: 100 samples of 16 bits are contiguous at stride 200, while stride 256
    // leaves 56 bytes per row that must not reach the device.
    if (stride == rowBytes) {
        api.memcpyHtoD(src, target, bytes, 0);
    } else if (rect) {
        api.memcpyHtoDRect(src, 0, 0, std::uint64_t(stride), target, 0, 0, std::uint64_t(rowBytes),
                           std::uint64_t(rowBytes), std::uint64_t(rows));
    } else {
        // Source and target depth are the same, so this only closes the gaps between rows.
        ConvertSampleRows(src, depth, stride, scratch, depth, rowBytes, width, rows);
        api.memcpyHtoD(scratch, target, bytes, 0);
    }
}

// Kernel 2 or 3: the packed samples at the start of `samples` into floats.
void ConvertToFloat(const GPUStepTarget& t, ImageBitDepth depth, GPUDeviceHandle samples, GPUBufferRef dst,
                    std::int64_t n)
{
    const std::int64_t groups = GroupsOfFour(n);
    const GPULaunch l = LinearLaunch(groups, t.config.convertWorkGroup);
    const GPUBufferRef source{samples, 0};
    // The kernel counts its target in groups of four floats, so an element offset of 8 becomes 2.
    // The offset must be a multiple of four, or the division drops the remainder.
    const GPUBufferRef target{dst.handle, dst.offset / 4};
    if (depth == BitDepth8)
        t.kernels.Upload8ToFloat(l.grid, l.block, source, target, std::int32_t(groups));
    else
        t.kernels.Upload16ToFloat(l.grid, l.block, source, target, std::int32_t(groups));
}

// Kernels 4 to 7: the width x rows float plane into staging samples.
void ConvertFromFloat(const GPUStepTarget& t, ImageBitDepth depth, GPUBufferRef src, GPUBufferRef staging,
                      GPUDeviceHandle dither, std::int64_t width, std::int64_t rows, bool useDither)
{
    const std::int64_t groups = GroupsOfFour(width * rows);
    const GPULaunch l = LinearLaunch(groups, t.config.convertWorkGroup);
    const GPUBufferRef target{staging.handle, 0};
    // The dither kernels get width and rows instead of a group count, and src with its element
    // offset undivided.
    if (useDither) {
        if (depth == BitDepth8)
            t.kernels.DownloadFloatTo8Dither(l.grid, l.block, src, target, dither, std::int32_t(width),
                                             std::int32_t(rows));
        else
            t.kernels.DownloadFloatTo16Dither(l.grid, l.block, src, target, dither, std::int32_t(width),
                                              std::int32_t(rows));
        return;
    }
    // Without dither the source is addressed in groups of four, which is why its offset must be a
    // multiple of four here.
    const GPUBufferRef source{src.handle, src.offset / 4};
    if (depth == BitDepth8)
        t.kernels.DownloadFloatTo8(l.grid, l.block, source, target, std::int32_t(groups));
    else
        t.kernels.DownloadFloatTo16(l.grid, l.block, source, target, std::int32_t(groups));
}

}  // namespace

void GPUClearBuffer(GPUDeviceHandle buffer, std::int32_t offset, std::int64_t count)
{
    if (count <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUClearBuffer");
    if (t.config.clearUse16ByteLanes) {
        // Rounds the count up: 20 bytes become 2 units, so 32 bytes are zeroed. The buffer needs
        // room for that tail, and the offset must be a multiple of 16 because the shift below
        // drops the remainder.
        const std::int64_t units = (count + 15) >> 4;
        const GPULaunch l = LinearLaunch(units, t.config.clearWorkGroup);
        t.kernels.Clear16(l.grid, l.block, buffer, offset >> 4, std::int32_t(units));
    } else {
        // The same rounding in 4-byte units: 20 bytes are exactly 5 units, 21 bytes take 6.
        const std::int64_t units = (count + 3) >> 2;
        const GPULaunch l = LinearLaunch(units, t.config.clearWorkGroup);
        t.kernels.Clear4(l.grid, l.block, buffer, offset >> 2, std::int32_t(units));
    }
}

void GPUUploadPlaneAsFloat(const void* src, ImageBitDepth depth, std::int64_t srcStride, void* scratch,
                           GPUBufferRef staging, GPUBufferRef dst, std::int64_t width, std::int64_t rows)
{
    if (width <= 0 || rows <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUUploadPlaneAsFloat");
    // Float samples go straight to their destination; other depths land in staging, from which the
    // kernel reads them.
    const GPUDeviceHandle target = depth == BitDepthFloat ? dst.handle : staging.handle;
    CopyPlaneToDevice(*t.api, src, depth, srcStride, scratch, target, width, rows);
    if (depth != BitDepthFloat)
        ConvertToFloat(t, depth, staging.handle, dst, width * rows);
}

void GPUUploadPlanesAsFloat(const void* src0, const void* src1, const void* src2, std::int64_t byteOffset,
                            ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUBufferRef staging,
                            GPUBufferRef dst0, GPUBufferRef dst1, GPUBufferRef dst2, std::int64_t width,
                            std::int64_t rows)
{
    // The three planes share one staging buffer. Each call queues its conversion before the next
    // call copies over the samples, so the calls must stay in sequence.
    GPUUploadPlaneAsFloat(At(src0, byteOffset), depth, srcStride, scratch, staging, dst0, width, rows);
    GPUUploadPlaneAsFloat(At(src1, byteOffset), depth, srcStride, scratch, staging, dst1, width, rows);
    GPUUploadPlaneAsFloat(At(src2, byteOffset), depth, srcStride, scratch, staging, dst2, width, rows);
}

void GPUUploadPlane(const void* src, ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUDeviceHandle dst,
                    std::int64_t width, std::int64_t rows)
{
    if (width <= 0 || rows <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUUploadPlane");
    CopyPlaneToDevice(*t.api, src, depth, srcStride, scratch, dst, width, rows);
}

void GPUUploadPlanes(const void* src0, const void* src1, const void* src2, std::int64_t byteOffset,
                     ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUDeviceHandle dst0,
                     GPUDeviceHandle dst1, GPUDeviceHandle dst2, std::int64_t width, std::int64_t rows)
{
    // byteOffset moves all three plane pointers alike, in bytes and not samples.
    GPUUploadPlane(At(src0, byteOffset), depth, srcStride, scratch, dst0, width, rows);
    GPUUploadPlane(At(src1, byteOffset), depth, srcStride, scratch, dst1, width, rows);
    GPUUploadPlane(At(src2, byteOffset), depth, srcStride, scratch, dst2, width, rows);
}

void GPUConvertPlanesToFloat(GPUDeviceHandle src0, GPUDeviceHandle src1, GPUDeviceHandle src2, ImageBitDepth depth,
                             GPUBufferRef dst0, GPUBufferRef dst1, GPUBufferRef dst2, std::int64_t n)
{
    if (n <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUConvertPlanesToFloat");
    const GPUDeviceHandle sources[3] = {src0, src1, src2};
    const GPUBufferRef targets[3] = {dst0, dst1, dst2};
    for (int k = 0; k < 3; ++k) {
        // Float sources already have the target format and are copied on the device, 4 bytes a
        // sample.
        if (depth == BitDepthFloat)
            t.api->memcpyDtoD(sources[k], targets[k].handle, std::uint64_t(n) * 4);
        else
            ConvertToFloat(t, depth, sources[k], targets[k], n);
    }
}

void GPUDownloadPlane(GPUBufferRef src, GPUBufferRef staging, GPUDeviceHandle dither, void* dst, ImageBitDepth depth,
                      std::int64_t width, std::int64_t rows, bool useDither)
{
    if (width <= 0 || rows <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUDownloadPlane");
    const std::uint64_t n = std::uint64_t(width * rows);
    if (depth == BitDepthFloat) {
        // The device offset is counted in floats and the copy wants bytes, hence the factor 4.
        t.api->memcpyDtoH(src.handle, dst, 4 * n, 4 * std::uint64_t(src.offset));
        return;
    }
    // The conversion has to be queued before the copy that reads staging from its start.
    ConvertFromFloat(t, depth, src, staging, dither, width, rows, useDither);
    t.api->memcpyDtoH(staging.handle, dst, n * std::uint64_t(SampleBytes[depth]), 0);
}

void GPUDownloadPlaneRect(GPUBufferRef src, std::int64_t x, std::int64_t y, std::int64_t tileWidth,
                          std::int64_t tileRows, void* scratch, GPUBufferRef staging, void* dst, ImageBitDepth depth,
                          std::int64_t dstStride, std::int64_t width, std::int64_t rows, GPUDeviceHandle dither,
                          bool useDither)
{
    if (width <= 0 || rows <= 0 || tileWidth <= 0 || tileRows <= 0)
        return;
    const GPUStepTarget t = CurrentGPUStepTarget("GPUDownloadPlaneRect");
    const bool rect = t.api->isDtoHRectSupported();
    const std::int64_t bps = SampleBytes[depth];
    // Only a rectangle as wide as the tile, written to a packed destination, is one unbroken run
    // on both sides.
    const bool contiguous = tileWidth == width && dstStride == width * bps;
    // Byte position of the rectangle's first sample in the packed tile: x = 2, y = 3, tileWidth =
    // 10 and 16-bit samples give (2 + 30) * 2 = 64.
    const std::int64_t first = (x + tileWidth * y) * bps;
    // The whole tile is converted, not just the rectangle, so staging keeps the tile's layout and
    // must hold tileWidth * tileRows samples.
    if (depth != BitDepthFloat)
        ConvertFromFloat(t, depth, src, staging, dither, tileWidth, tileRows, useDither);
    const GPUDeviceHandle source = depth == BitDepthFloat ? src.handle : staging.handle;
    if (contiguous) {
        t.api->memcpyDtoH(source, dst, std::uint64_t(width * rows * bps), std::uint64_t(first));
    } else if (rect) {
        // The horizontal start and the widths are in bytes, while y and the row count are in rows.
        t.api->memcpyDtoHRect(source, std::uint64_t(x * bps), std::uint64_t(y), std::uint64_t(tileWidth * bps), dst, 0,
                             0, std::uint64_t(dstStride), std::uint64_t(width * bps), std::uint64_t(rows));
    } else {
        // Fetches the whole tile, so scratch must hold tileWidth * tileRows samples and not just
        // the rectangle. The rows are then picked out on the host, starting at the same offset
        // `first`.
        t.api->memcpyDtoH(source, scratch, std::uint64_t(tileWidth * tileRows * bps), 0);
        ConvertSampleRows(At(scratch, first), depth, tileWidth * bps, dst, depth, dstStride, width, rows);
    }
}
