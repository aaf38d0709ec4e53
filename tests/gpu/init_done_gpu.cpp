// Starting and stopping the GPU layer: nothing happens with GPU use off;
// with it on, the four kernel sets are registered before the manager starts
// the fake CUDA device and the PoCL device, every context loads the filter
// program before the temporal one, each slot gets its launch configuration,
// and a stop and a new start unpack the programs again.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/GPUStartup.h"
#include "gpu/GPUTemporalKernels.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/CUDAKernelModules.h"
#include "gpu/cuda/CUDAKernelSets.h"
#include "gpu/cuda/InitCUDA.h"
#include "gpu/opencl/OCLKernelLibrary.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/support/KernelProbe.h"
#include "tests/gpu/fakecuda/FakeCuda.h"

namespace {

std::mutex namesLock;
std::vector<std::string> kernelNames;
decltype(OpenCLFunctions::clCreateKernel) realCreateKernel = nullptr;

cl_kernel RecordingCreateKernel(cl_program program, const char* name, cl_int* result)
{
    {
        std::lock_guard<std::mutex> hold(namesLock);
        kernelNames.push_back(name);
    }
    return realCreateKernel(program, name, result);
}

class InitDoneGPU : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeCudaReset();
        TheGPUAllocationTable.Reset();
        SetCUDADriverPathForTesting(DOVRIN_FAKECUDA_PATH);
        FakeCudaAddDevice("Fake GPU", 7, 5, std::uint64_t(4) << 30, std::uint64_t(3) << 30);
        SetCUDAKernelProgramsForTesting(&filterImage.program, &temporalImage.program);
        SetOpenCLCPUDevicesAllowed(true);
        ActiveGPUSettings = GPUSettings();
        OpenCLFunctions* cl = LoadOpenCL();
        ASSERT_NE(cl, nullptr);
        realCreateKernel = cl->clCreateKernel;
        cl->clCreateKernel = &RecordingCreateKernel;
        kernelNames.clear();
    }

    void TearDown() override
    {
        DoneGPU();
        LoadOpenCL()->clCreateKernel = realCreateKernel;
        SetCUDAKernelProgramsForTesting(nullptr, nullptr);
        SetCUDADriverPathForTesting(nullptr);
        FakeCudaReset();
        ActiveGPUSettings = GPUSettings();
        ActiveGPUSettings.deviceCount = ActiveGPUSettings.cudaDeviceCount = ActiveGPUSettings.openclDeviceCount = 0;
    }

    // Uses every listed device, one slot each.
    void UseAllDevices()
    {
        GPUSettings s = ActiveGPUSettings;
        for (int d = 0; d < s.deviceCount; ++d)
            s.useDevice[d] = 1;
        s.devicesInUse = s.deviceCount;
        ASSERT_TRUE(TheGPUManager.load()->ApplySettings(s, 1));
    }

    // Takes a slot on a thread of its own and reports its back-end and the
    // slot's launch configuration.
    void TakeSlots(int count, std::vector<int>& backends, std::vector<std::uint64_t>& streams)
    {
        std::mutex lock;
        std::vector<std::thread> threads;
        std::atomic<int> holding{0};
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&] {
                GrowingMemoryStack* stack = nullptr;
                int backend = -1;
                GPUManager* manager = TheGPUManager.load();
                ASSERT_TRUE(manager->AcquireDevice(&stack, &backend, 1, 1));
                ++holding;
                // Hold the slot until every thread has one, so that each
                // thread gets a device of its own.
                while (holding.load() < count)
                    std::this_thread::yield();
                const GPULaunchConfig* config = CurrentGPULaunchConfig();
                ASSERT_NE(config, nullptr);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    backends.push_back(backend);
                    streams.push_back(config->streamCount);
                }
                manager->ReleaseDevice(1);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    static std::uint64_t Unpackings() { return CUDAKernelProgramUnpackings() + OCLKernelProgramUnpackings(); }

    PackedProbe filterImage{FakeCudaImage(GPUFilterKernelTable, GPUFilterKernelCount, true), true};
    PackedProbe temporalImage{FakeCudaImage(GPUTemporalKernelTable, GPUTemporalKernelCount, false), true};
};

TEST_F(InitDoneGPU, WithGPUUseOffNothingStarts)
{
    ActiveGPUSettings.enabled = 0;
    InitGPU();
    EXPECT_EQ(TheGPUManager.load(), nullptr);
    EXPECT_EQ(CUDAKernelModuleCount(), 0);
    EXPECT_EQ(OCLKernelLibraryCount(), 0);
    EXPECT_EQ(FakeCudaCallCount("cuInit"), 0);
    EXPECT_EQ(CurrentGPULaunchConfig(), nullptr);
    DoneGPU();
    EXPECT_EQ(TheGPUManager.load(), nullptr);
    EXPECT_EQ(CUDAKernelModuleCount(), 0);
}

TEST_F(InitDoneGPU, TheLayerStartsWithBothBackEndsAndStopsCleanly)
{
    InitGPU();
    ASSERT_NE(TheGPUManager.load(), nullptr);
    EXPECT_EQ(CUDAKernelModuleCount(), 2);
    EXPECT_EQ(OCLKernelLibraryCount(), 2);
    ASSERT_NE(FilterKernelSets[0], nullptr);
    ASSERT_NE(FilterKernelSets[1], nullptr);
    ASSERT_NE(TemporalKernelSets[0], nullptr);
    ASSERT_NE(TemporalKernelSets[1], nullptr);
    // A build without the CUDA programs does not start the CUDA back-end.
    const bool cuda = CUDAProgramsBuilt();
    EXPECT_EQ(GPUBackends[0].load() != nullptr, cuda);
    ASSERT_NE(GPUBackends[1].load(), nullptr);
    ASSERT_EQ(ActiveGPUSettings.cudaDeviceCount, cuda ? 1 : 0);
    ASSERT_GE(ActiveGPUSettings.openclDeviceCount, 1);
    // No slot on this thread: no record.
    EXPECT_EQ(CurrentGPULaunchConfig(), nullptr);

    UseAllDevices();
    const int devices = ActiveGPUSettings.deviceCount;
    const std::uint64_t before = Unpackings();
    std::vector<int> backends;
    std::vector<std::uint64_t> streams;
    TakeSlots(devices, backends, streams);
    ASSERT_EQ(int(backends.size()), devices);
    // Each slot's record was made for its own back-end.
    for (std::size_t i = 0; i < backends.size(); ++i)
        EXPECT_EQ(streams[i], backends[i] == 0 ? 2u : 0u);
    // One unpacking per set and back-end, shared by later contexts.
    const std::uint64_t perStart = cuda ? 4u : 2u;
    EXPECT_EQ(Unpackings() - before, perStart);

    // The OpenCL context bound the filter set's kernels, then the temporal
    // set's.
    {
        std::lock_guard<std::mutex> hold(namesLock);
        ASSERT_EQ(kernelNames.size(), std::size_t(80 * ActiveGPUSettings.openclDeviceCount));
        EXPECT_EQ(kernelNames[0], GPUFilterKernelTable[0].name);
        EXPECT_EQ(kernelNames[61], GPUFilterKernelTable[61].name);
        EXPECT_EQ(kernelNames[62], GPUTemporalKernelTable[0].name);
        EXPECT_EQ(kernelNames[79], GPUTemporalKernelTable[17].name);
    }

    DoneGPU();
    EXPECT_EQ(TheGPUManager.load(), nullptr);
    EXPECT_EQ(GPUBackends[0].load(), nullptr);
    EXPECT_EQ(GPUBackends[1].load(), nullptr);
    EXPECT_EQ(CUDAKernelModuleCount(), 0);
    EXPECT_EQ(OCLKernelLibraryCount(), 0);
    // Every parked context and its records went with the manager.
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    EXPECT_EQ(CUDAKernelRecordCount(true), 0);
    EXPECT_EQ(OCLKernelRecordCount(false), 0);
    DoneGPU();  // a second stop does nothing

    // A new start unpacks the programs again.
    InitGPU();
    ASSERT_NE(TheGPUManager.load(), nullptr);
    UseAllDevices();
    const std::uint64_t again = Unpackings();
    backends.clear();
    streams.clear();
    TakeSlots(devices, backends, streams);
    EXPECT_EQ(Unpackings() - again, perStart);
}

}  // namespace
