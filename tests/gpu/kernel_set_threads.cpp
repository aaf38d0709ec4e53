// Kernel records follow their contexts from thread to thread; launches,
// uploads and maxWorkGroupSize fail cleanly on threads without one; a failed
// OpenCL launch leaves the queue lock; the table refuses a 33rd record.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/Task.h"
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPUTemporalKernels.h"
#include "gpu/KernelThreadTable.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/CUDAKernelSets.h"
#include "gpu/cuda/GPUCUDAApi.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/support/KernelProbe.h"
#include "tests/gpu/fakecuda/FakeCuda.h"

namespace {

// Four blocks of 64 make 256, the count that the OpenCL fixture's Fill passes as its last
// argument.
const std::int32_t Grid[3] = {4, 1, 1};
const std::int32_t Block[3] = {64, 1, 1};

// The GPUError `body` throws (code 0 and a test failure when none).
template <class Body>
GPUError Raised(Body body)
{
    // Only GPUError is caught; any other exception goes on to the test framework. The error is
    // returned by value, so callers can examine it after the throw has been handled.
    try {
        body();
    } catch (const GPUError& error) {
        return error;
    }
    // A non-fatal failure, so the caller still gets an object to examine: one with code 0.
    ADD_FAILURE() << "no GPUError";
    return GPUError(0u);
}

// Runs the body on a fresh thread, which starts without a context or kernel record. An exception
// that leaves a std::thread ends the process, so a GPUError is turned into a test failure inside
// it.
template <class Body>
void OnThread(Body body)
{
    std::thread thread([&] {
        try {
            body();
        } catch (const GPUError& error) {
            ADD_FAILURE() << "GPUError " << std::hex << error.code;
        }
    });
    // Waiting here keeps everything the body captured by reference alive, and lets the test read
    // `reports` afterwards without a race.
    thread.join();
}

// The embedded OpenCL programs on PoCL, one context made on the test's
// thread.
class OpenCLKernelThreads : public ::testing::Test {
protected:
    // No probe programs are installed, so these tests build and launch the real kernels. Both sets
    // are registered before createContext, which binds them for this thread.
    void SetUp() override
    {
        SetOpenCLCPUDevicesAllowed(true);
        previous = SetGPUErrorDestination(&reports);
        RegisterOCLFilterKernels();
        RegisterOCLTemporalKernels();
        api = new GPUOCLApi();
        GPUBackends[1] = api;
        ASSERT_NO_THROW(api->init());
        ASSERT_NO_THROW(api->createContext(0, "", 0));
        buffer = api->mallocGPU(4096);
    }

    // Freeing and destroying work on this thread's context, so a test that gives its context away
    // must take it back before it ends.
    void TearDown() override
    {
        api->freeGPU(buffer);
        api->destroyContext();
        GPUBackends[1] = nullptr;
        delete api;
        UnregisterOCLFilterKernels();
        UnregisterOCLTemporalKernels();
        SetGPUErrorDestination(previous);
    }

    // The small launch these tests use to find out whether the calling thread has a usable record.
    void Fill() { FilterKernelSets[1]->Fill(Grid, Block, GPUBufferRef{buffer, 0}, 1.5f, 256); }

    GPULogText reports;
    GPULogText* previous = nullptr;
    GPUOCLApi* api = nullptr;
    GPUDeviceHandle buffer = 0;
};

TEST_F(OpenCLKernelThreads, EveryKernelOfBothSetsIsBoundAtContextCreation)
{
    // One context makes one record in each of the two sets.
    EXPECT_EQ(OCLKernelRecordCount(true), 1);
    EXPECT_EQ(OCLKernelRecordCount(false), 1);
    const std::uint64_t* filter = FilterKernelSets[1]->maxWorkGroupSize();
    const std::uint64_t* temporal = TemporalKernelSets[1]->maxWorkGroupSize();
    // The arrays are indexed by kernel number, like the tables, so a failure can name its kernel.
    for (int k = 0; k < GPUFilterKernelCount; ++k)
        EXPECT_GE(filter[k], 1u) << GPUFilterKernelTable[k].name;
    for (int k = 0; k < GPUTemporalKernelCount; ++k)
        EXPECT_GE(temporal[k], 1u) << GPUTemporalKernelTable[k].name;
}

TEST_F(OpenCLKernelThreads, TheRecordFollowsTheContextToTheAcquiringThread)
{
    // Shows that the record works here first, so that the later refusal can only come from the
    // release.
    ASSERT_NO_THROW(Fill());
    GPUContextHandle token = nullptr;
    // Writes the context's handle to `token`; the kernel records leave this thread along with the
    // context.
    api->releaseContext(token);

    OnThread([&] {
        api->acquireContext(token);
        Fill();
        api->synchronize();
        EXPECT_NE(FilterKernelSets[1]->maxWorkGroupSize(), nullptr);
        // The worker has to give the context back before it ends, or the first thread could not
        // acquire it again below.
        api->releaseContext(token);
    });

    // This thread gave its context away: its launches find no record.
    const GPUError error = Raised([&] { Fill(); });
    // The code packs three parts: 0x09 in the high byte is the kind, the bit 0x80 marks back-end
    // 1, and the low seven bits, 0x7F or 127, mean no device.
    EXPECT_EQ(error.code, 0x09FFu);
    // The whole text is compared, so the successful launches before this one must have reported
    // nothing.
    EXPECT_EQ(reports.Text(), "Internal GPU error at ? (127): gekThreadIsNotInitialized (9) in dvFill(.)\n");
    // Brings the record back for the launch below and the context back for TearDown.
    api->acquireContext(token);
    EXPECT_NO_THROW(Fill());
}

TEST_F(OpenCLKernelThreads, AFailingArgumentNamesItsIndexAndLeavesTheQueueLock)
{
    // Static so that the captureless lambda below, which has to convert to a plain function
    // pointer, can reach the real function.
    static decltype(OpenCLFunctions::clSetKernelArg) real;
    OpenCLFunctions* cl = LoadOpenCL();
    real = cl->clSetKernelArg;
    // Refuses argument 12 alone. Six planes of two words each take the indexes 0 to 11, so 12 is
    // the final scalar and the launch fails after every earlier argument was set.
    cl->clSetKernelArg = [](cl_kernel kernel, cl_uint index, size_t size, const void* value) {
        return index == 12 ? CL_INVALID_ARG_VALUE : real(kernel, index, size, value);
    };
    const GPUBufferRef plane{buffer, 0};
    const GPUError error =
        Raised([&] { FilterKernelSets[1]->CopyPlanes3(Grid, Block, plane, plane, plane, plane, plane, plane, 16); });
    // Raised has caught the error, so this line is reached, and the hook is gone before the other
    // thread launches.
    cl->clSetKernelArg = real;
    EXPECT_EQ(error.Kind(), gekNativeError);
    EXPECT_EQ(error.Backend(), 1);
    EXPECT_EQ(error.Device(), 0);
    EXPECT_EQ(error.ApiError(), CL_INVALID_ARG_VALUE);
    // The tag is the letter A with the failing argument's index.
    EXPECT_NE(reports.Text().find("in dvCopyPlanes3(.) [A12]"), std::string::npos) << reports.Text();

    // Another thread launches right after: the lock is free.
    OnThread([&] {
        // The worker makes its own context, and with it its own kernel records. It needs its own
        // buffer too, and frees that before destroying the context.
        api->createContext(0, "", 0);
        const GPUDeviceHandle own = api->mallocGPU(4096);
        FilterKernelSets[1]->Fill(Grid, Block, GPUBufferRef{own, 0}, 2.0f, 256);
        api->synchronize();
        api->freeGPU(own);
        api->destroyContext();
    });
}

TEST_F(OpenCLKernelThreads, AFailedEnqueueIsTaggedEAndLeavesTheQueueLock)
{
    static decltype(OpenCLFunctions::clEnqueueNDRangeKernel) real;
    OpenCLFunctions* cl = LoadOpenCL();
    real = cl->clEnqueueNDRangeKernel;
    // Arguments are still set through the real function; the enqueue alone fails, which is why the
    // tag is E and not A with an index.
    cl->clEnqueueNDRangeKernel = [](cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*,
                                    const size_t*, cl_uint, const cl_event*, cl_event*) -> cl_int {
        return CL_OUT_OF_RESOURCES;
    };
    const GPUError error = Raised([&] { Fill(); });
    // Must be undone before the last launch of this test, which expects a working enqueue.
    cl->clEnqueueNDRangeKernel = real;
    EXPECT_EQ(error.ApiError(), CL_OUT_OF_RESOURCES);
    EXPECT_NE(reports.Text().find("in dvFill(.) [E]"), std::string::npos) << reports.Text();
    OnThread([&] {
        api->createContext(0, "", 0);
        api->destroyContext();
    });
    // The record stays bound: the next launch works.
    EXPECT_NO_THROW(Fill());
}

TEST_F(OpenCLKernelThreads, AThreadWithoutARecordIsRefused)
{
    // The first thread still holds a context and records while this runs, so the refusal depends
    // on the calling thread and not on whether a record exists somewhere.
    OnThread([&] {
        const GPUError sizes = Raised([] { FilterKernelSets[1]->maxWorkGroupSize(); });
        EXPECT_EQ(sizes.Kind(), gekThreadIsNotInitialized);
        EXPECT_EQ(sizes.Device(), GPUNoDevice);
        EXPECT_EQ(sizes.Backend(), 1);
        const GPUError temporal = Raised([] { TemporalKernelSets[1]->maxWorkGroupSize(); });
        // The same code as a refused launch gives: kind 9, back-end bit set, device 127.
        EXPECT_EQ(temporal.code, 0x09FFu);
        const float data[4] = {};
        const GPUError upload = Raised([&] { FilterKernelSets[1]->uploadConstants(data, 0, sizeof data); });
        EXPECT_EQ(upload.code, 0x09FFu);
    });
    // The reports name the method that was called, where a launch names its kernel.
    EXPECT_NE(reports.Text().find("in maxWorkGroupSize(.)"), std::string::npos);
    EXPECT_NE(reports.Text().find("in uploadConstants(.)"), std::string::npos);
}

// A build without a set's program offers no device to the layer.
TEST(OpenCLKernelSets, AnEmptyProgramSupportsNoDevice)
{
    SetOpenCLCPUDevicesAllowed(true);
    // A null pointer with length 0 is what a set looks like when its program was not built.
    const PackedGPUProgram empty{nullptr, 0};
    // Only the temporal program is made empty: one set without a program is enough for the device
    // to be refused.
    SetOCLKernelProgramsForTesting(nullptr, &empty);
    RegisterOCLFilterKernels();
    RegisterOCLTemporalKernels();
    {
        // A local object, so GPUBackends[1] has to be cleared before the block ends.
        GPUOCLApi api;
        GPUBackends[1] = &api;
        ASSERT_NO_THROW(api.init());
        GPULogText log;
        // init accepts the device; testDevice is what turns it down, and it writes the reason to
        // the log it is given.
        EXPECT_FALSE(api.testDevice(0, log));
        EXPECT_NE(log.Text().find("No binary found for this device\n"), std::string::npos) << log.Text();
        GPUBackends[1] = nullptr;
    }
    UnregisterOCLFilterKernels();
    UnregisterOCLTemporalKernels();
    SetOCLKernelProgramsForTesting(nullptr, nullptr);
}

TEST(KernelThreadTable, RecordsAreOwnedParkedAndAttachedByKey)
{
    // Holds pointers to records, so plain ints will do: the test compares their addresses and
    // never their values.
    KernelThreadTable<int> table;
    // One more than the table can hold, so that the refused 33rd append has a real record to
    // offer.
    int records[KernelThreadTable<int>::MaxEntries + 1] = {};
    // Passed by address as the key under which a record is parked.
    const int key = 0;
    // Tasks 1 to 32 each own one record; a 33rd is refused and the table
    // stays whole.
    for (int i = 0; i < KernelThreadTable<int>::MaxEntries; ++i)
        EXPECT_TRUE(table.Append(TaskID(i + 1), &records[i]));
    EXPECT_FALSE(table.Append(TaskID(100), &records[32]));
    EXPECT_EQ(table.Count(), 32);
    EXPECT_EQ(table.Lookup(TaskID(32)), &records[31]);
    EXPECT_EQ(table.Lookup(TaskID(100)), nullptr);

    // Parks task 5's record, records[4], under the key; the task itself no longer finds it.
    table.Detach(TaskID(5), &key);
    EXPECT_EQ(table.Lookup(TaskID(5)), nullptr);
    // Task 200 never appended anything and receives the parked record, as a thread does when it
    // acquires a context.
    table.Attach(TaskID(200), &key);
    EXPECT_EQ(table.Lookup(TaskID(200)), &records[4]);
    table.Attach(TaskID(201), &key);  // nothing parked under the key any more
    EXPECT_EQ(table.Lookup(TaskID(201)), nullptr);

    EXPECT_EQ(table.Take(TaskID(1)), &records[0]);
    EXPECT_EQ(table.Take(TaskID(1)), nullptr);  // a thread without a record changes nothing
    // 32 less the one taken: parking and attaching moved a record without changing the count.
    EXPECT_EQ(table.Count(), 31);
    EXPECT_EQ(table.Lookup(TaskID(2)), &records[1]);
    // The record refused earlier now fits, since Take freed a place.
    EXPECT_TRUE(table.Append(TaskID(100), &records[32]));
}

// The CUDA sets over the fake driver.
class CudaKernelThreads : public ::testing::Test {
protected:
    // Prepares the driver alone. The device and the sets wait for Start, because each test chooses
    // its own capability and images.
    void SetUp() override
    {
        FakeCudaReset();
        TheGPUAllocationTable.Reset();
        SetCUDADriverPathForTesting(DOVRIN_FAKECUDA_PATH);
        previous = SetGPUErrorDestination(&reports);
    }

    // The device must exist before init and the images before registration. No context is made
    // here, since one test expects createContext to fail. Without fakeImages the embedded programs
    // are used.
    void Start(int major, int minor, bool fakeImages)
    {
        FakeCudaAddDevice("Fake GPU 0", major, minor, std::uint64_t(4) << 30, std::uint64_t(3) << 30);
        if (fakeImages)
            SetCUDAKernelProgramsForTesting(&filterImage.program, &temporalImage.program);
        RegisterCUDAFilterKernels();
        RegisterCUDATemporalKernels();
        api = new GPUCUDAApi();
        api->init();
        GPUBackends[0] = api;
    }

    // Destroys no context: tests that made one do so themselves. After a skipped test Start never
    // ran, so `api` is null and deleting it does nothing.
    void TearDown() override
    {
        GPUBackends[0] = nullptr;
        delete api;
        UnregisterCUDAFilterKernels();
        UnregisterCUDATemporalKernels();
        SetCUDAKernelProgramsForTesting(nullptr, nullptr);
        SetGPUErrorDestination(previous);
        SetCUDADriverPathForTesting(nullptr);
        FakeCudaReset();
    }

    PackedProbe filterImage{FakeCudaImage(GPUFilterKernelTable, GPUFilterKernelCount, true), true};
    PackedProbe temporalImage{FakeCudaImage(GPUTemporalKernelTable, GPUTemporalKernelCount, false), true};
    GPUCUDAApi* api = nullptr;
    GPULogText reports;
    GPULogText* previous = nullptr;
};

TEST_F(CudaKernelThreads, TheEmbeddedFatBinaryBindsEveryKernelAndArea)
{
    if (CUDAFilterKernelProgram.length == 0)
        GTEST_SKIP() << "built without nvcc: the CUDA programs are empty";
    Start(7, 5, false);
    ASSERT_NO_THROW(api->createContext(0, "", 0));
    EXPECT_EQ(CUDAKernelRecordCount(true), 1);
    EXPECT_EQ(CUDAKernelRecordCount(false), 1);
    // One lookup for each of the 62 filter and 18 temporal kernels; the three global lookups are
    // the areas.
    EXPECT_EQ(FakeCudaCallCount("cuModuleGetFunction"), 80);
    EXPECT_EQ(FakeCudaCallCount("cuModuleGetGlobal"), 3);
    // 1028 floats of 4 bytes are 4112 bytes, the size passed to uploadConstants.
    const std::vector<float> curves(1028, 0.5f);
    // Area 2 is the last of the three, counted from 0.
    EXPECT_NO_THROW(FilterKernelSets[0]->uploadConstants(curves.data(), 2, 4112));
    api->destroyContext();
    EXPECT_EQ(CUDAKernelRecordCount(true), 0);
}

TEST_F(CudaKernelThreads, RecordsFollowContextsAndFailuresAreTagged)
{
    Start(7, 5, true);
    ASSERT_NO_THROW(api->createContext(0, "", 0));
    const std::uint64_t* sizes = TemporalKernelSets[0]->maxWorkGroupSize();
    // Kernel 17 is the last temporal one, so the sizes are filled to the end of the array.
    EXPECT_EQ(sizes[17], 1024u);  // the driver's attribute, widened
    GPUContextHandle handle = nullptr;
    api->releaseContext(handle);
    OnThread([&] {
        api->acquireContext(handle);
        // The addresses are invented; the fake driver does not follow them.
        TemporalKernelSets[0]->MotionMeanCost(Grid, Block, 0x1000, 0, 16, 0x2000, 0x3000);
        api->releaseContext(handle);
    });
    // No record here now: device 127, no back-end bit.
    const GPUError lost = Raised([&] { TemporalKernelSets[0]->MotionMeanCost(Grid, Block, 0x1000, 0, 16, 0x2000, 0x3000); });
    // Kind 9 and device 127 as under OpenCL, but with the bit 0x80 clear: 0x097F against 0x09FF
    // there.
    EXPECT_EQ(lost.code, 0x097Fu);
    EXPECT_NE(reports.Text().find("in dvMotionMeanCost(.)"), std::string::npos);

    // The checks below need a record on this thread again, or they would fail with kind 9 before
    // reaching the driver.
    api->acquireContext(handle);
    // A launch that returns 700 failed; an upload that returns 700 did not.
    FakeCudaInjectResult("cuLaunchKernel", 700, 0, 1);
    const GPUError launch = Raised([&] { FilterKernelSets[0]->Fill(Grid, Block, GPUBufferRef{0x1000, 0}, 1.0f, 16); });
    EXPECT_EQ(launch.Kind(), gekNativeError);
    EXPECT_EQ(launch.ApiError(), 700);
    EXPECT_EQ(launch.Device(), 0);
    // The tag L marks a failed launch call, the counterpart of E under OpenCL.
    EXPECT_NE(reports.Text().find("in dvFill(.) [L]"), std::string::npos) << reports.Text();
    const std::vector<float> curves(1028, 0.25f);
    FakeCudaInjectResult("cuMemcpyHtoDAsync", 700, 0, 1);
    EXPECT_NO_THROW(FilterKernelSets[0]->uploadConstants(curves.data(), 0, 4112));
    // 4113 is one byte more than the 4112 accepted above.
    const GPUError big = Raised([&] { FilterKernelSets[0]->uploadConstants(curves.data(), 1, 4113); });
    EXPECT_EQ(big.Kind(), gekIncorrectSymbolSize);
    // A real device number, because this thread has a record, unlike in the refusal above.
    EXPECT_EQ(big.Device(), 0);
    api->destroyContext();
    EXPECT_EQ(CUDAKernelRecordCount(true), 0);
    EXPECT_EQ(CUDAKernelRecordCount(false), 0);
}

TEST_F(CudaKernelThreads, ADeviceBelowTheProgramsCapabilityGetsNoModule)
{
    Start(6, 1, true);
    // Taken as a baseline, since the counter may already have been raised by earlier tests.
    const std::uint64_t before = CUDAKernelProgramUnpackings();
    const GPUError error = Raised([&] { api->createContext(0, "", 0); });
    EXPECT_EQ(error.Kind(), gekGetModuleFailed);
    // The capability is checked before the program is unpacked, so a refused device costs no
    // unpacking.
    EXPECT_EQ(CUDAKernelProgramUnpackings(), before);
    // The failed createContext cleaned up after itself, so the test has no context to destroy.
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
}

}  // namespace
