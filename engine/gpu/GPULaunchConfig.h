#pragma once

#include <cstdint>

// How the GPU steps size their launches on one device slot: work-group caps
// per kernel, fixed block shapes and variant selectors. Made once per slot,
// on the first thread that acquires it, from the maxima the kernel sets
// report for that thread's context; read-only afterwards (steps read it
// without a lock).
struct GPULaunchConfig {
    std::uint8_t clearUse16ByteLanes = 1;
    std::uint64_t clearWorkGroup = 0;
    std::uint64_t convertWorkGroup = 0;
    std::uint64_t colourWorkGroup = 0;
    std::uint64_t noiseMapWorkGroup = 0;
    std::uint8_t elementwiseVector4 = 0;
    std::uint64_t absWorkGroup = 0;
    std::uint64_t addWorkGroup = 0;
    std::uint64_t addScaledWorkGroup = 0;
    std::uint64_t divideEpsWorkGroup = 0;
    std::uint64_t fillWorkGroup = 0;
    std::uint64_t rsqrtAbsWorkGroup = 0;
    std::uint64_t reciprocalWorkGroup = 0;
    std::uint64_t scaleOffsetWorkGroup = 0;
    std::uint64_t multiplyAddWorkGroup = 0;
    std::uint64_t scaleWorkGroup = 0;
    std::uint64_t multiplyWorkGroup = 0;
    std::uint64_t scaledSqrtAbsWorkGroup = 0;
    std::uint64_t sqrtAbsWorkGroup = 0;
    std::uint64_t scaleOffsetClampWorkGroup = 0;
    std::uint64_t subtractWorkGroup = 0;
    std::uint64_t softLimitWorkGroup = 0;
    std::uint64_t squareWorkGroup = 0;
    std::uint64_t downsampleWorkGroup = 0;
    std::uint64_t upsampleWorkGroup = 0;
    std::uint64_t upsampleIndexWorkGroup = 0;
    std::uint32_t boxVStrategy = 2;
    std::uint64_t boxVWorkGroup = 0;
    std::uint64_t boxVRowsPerGroup = 16;
    std::uint32_t boxHStrategy = 2;
    std::uint64_t boxHWorkGroup = 0;
    std::uint64_t boxHWideWorkGroup = 0;
    std::uint64_t dirSmallPlanePixels = 0;
    std::uint64_t dirSmallPlanePixelsR2 = 0;
    std::uint64_t dirSmallWorkGroup = 0;
    std::uint64_t dirLineWorkGroup = 0;
    std::uint64_t dirLineRowsPerGroup = 32;
    std::uint8_t use8BitIndexes = 0;
    std::uint64_t gatherWorkGroup = 0;
    std::uint64_t maxDirectionWorkGroup = 0;
    std::uint64_t mergeDirectionWorkGroup = 0;
    std::uint64_t streamCount = 0;
    std::uint64_t motionMinLevelBlocks = 1000;
    std::uint64_t motionBorderWorkGroup = 0;
    std::uint64_t motionKernel2GroupWidth = 16;
    std::uint64_t motionKernel2GroupHeight = 0;
    std::uint64_t motionPropagateGroupWidth = 32;
    std::uint64_t motionPropagateGroupHeight = 0;
    std::uint64_t motionWorkGroup = 0;
    std::uint8_t motionCC3Variant = 0;
};

// The record for a device, from its back-end (0 CUDA, 1 OpenCL), its
// version code (CUDA: compute capability x 100; OpenCL: the generation), the
// OpenCL GCN flag and the filter (62) and temporal (18) kernels' maximum
// work-group sizes. Depends on nothing else.
GPULaunchConfig ComputeGPULaunchConfig(int backendKind, int versionCode, bool gcn, const std::uint64_t* filterMaxima,
                                       const std::uint64_t* temporalMaxima);

// The record of the calling thread's context on back-end `backend`: asks the
// back-end for the device's version and GCN flag and the kernel sets for
// their maxima. A GPUError of those calls passes on. The GPU manager's slot
// data provider.
GPULaunchConfig* MakeGPULaunchConfig(int backend);
// Frees a record made by MakeGPULaunchConfig; nothing for null.
void ReleaseGPULaunchConfig(GPULaunchConfig* config);

// The record of the calling thread's slot; null without a GPU manager or a
// slot.
GPULaunchConfig* CurrentGPULaunchConfig();
// motionMinLevelBlocks of the calling thread's record: the smallest pyramid
// level, in 16 x 16 blocks, that the motion search runs on the GPU.
std::uint64_t GPUMotionMinLevelBlocks();
