// Constant-area uploads of the OpenCL filter set on PoCL, read back by a
// probe program whose noise-level kernel copies the three areas out.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/support/KernelCalls.h"
#include "gpu/support/KernelProbe.h"

namespace {

const std::int32_t One[3] = {1, 1, 1};
constexpr int Floats = 1028;

std::atomic<int> createdBuffers{0};
// Taking the type from the function table keeps the hook's signature in step with the entry it
// replaces.
decltype(OpenCLFunctions::clCreateBuffer) realCreateBuffer = nullptr;

cl_mem CountingCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* result)
{
    ++createdBuffers;
    return realCreateBuffer(context, flags, size, host, result);
}

// Runs the registered kernel sets on a bare back-end, without a GPU manager, with the probe
// programs in place of the real ones. Each test gets a new context, so no area buffer carries over
// from an earlier test.
class UploadConstants : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOpenCLCPUDevicesAllowed(true);
        previous = SetGPUErrorDestination(&reports);
        SetOCLKernelProgramsForTesting(&filterProbe.program, &temporalProbe.program);
        RegisterOCLFilterKernels();
        RegisterOCLTemporalKernels();
        api = new GPUOCLApi();
        GPUBackends[1] = api;
        ASSERT_NO_THROW(api->init());
        ASSERT_NO_THROW(api->createContext(0, "", 0));
        // Each buffer has 1092 elements: element 0 for the buffer number, 1028 for an area, and
        // some to spare.
        for (int i = 0; i < 6; ++i)
            pool.push_back(api->mallocGPU((Floats + 64) * 4));
        OpenCLFunctions* cl = LoadOpenCL();
        realCreateBuffer = cl->clCreateBuffer;
        // Hooked in after the pool is allocated, so the count covers only buffers made by the test
        // itself.
        cl->clCreateBuffer = &CountingCreateBuffer;
        createdBuffers = 0;
    }

    void TearDown() override
    {
        // The function table outlives the fixture, so the real entry has to go back before the
        // next test.
        LoadOpenCL()->clCreateBuffer = realCreateBuffer;
        for (GPUDeviceHandle buffer : pool)
            api->freeGPU(buffer);
        api->destroyContext();
        GPUBackends[1] = nullptr;
        delete api;
        UnregisterOCLFilterKernels();
        UnregisterOCLTemporalKernels();
        SetOCLKernelProgramsForTesting(nullptr, nullptr);
        // `reports` dies with the fixture, so errors must no longer be sent to it.
        SetGPUErrorDestination(previous);
    }

    // Area a as the noise-level kernel sees it, as bits.
    std::vector<std::uint32_t> ReadAreas(int area)
    {
        // The 15 only seeds the offsets and scalars, which end up in the first buffer and are not
        // read here.
        KernelArgSource source(pool, 15);
        CallLauncher(FilterKernelSets[1]->NoiseLevelMaps, source, One, One);
        api->synchronize();
        std::vector<std::uint32_t> out(Floats);
        // The byte offset of 4 skips element 0, which holds the buffer number. The launch has to
        // be finished before this read, hence the synchronize.
        api->memcpyDtoH(pool[std::size_t(3 + area)], out.data(), Floats * 4, 4);
        return out;
    }

    // Steps of 0.125 are exact in a float at these sizes, so every value in a curve is distinct.
    // The three curves of the first test run from 1 to 129.375, -300 to -171.625 and 5000.5 to
    // 5128.875; they do not overlap, so swapped areas would show.
    static std::vector<float> Curve(float base)
    {
        std::vector<float> curve(Floats);
        for (int i = 0; i < Floats; ++i)
            curve[std::size_t(i)] = base + float(i) * 0.125f;
        return curve;
    }

    // Comparing bits demands an exact copy, with no float equality rules such as -0 being equal to
    // 0.
    static std::vector<std::uint32_t> Bits(const std::vector<float>& values)
    {
        std::vector<std::uint32_t> bits(values.size());
        std::memcpy(bits.data(), values.data(), values.size() * 4);
        return bits;
    }

    // Member initialisers run before SetUp, so both programs exist when their addresses are handed
    // over, and they live until TearDown is done. Only the filter program gets the area
    // parameters.
    PackedProbe filterProbe{OpenCLProbeSource(GPUFilterKernelTable, GPUFilterKernelCount, true), false};
    PackedProbe temporalProbe{OpenCLProbeSource(GPUTemporalKernelTable, GPUTemporalKernelCount, false), false};
    GPUOCLApi* api = nullptr;
    std::vector<GPUDeviceHandle> pool;
    GPULogText reports;
    GPULogText* previous = nullptr;
};

TEST_F(UploadConstants, ThreeAreasOf4112BytesReachTheNoiseLevelKernel)
{
    const std::vector<float> curves[3] = {Curve(1.0f), Curve(-300.0f), Curve(5000.5f)};
    for (int a = 0; a < 3; ++a)
        ASSERT_NO_THROW(FilterKernelSets[1]->uploadConstants(curves[a].data(), a, 4112));
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(ReadAreas(a), Bits(curves[a])) << "area " << a;
    // One buffer per area: the launches that read the areas back create none.
    EXPECT_EQ(createdBuffers, 3);
    EXPECT_EQ(reports.Text(), "");
}

TEST_F(UploadConstants, MoreThan4112BytesAreRefused)
{
    // 1029 floats are 4116 bytes, so the source really holds the 4113 bytes asked for, one more
    // than the limit.
    const std::vector<float> big(Floats + 1, 1.0f);
    const GPUError error = [&] {
        try {
            FilterKernelSets[1]->uploadConstants(big.data(), 1, 4113);
        } catch (const GPUError& e) {
            return e;
        }
        return GPUError(0u);
    }();
    EXPECT_EQ(error.Kind(), gekIncorrectSymbolSize);
    EXPECT_EQ(error.Device(), 0);
    EXPECT_EQ(error.Backend(), 1);
    // The size is refused before any buffer is created.
    EXPECT_EQ(createdBuffers, 0);
    EXPECT_NE(reports.Text().find("gekIncorrectSymbolSize (11) in uploadConstants(.)"), std::string::npos)
        << reports.Text();
}

TEST_F(UploadConstants, ASmallerUploadKeepsTheLargerBuffer)
{
    const std::vector<float> first = Curve(7.0f);
    const std::vector<float> second = Curve(-1.0f);
    ASSERT_NO_THROW(FilterKernelSets[1]->uploadConstants(first.data(), 0, 4112));
    ASSERT_NO_THROW(FilterKernelSets[1]->uploadConstants(second.data(), 0, 100));
    // The 100-byte upload went into the existing 4112-byte buffer instead of replacing it.
    EXPECT_EQ(createdBuffers, 1);
    // The first 25 floats are new, the rest of the 4112 bytes still there.
    std::vector<float> expected = first;
    std::memcpy(expected.data(), second.data(), 100);
    EXPECT_EQ(ReadAreas(0), Bits(expected));
}

TEST_F(UploadConstants, FailedCallsAreTaggedAndLeaveTheQueueLock)
{
    const std::vector<float> curve = Curve(3.0f);
    OpenCLFunctions* cl = LoadOpenCL();
    // Expects one failing upload and its step tag. The log is cleared first, so a tag left by the
    // previous failure cannot satisfy the check.
    auto raisedStep = [&](const char* tag) {
        reports.Clear();
        EXPECT_THROW(FilterKernelSets[1]->uploadConstants(curve.data(), 2, 4112), GPUError);
        EXPECT_NE(reports.Text().find(std::string("in uploadConstants(.) [") + tag + "]"), std::string::npos)
            << reports.Text();
        // Another thread takes the queue lock at once.
        std::thread other([&] {
            std::uint64_t total = 0;
            std::uint64_t free = 0;
            api->getDeviceMemory(0, total, free);
        });
        // If the failed upload still held the lock, this join would hang instead of reporting a
        // failed check. A second thread is needed because a lock that its owner may take again
        // would not show the problem.
        other.join();
    };

    // Fails the creation itself, so the upload stops at step 2 before any write.
    cl->clCreateBuffer = [](cl_context, cl_mem_flags, size_t, void*, cl_int* result) -> cl_mem {
        *result = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        return nullptr;
    };
    raisedStep("2");
    cl->clCreateBuffer = &CountingCreateBuffer;

    static decltype(OpenCLFunctions::clEnqueueWriteBuffer) realWrite;
    realWrite = cl->clEnqueueWriteBuffer;
    cl->clEnqueueWriteBuffer = [](cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void*, cl_uint,
                                  const cl_event*, cl_event*) -> cl_int { return CL_OUT_OF_RESOURCES; };
    // Creation works again at this point, so the upload gets as far as the write and fails there
    // with the next tag.
    raisedStep("3");
    cl->clEnqueueWriteBuffer = realWrite;

    // A failed creation left no buffer: the next upload makes one.
    EXPECT_NO_THROW(FilterKernelSets[1]->uploadConstants(curve.data(), 2, 4112));
    // After both failures the area must still arrive whole, which shows that neither left state
    // behind that spoils a later upload.
    EXPECT_EQ(ReadAreas(2), Bits(curve));
}

}  // namespace
