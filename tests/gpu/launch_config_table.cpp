// The launch configuration: its pure computation from a device's back-end,
// version, GCN flag and kernel maxima, and the record a slot gets on PoCL.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/GPUTemporalKernels.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"

namespace {

// Every work-group field and the kernel whose maximum it follows (F: filter
// set, T: temporal set), with its cap (0: none).
struct WorkGroupField {
    const char* name;
    // A pointer to member, so that one loop can check every field against its rule.
    std::uint64_t GPULaunchConfig::*field;
    bool temporal;
    // Index into the maxima of the set that `temporal` selects.
    int kernel;
    // The expected value is the smaller of the kernel's maximum and this cap. For boxVWorkGroup,
    // kernel 50 with cap 128, a maximum of 1024 gives 128 and a maximum of 60 stays 60.
    std::uint64_t cap;
};

// Turns the field's name into both the text for failure messages and the pointer to member, so the
// two cannot differ.
#define FIELD(name, set, kernel, cap) {#name, &GPULaunchConfig::name, set, kernel, cap}
// Covers the fields that copy a kernel's maximum, capped or not. The motion group heights are
// quotients of a maximum and are checked separately in the tests.
const WorkGroupField WorkGroupFields[] = {
    FIELD(clearWorkGroup, false, 0, 0),
    FIELD(convertWorkGroup, false, 2, 256),
    FIELD(colourWorkGroup, false, 8, 256),
    FIELD(noiseMapWorkGroup, false, 15, 256),
    FIELD(absWorkGroup, false, 16, 256),
    FIELD(addWorkGroup, false, 17, 256),
    FIELD(addScaledWorkGroup, false, 19, 256),
    FIELD(divideEpsWorkGroup, false, 21, 256),
    FIELD(fillWorkGroup, false, 23, 256),
    FIELD(rsqrtAbsWorkGroup, false, 25, 256),
    FIELD(reciprocalWorkGroup, false, 36, 256),
    FIELD(scaleOffsetWorkGroup, false, 26, 256),
    FIELD(multiplyAddWorkGroup, false, 28, 256),
    FIELD(scaleWorkGroup, false, 30, 256),
    FIELD(multiplyWorkGroup, false, 32, 256),
    FIELD(scaledSqrtAbsWorkGroup, false, 35, 256),
    FIELD(sqrtAbsWorkGroup, false, 34, 256),
    FIELD(scaleOffsetClampWorkGroup, false, 37, 256),
    FIELD(subtractWorkGroup, false, 39, 256),
    FIELD(softLimitWorkGroup, false, 41, 256),
    FIELD(squareWorkGroup, false, 38, 256),
    FIELD(downsampleWorkGroup, false, 43, 0),
    FIELD(upsampleWorkGroup, false, 44, 0),
    FIELD(upsampleIndexWorkGroup, false, 45, 0),
    FIELD(boxVWorkGroup, false, 50, 128),
    FIELD(boxHWorkGroup, false, 51, 256),
    FIELD(boxHWideWorkGroup, false, 52, 512),
    FIELD(dirSmallWorkGroup, false, 54, 512),
    FIELD(dirLineWorkGroup, false, 55, 128),
    FIELD(gatherWorkGroup, false, 58, 256),
    FIELD(maxDirectionWorkGroup, false, 56, 256),
    FIELD(mergeDirectionWorkGroup, false, 60, 256),
    FIELD(motionBorderWorkGroup, true, 1, 0),
    FIELD(motionWorkGroup, true, 3, 256),
};
#undef FIELD

std::vector<std::uint64_t> Same(int count, std::uint64_t value)
{
    return std::vector<std::uint64_t>(std::size_t(count), value);
}

// Every field of two records, as the steps read them.
void ExpectSameRecord(const GPULaunchConfig& a, const GPULaunchConfig& b)
{
    // Goes field by field so that a difference is reported by name.
    for (const WorkGroupField& f : WorkGroupFields)
        EXPECT_EQ(a.*f.field, b.*f.field) << f.name;
// For the fields outside the table above. A field added to GPULaunchConfig is compared only once
// it is listed in one of the two places.
#define SAME(name) EXPECT_EQ(a.name, b.name) << #name
    SAME(clearUse16ByteLanes);
    SAME(elementwiseVector4);
    SAME(boxVStrategy);
    SAME(boxVRowsPerGroup);
    SAME(boxHStrategy);
    SAME(dirSmallPlanePixels);
    SAME(dirSmallPlanePixelsR2);
    SAME(dirLineRowsPerGroup);
    SAME(use8BitIndexes);
    SAME(streamCount);
    SAME(motionMinLevelBlocks);
    SAME(motionKernel2GroupWidth);
    SAME(motionKernel2GroupHeight);
    SAME(motionPropagateGroupWidth);
    SAME(motionPropagateGroupHeight);
    SAME(motionCC3Variant);
#undef SAME
}

TEST(LaunchConfigTable, EachWorkGroupFieldFollowsItsKernel)
{
    // Distinct maxima below every cap: each field shows which kernel it read.
    std::vector<std::uint64_t> F(62), T(18);
    // Gives 10 to 71 here and 80 to 97 for the temporal set: no value occurs twice, even across
    // the sets, and all are below 128, the smallest cap.
    for (int k = 0; k < 62; ++k)
        F[std::size_t(k)] = 10 + std::uint64_t(k);
    for (int k = 0; k < 18; ++k)
        T[std::size_t(k)] = 80 + std::uint64_t(k);
    const GPULaunchConfig c = ComputeGPULaunchConfig(0, 750, false, F.data(), T.data());
    for (const WorkGroupField& f : WorkGroupFields)
        EXPECT_EQ(c.*f.field, (f.temporal ? T : F)[std::size_t(f.kernel)]) << f.name;
    // Integer division by the fixed group width of 16: T[2] is 82, which gives 5.
    EXPECT_EQ(c.motionKernel2GroupHeight, T[2] / 16);
    // T[17] is 97, and 97 / 32 gives 3.
    EXPECT_EQ(c.motionPropagateGroupHeight, T[17] / 32);
}

TEST(LaunchConfigTable, MaximaOf1024AreCappedAndUncappedFieldsKeepThem)
{
    const std::vector<std::uint64_t> F = Same(62, 1024), T = Same(18, 1024);
    const GPULaunchConfig c = ComputeGPULaunchConfig(0, 210, false, F.data(), T.data());
    // Every maximum is above every cap, so a capped field shows its cap and an uncapped one keeps
    // 1024.
    for (const WorkGroupField& f : WorkGroupFields)
        EXPECT_EQ(c.*f.field, f.cap == 0 ? 1024u : f.cap) << f.name;
    // Written out as numbers so that a wrong cap in the table above cannot confirm itself.
    EXPECT_EQ(c.boxVWorkGroup, 128u);
    EXPECT_EQ(c.dirLineWorkGroup, 128u);
    EXPECT_EQ(c.boxHWideWorkGroup, 512u);
    EXPECT_EQ(c.dirSmallWorkGroup, 512u);
    EXPECT_EQ(c.clearWorkGroup, 1024u);
    EXPECT_EQ(c.motionBorderWorkGroup, 1024u);
    // The heights divide the uncapped maximum: 1024 / 16 = 64, and 1024 / 32 = 32 below.
    EXPECT_EQ(c.motionKernel2GroupHeight, 64u);
    EXPECT_EQ(c.motionPropagateGroupHeight, 32u);
    // The fixed shapes and selectors.
    EXPECT_EQ(c.clearUse16ByteLanes, 1);
    // These selectors and shapes are expected as constants, although all the maxima are 1024 here.
    EXPECT_EQ(c.elementwiseVector4, 0);
    EXPECT_EQ(c.boxVStrategy, 2u);
    EXPECT_EQ(c.boxHStrategy, 2u);
    EXPECT_EQ(c.boxVRowsPerGroup, 16u);
    EXPECT_EQ(c.dirLineRowsPerGroup, 32u);
    EXPECT_EQ(c.motionKernel2GroupWidth, 16u);
    EXPECT_EQ(c.motionPropagateGroupWidth, 32u);
}

TEST(LaunchConfigTable, AMaximumOf192IsKeptByEveryCap)
{
    // 192 lies between the caps of 128 and 256, so only boxVWorkGroup and dirLineWorkGroup, capped
    // at 128, are cut.
    const std::vector<std::uint64_t> F = Same(62, 192), T = Same(18, 192);
    // An OpenCL device this time: the same caps hold for both back-ends.
    const GPULaunchConfig c = ComputeGPULaunchConfig(1, 3, true, F.data(), T.data());
    for (const WorkGroupField& f : WorkGroupFields)
        EXPECT_EQ(c.*f.field, f.cap == 128 ? 128u : 192u) << f.name;
    // 192 / 16 = 12, and 192 / 32 = 6 for the propagation height.
    EXPECT_EQ(c.motionKernel2GroupHeight, 12u);
    EXPECT_EQ(c.motionPropagateGroupHeight, 6u);
}

// The first fields are the inputs of one computation; those from minLevelBlocks on are the results
// expected of it.
struct DeviceCase {
    const char* what;
    int backend;
    int version;
    bool gcn;
    std::uint64_t minLevelBlocks;
    std::uint8_t cc3;
    std::uint8_t use8Bit;
    std::uint64_t streams;
    std::uint64_t small;
    std::uint64_t smallR2;
};

TEST(LaunchConfigTable, DeviceKindsChooseVariantsThresholdsAndStreams)
{
    // Under CUDA the version decides: from 210 to 300 the block threshold drops from 1000 to 700
    // and the CC3 variant goes from 0 to 1. Under OpenCL the GCN flag lowers the threshold and
    // turns on 8-bit indexes, while the variant stays 0.
    const DeviceCase cases[] = {
        {"CUDA 2.1", 0, 210, false, 1000, 0, 1, 2, 200704, 262144},
        {"CUDA 3.0", 0, 300, false, 700, 1, 1, 2, 200704, 262144},
        {"CUDA 7.5", 0, 750, false, 700, 1, 1, 2, 200704, 262144},
        {"OpenCL, not GCN", 1, 2, false, 1000, 0, 0, 0, 65536, 147456},
        {"OpenCL GCN", 1, 3, true, 700, 0, 1, 0, 65536, 147456},
        // The GCN flag alone decides on OpenCL, not the generation number.
        {"OpenCL generation 3 without the flag", 1, 300, false, 1000, 0, 0, 0, 65536, 147456},
    };
    // The same maxima for every case, so any difference in the results comes from the kind of
    // device.
    const std::vector<std::uint64_t> F = Same(62, 256), T = Same(18, 256);
    for (const DeviceCase& d : cases) {
        SCOPED_TRACE(d.what);
        const GPULaunchConfig c = ComputeGPULaunchConfig(d.backend, d.version, d.gcn, F.data(), T.data());
        EXPECT_EQ(c.motionMinLevelBlocks, d.minLevelBlocks);
        EXPECT_EQ(c.motionCC3Variant, d.cc3);
        EXPECT_EQ(c.use8BitIndexes, d.use8Bit);
        EXPECT_EQ(c.streamCount, d.streams);
        EXPECT_EQ(c.dirSmallPlanePixels, d.small);
        EXPECT_EQ(c.dirSmallPlanePixelsR2, d.smallR2);
    }
}

TEST(LaunchConfigTable, WithoutAManagerThereIsNoRecord)
{
    // Precondition: an earlier test that left its manager published would make the next check
    // meaningless.
    ASSERT_EQ(TheGPUManager.load(), nullptr);
    EXPECT_EQ(CurrentGPULaunchConfig(), nullptr);
    ReleaseGPULaunchConfig(nullptr);  // allowed
}

// Adapts MakeGPULaunchConfig to the untyped callback the manager takes; the manager hands the same
// pointer back to Release.
void* Provide(int backend)
{
    return MakeGPULaunchConfig(backend);
}

void Release(void* data)
{
    // The cast is valid because Provide is the only source of the manager's records here.
    ReleaseGPULaunchConfig(static_cast<GPULaunchConfig*>(data));
}

// The slot's record on PoCL is the computation from what the kernel sets
// report for the slot's context.
TEST(LaunchConfigTable, ThePoCLSlotGetsTheComputedRecord)
{
    // PoCL's device is a processor, which has to be allowed before the manager looks for devices.
    SetOpenCLCPUDevicesAllowed(true);
    RegisterOCLFilterKernels();
    RegisterOCLTemporalKernels();
    // Starts from default settings, so that choices made by other tests have no effect.
    ActiveGPUSettings = GPUSettings();
    {
        GPUManager manager(&Provide, &Release);
        // Published because CurrentGPULaunchConfig finds the calling thread's record through this
        // pointer.
        TheGPUManager = &manager;
        ASSERT_GE(manager.SlotCount(), 2u);
        GPUSettings s = ActiveGPUSettings;
        s.useDevice[0] = 1;
        s.devicesInUse = 1;
        // Devices have to be chosen in the settings before one can be acquired.
        ASSERT_TRUE(manager.ApplySettings(s, 1));
        GrowingMemoryStack* stack = nullptr;
        int backend = -1;
        ASSERT_TRUE(manager.AcquireDevice(&stack, &backend, 0, 1));
        ASSERT_EQ(backend, 1);

        const GPULaunchConfig* record = CurrentGPULaunchConfig();
        ASSERT_NE(record, nullptr);
        // The cast relies on entry 1 being the OpenCL back-end, which the check of `backend` above
        // confirms.
        auto* api = static_cast<GPUOCLApi*>(GPUBackends[1].load());
        // Computed while the device is still held, because maxWorkGroupSize throws on a thread
        // without a kernel record.
        const GPULaunchConfig expected =
            ComputeGPULaunchConfig(1, api->getDeviceVersion(), api->isGCNDevice(),
                                   FilterKernelSets[1]->maxWorkGroupSize(), TemporalKernelSets[1]->maxWorkGroupSize());
        ExpectSameRecord(*record, expected);
        // Literal values beside the comparison, since a mistake in the computation itself would
        // appear in both records alike.
        EXPECT_EQ(record->dirSmallPlanePixels, 65536u);
        EXPECT_EQ(record->dirSmallPlanePixelsR2, 147456u);
        EXPECT_EQ(record->streamCount, 0u);
        // PoCL's processor device is of generation 3: GCN for the layer.
        EXPECT_TRUE(api->isGCNDevice());
        EXPECT_EQ(record->use8BitIndexes, 1);
        EXPECT_EQ(record->motionMinLevelBlocks, 700u);
        // The accessor has to give the same threshold as the current record.
        EXPECT_EQ(GPUMotionMinLevelBlocks(), 700u);
        manager.ReleaseDevice(1);

        // The record stays with the slot for the next holder.
        ASSERT_TRUE(manager.AcquireDevice(&stack, &backend, 0, 1));
        // The same pointer, not just equal contents: releasing the device neither frees nor
        // rebuilds the record.
        EXPECT_EQ(CurrentGPULaunchConfig(), record);
        manager.ReleaseDevice(1);
        // The record still exists in the slot, but a thread that holds no device is not given it.
        EXPECT_EQ(CurrentGPULaunchConfig(), nullptr);
        // Cleared before the manager is destroyed at the end of this block.
        TheGPUManager = nullptr;
    }
    UnregisterOCLFilterKernels();
    UnregisterOCLTemporalKernels();
    // Undoes the manager's changes to the global settings; the device counts are then zeroed
    // explicitly, so later tests start with no devices listed.
    ActiveGPUSettings = GPUSettings();
    ActiveGPUSettings.deviceCount = ActiveGPUSettings.openclDeviceCount = 0;
}

}  // namespace
