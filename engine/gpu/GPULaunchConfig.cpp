/*
 * Turns the kernels' work-group maxima on one device into the record that GPU steps read.
 * MakeGPULaunchConfig collects the facts from the back-end and both kernel sets,
 * ComputeGPULaunchConfig derives the record from them alone, and CurrentGPULaunchConfig finds it
 * again through the GPU manager. The maxima belong to the calling thread, so its context must be
 * attached before a record is made.
 */
#include "gpu/GPULaunchConfig.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUTemporalKernels.h"
#include "gpu/opencl/GPUOCLApi.h"

namespace {

std::uint64_t Cap(std::uint64_t value, std::uint64_t cap)
{
    return value < cap ? value : cap;
}

// Logs before throwing, so the failure is on record even when a caller swallows the exception.
[[noreturn]] void Fail(int backend, int kind)
{
    const std::uint32_t code = GPUError::MakeCode(GPUNoDevice, backend, kind);
    LogGPUError(code, "MakeGPULaunchConfig", nullptr);
    throw GPUError(code);
}

}  // namespace

GPULaunchConfig ComputeGPULaunchConfig(int backendKind, int versionCode, bool gcn, const std::uint64_t* F,
                                       const std::uint64_t* T)
{
    const bool cuda = backendKind == 0;
    GPULaunchConfig c;
    c.clearUse16ByteLanes = 1;
    c.clearWorkGroup = F[0];
    // The maxima are indexed in kernel order. A cap only lowers them: 1024 becomes 256, while 128
    // stays 128.
    c.convertWorkGroup = Cap(F[2], 256);
    c.colourWorkGroup = Cap(F[8], 256);
    c.noiseMapWorkGroup = Cap(F[15], 256);
    c.elementwiseVector4 = 0;
    c.absWorkGroup = Cap(F[16], 256);
    c.addWorkGroup = Cap(F[17], 256);
    c.addScaledWorkGroup = Cap(F[19], 256);
    c.divideEpsWorkGroup = Cap(F[21], 256);
    c.fillWorkGroup = Cap(F[23], 256);
    c.rsqrtAbsWorkGroup = Cap(F[25], 256);
    c.reciprocalWorkGroup = Cap(F[36], 256);
    c.scaleOffsetWorkGroup = Cap(F[26], 256);
    c.multiplyAddWorkGroup = Cap(F[28], 256);
    c.scaleWorkGroup = Cap(F[30], 256);
    c.multiplyWorkGroup = Cap(F[32], 256);
    c.scaledSqrtAbsWorkGroup = Cap(F[35], 256);
    c.sqrtAbsWorkGroup = Cap(F[34], 256);
    c.scaleOffsetClampWorkGroup = Cap(F[37], 256);
    c.subtractWorkGroup = Cap(F[39], 256);
    c.softLimitWorkGroup = Cap(F[41], 256);
    c.squareWorkGroup = Cap(F[38], 256);
    c.downsampleWorkGroup = F[43];
    c.upsampleWorkGroup = F[44];
    c.upsampleIndexWorkGroup = F[45];
    c.boxVStrategy = 2;
    c.boxVWorkGroup = Cap(F[50], 128);
    c.boxVRowsPerGroup = 16;
    c.boxHStrategy = 2;
    c.boxHWorkGroup = Cap(F[51], 256);
    c.boxHWideWorkGroup = Cap(F[52], 512);
    c.dirSmallPlanePixels = cuda ? 0x31000 : 0x10000;
    c.dirSmallPlanePixelsR2 = cuda ? 0x40000 : 0x24000;
    c.dirSmallWorkGroup = Cap(F[54], 512);
    c.dirLineWorkGroup = Cap(F[55], 128);
    c.dirLineRowsPerGroup = 32;
    c.use8BitIndexes = (cuda || gcn) ? 1 : 0;
    c.gatherWorkGroup = Cap(F[58], 256);
    c.maxDirectionWorkGroup = Cap(F[56], 256);
    c.mergeDirectionWorkGroup = Cap(F[60], 256);
    c.streamCount = cuda ? 2 : 0;
    c.motionMinLevelBlocks = ((cuda && versionCode >= 300) || (!cuda && gcn)) ? 700 : 1000;
    c.motionBorderWorkGroup = T[1];
    c.motionKernel2GroupWidth = 16;
    // With the width fixed, the height is the maximum divided by it, rounded down so that the
    // group never exceeds the maximum: 256 gives 16 x 16 here and 32 x 8 for the propagate group.
    c.motionKernel2GroupHeight = T[2] / 16;
    c.motionPropagateGroupWidth = 32;
    c.motionPropagateGroupHeight = T[17] / 32;
    c.motionWorkGroup = Cap(T[3], 256);
    c.motionCC3Variant = (cuda && versionCode >= 300) ? 1 : 0;
    return c;
}

GPULaunchConfig* MakeGPULaunchConfig(int backend)
{
    // The range test comes before the table access, so a bad index ends in the same failure as an
    // empty entry.
    GPUApi* api = backend >= 0 && backend < GPUBackendCount ? GPUBackends[backend].load() : nullptr;
    if (api == nullptr)
        Fail(backend, gekNotInitialized);
    const int kind = api->getApiKind();
    bool gcn = false;
    // The cast is unchecked and holds only because kind 1 is OpenCL.
    if (kind == 1)
        gcn = static_cast<GPUOCLApi*>(api)->isGCNDevice();
    const int version = api->getDeviceVersion();
    GPUFilterKernels* filter = kind == 0 || kind == 1 ? FilterKernelSets[kind] : nullptr;
    GPUTemporalKernels* temporal = kind == 0 || kind == 1 ? TemporalKernelSets[kind] : nullptr;
    // Without registered sets the thread has no kernel records either.
    if (filter == nullptr || temporal == nullptr)
        Fail(kind, gekThreadIsNotInitialized);
    const std::uint64_t* F = filter->maxWorkGroupSize();
    const std::uint64_t* T = temporal->maxWorkGroupSize();
    // The caller owns the record and frees it with ReleaseGPULaunchConfig.
    return new GPULaunchConfig(ComputeGPULaunchConfig(kind, version, gcn, F, T));
}

void ReleaseGPULaunchConfig(GPULaunchConfig* config)
{
    delete config;
}

GPULaunchConfig* CurrentGPULaunchConfig()
{
    GPUManager* manager = TheGPUManager.load();
    return manager == nullptr ? nullptr : static_cast<GPULaunchConfig*>(manager->CurrentDeviceData());
}

std::uint64_t GPUMotionMinLevelBlocks()
{
    GPULaunchConfig* config = CurrentGPULaunchConfig();
    // Without a record this gives the same 1000 that the field has by default.
    return config == nullptr ? 1000 : config->motionMinLevelBlocks;
}
