// The OpenCL back-end running for real on the processor through PoCL (the
// processor-device switch is on for these tests).

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "core/threads/Task.h"
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUProgramCache.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/InitOpenCL.h"
#include "gpu/opencl/OCLKernelLibrary.h"
#include "gpu/opencl/OpenCLLibrary.h"

// Runs device discovery, copies, kernel launches, synchronization, events, context hand-over and
// the manager against a real OpenCL device. A table of callbacks registers a one-kernel library
// whose process-wide state maps threads and context tokens to kernels. The fixture puts a new
// back-end into slot 1 of GPUBackends before each of its tests and deletes it afterwards. Kernel
// launches go through MultiplyAdd, which needs a context on the calling thread first, since that
// is when the callbacks give the thread its kernel. Error texts are read by redirecting the error
// destination around one action.
extern const PackedGPUProgram MultiplyAddProgram;
extern const PackedGPUProgram BrokenProgram;

namespace {

// Drops the random letters and digits after every "tempfile_".
std::string WithoutTempNames(const std::string& text)
{
    // The marker itself stays in the result and skipping ends at the first character that is
    // neither letter nor digit: "tempfile_aB3x.cl:1" becomes "tempfile_.cl:1".
    static const std::string Marker = "tempfile_";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(Marker, from)) != std::string::npos;) {
        out.append(text, from, at - from + Marker.size());
        from = at + Marker.size();
        // isalnum is undefined for negative values, hence the cast of a possibly signed char.
        while (from < text.size() && std::isalnum(static_cast<unsigned char>(text[from])))
            ++from;
    }
    // Appends the rest after the last marker. If the text ends there, from equals its size, which
    // append accepts and adds nothing.
    return out.append(text, from, std::string::npos);
}

// A one-kernel library registered with the back-end the way the kernel sets
// register theirs: its program is unpacked once, its kernel is bound per
// context and follows the context from thread to thread.
struct TestLibrary {
    // Guards the two kernel maps, which several threads change at once in the tests that run
    // contexts in parallel.
    std::mutex lock;
    GPUProgramCache good;
    GPUProgramCache broken;
    // Read by GetProgram without the lock, so change it only while no other thread is creating a
    // context.
    bool useBroken = false;
    // Kernels of threads that hold a context now. A kernel is in one of the two maps at a time:
    // Detach moves it to parked, Attach moves it back.
    std::map<TaskID, cl_kernel> owned;
    std::map<GPUContextHandle, cl_kernel> parked;
};

TestLibrary& Library()
{
    // Created on the first call and never deleted, so it stays valid for callbacks that run as
    // late as program exit.
    static TestLibrary* library = new TestLibrary();
    return *library;
}

bool Supports(std::uint8_t)
{
    return true;
}

// Each program has its own cache, so flipping useBroken switches programs without touching what
// the other cache has unpacked.
bool GetProgram(const unsigned char** bytes, std::uint64_t* size)
{
    TestLibrary& l = Library();
    return l.useBroken ? l.broken.Get(BrokenProgram, *bytes, *size) : l.good.Get(MultiplyAddProgram, *bytes, *size);
}

// Files the new kernel under the calling thread. The assignment replaces an entry without
// releasing it, so the thread must not own a kernel yet. A failed creation returns false and
// records nothing.
bool CreateKernels(std::int32_t, cl_device_id, cl_program program)
{
    cl_int result = CL_SUCCESS;
    cl_kernel kernel = LoadOpenCL()->clCreateKernel(program, "MultiplyAdd", &result);
    if (result != CL_SUCCESS)
        return false;
    std::lock_guard<std::mutex> hold(Library().lock);
    Library().owned[CurrentTaskID()] = kernel;
    return true;
}

// Looks only at the calling thread's entry and does nothing if there is none. A parked kernel is
// therefore released only after Attach has given it to a thread.
void ReleaseThread()
{
    std::lock_guard<std::mutex> hold(Library().lock);
    auto it = Library().owned.find(CurrentTaskID());
    if (it == Library().owned.end())
        return;
    LoadOpenCL()->clReleaseKernel(it->second);
    Library().owned.erase(it);
}

// Moves the kernel parked under the token to the calling thread. A token with no parked kernel
// changes nothing.
void Attach(GPUContextHandle token)
{
    std::lock_guard<std::mutex> hold(Library().lock);
    auto it = Library().parked.find(token);
    if (it == Library().parked.end())
        return;
    Library().owned[CurrentTaskID()] = it->second;
    Library().parked.erase(it);
}

// The reverse of Attach: the kernel leaves the calling thread and waits under the token, still
// alive, for whichever thread attaches it next.
void Detach(GPUContextHandle token)
{
    std::lock_guard<std::mutex> hold(Library().lock);
    auto it = Library().owned.find(CurrentTaskID());
    if (it == Library().owned.end())
        return;
    Library().parked[token] = it->second;
    Library().owned.erase(it);
}

// Initialized by position, so the order must follow the fields of OCLKernelLibrary.
const OCLKernelLibrary TestKernels = {Supports, GetProgram, CreateKernels, ReleaseThread, Attach, Detach};

// Returns null when the calling thread owns no kernel, which the tests also use to see whether a
// context has left or reached a thread.
cl_kernel ThreadKernel()
{
    std::lock_guard<std::mutex> hold(Library().lock);
    auto it = Library().owned.find(CurrentTaskID());
    return it == Library().owned.end() ? nullptr : it->second;
}

std::atomic<int> finishCalls{0};
decltype(OpenCLFunctions::clFinish) realFinish = nullptr;

// Takes the place of clFinish in the function table. It still forwards the call, so the queue is
// really waited for while the calls are counted.
cl_int CountingFinish(cl_command_queue queue)
{
    ++finishCalls;
    return realFinish(queue);
}

class OpenCLBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetOpenCLCPUDevicesAllowed(true);
        RegisterOCLKernelLibrary(TestKernels);
        OpenCLFunctions* cl = LoadOpenCL();
        ASSERT_NE(cl, nullptr);
        // Set-up can run again in one process, for instance when the tests are repeated. Without
        // this check the second run would store CountingFinish as realFinish, and the call would
        // recurse without end.
        if (realFinish == nullptr) {
            realFinish = cl->clFinish;
            cl->clFinish = &CountingFinish;
        }
    }
    static void TearDownTestSuite()
    {
        // Unregister before freeing the caches, so that the library is no longer offered once its
        // unpacked programs are gone.
        UnregisterOCLKernelLibrary(TestKernels);
        Library().good.Free();
        Library().broken.Free();
    }
    void SetUp() override
    {
        api = new GPUOCLApi();
        // Slot 1 agrees with the back-end number 1 that the tests expect inside the error codes.
        GPUBackends[1] = api;
        ASSERT_NO_THROW(api->init());
        ASSERT_GE(api->getDeviceCount(), 1);
    }
    void TearDown() override
    {
        // The slot is emptied before the delete so that it never points to a destroyed back-end. A
        // test may already have deleted api and set it to null, in which case the delete does
        // nothing.
        GPUBackends[1] = nullptr;
        delete api;
        api = nullptr;
        Library().useBroken = false;
    }

    // Launches the test kernel over n values on the calling thread's context.
    void MultiplyAdd(GPUDeviceHandle a, GPUDeviceHandle b, GPUDeviceHandle c, GPUDeviceHandle d, cl_uint n)
    {
        const OpenCLFunctions* cl = api->Functions();
        cl_kernel kernel = ThreadKernel();
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its
        // results.
        ASSERT_NE(kernel, nullptr);
        // A device handle is the cl_mem itself in integer form, so a cast is enough to pass it to
        // OpenCL.
        cl_mem buffers[4] = {reinterpret_cast<cl_mem>(a), reinterpret_cast<cl_mem>(b), reinterpret_cast<cl_mem>(c),
                             reinterpret_cast<cl_mem>(d)};
        // Arguments and launch are kept together: a launch uses the arguments set last, and
        // clSetKernelArg must not run on one kernel from two threads at once.
        api->EnterQueueLock();
        for (cl_uint i = 0; i < 4; ++i)
            EXPECT_EQ(cl->clSetKernelArg(kernel, i, sizeof(cl_mem), &buffers[i]), CL_SUCCESS);
        EXPECT_EQ(cl->clSetKernelArg(kernel, 4, sizeof n, &n), CL_SUCCESS);
        const size_t local = 256;
        // The global size must be a multiple of the local size, so it is rounded up: n = 100000
        // gives 391 groups of 256, or 100096 work items. The kernel receives the true n as its
        // fifth argument.
        const size_t global = (n + local - 1) / local * local;
        EXPECT_EQ(cl->clEnqueueNDRangeKernel(api->queue(), kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr),
                  CL_SUCCESS);
        api->LeaveQueueLock();
        // The launch bypassed the back-end's own methods, so the back-end has to be told that work
        // is pending; otherwise ensureSynchronized would see nothing to wait for.
        api->markAsNotSynchronized();
    }

    GPUOCLApi* api = nullptr;
};

// Returns what the action reported. The destination found on entry is put back afterwards, so
// later reports go where they went before.
std::string CaptureLines(const std::function<void()>& action)
{
    GPULogText lines;
    GPULogText* previous = SetGPUErrorDestination(&lines);
    action();
    SetGPUErrorDestination(previous);
    return lines.Text();
}

}  // namespace

TEST(OpenCLStartUp, InitOpenCLFindsThePoCLDevice)
{
    SetOpenCLCPUDevicesAllowed(true);
    GPULogText log;
    EXPECT_TRUE(InitOpenCL(&log));
    EXPECT_EQ(log.Text(), "Looking for OpenCL-capable devices...\nOpenCL initialized successfully.\n");
    // Initializing again succeeds, and the log may be null.
    EXPECT_TRUE(InitOpenCL(nullptr));
}

TEST_F(OpenCLBackend, DevicesAreRecordedAndChecked)
{
    char name[GPUDeviceNameSize] = {};
    api->getDeviceName(0, name, 0);
    EXPECT_GT(std::strlen(name), 0u);
    // The processor device can store single bytes: generation 3.
    EXPECT_EQ(api->getDeviceVersion(0), 3);
    std::uint64_t total = 0, free = 0;
    api->getDeviceMemory(0, total, free);
    EXPECT_GT(total, 0u);
    // Core OpenCL has no query for free device memory, so the largest 64-bit value is returned in
    // place of an amount.
    EXPECT_EQ(free, ~std::uint64_t(0));

    GPULogText log;
    EXPECT_TRUE(api->testDevice(0, log));
    EXPECT_EQ(log.Text(), std::string("Checking OpenCL GPU #1:\nGPU device name is: ") + name + "\n");

    const std::string lines = CaptureLines([&] {
        try {
            api->init();
            ADD_FAILURE() << "a second init must fail";
        } catch (const GPUError& e) {
            // The device part of the code is 127 because init() is tied to no single device;
            // errors from createContext(0, ...) carry 0 instead.
            EXPECT_EQ(e.code, GPUError::MakeCode(127, 1, gekAlreadyInitialized));
        }
        // Devices are numbered from 0, so the count itself is the first invalid number.
        EXPECT_THROW(api->getDeviceName(api->getDeviceCount(), name, 0), GPUError);
    });
    EXPECT_NE(lines.find("gekAlreadyInitialized (4) in init(.)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("gekInvalidDeviceRequested (6) in getDeviceName(.)"), std::string::npos) << lines;
}

TEST_F(OpenCLBackend, MultiplyAddsEqualTheHostBitForBit)
{
    api->createContext(0, "/tmp", 0);
    const cl_uint n = 1 << 20;
    // A fixed seed gives the same data on every run, so a difference can be reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<float> a(n), b(n), c(n), d(n, 0.0f);
    for (cl_uint i = 0; i < n; ++i) {
        a[i] = value(random);
        // Keeps b within about -1.003 to 1.003, so the products are of the same order as c and the
        // rounding of a product can show in the sum.
        b[i] = value(random) / 997.0f;
        c[i] = value(random);
    }
    const std::uint64_t bytes = std::uint64_t(n) * sizeof(float);
    GPUDeviceHandle da = api->mallocGPU(bytes), db = api->mallocGPU(bytes), dc = api->mallocGPU(bytes),
                    dd = api->mallocGPU(bytes);
    api->memcpyHtoD(a.data(), da, bytes, 0);
    api->memcpyHtoD(b.data(), db, bytes, 0);
    api->memcpyHtoD(c.data(), dc, bytes, 0);
    MultiplyAdd(da, db, dc, dd, n);
    api->memcpyDtoH(dd, d.data(), bytes, 0);

    std::size_t differences = 0;
    std::size_t fusedWouldDiffer = 0;
    for (cl_uint i = 0; i < n; ++i) {
        // The product is rounded to float before the addition, as the kernel must do. The
        // comparison needs a host build that does not fuse these two lines.
        const float product = a[i] * b[i];
        const float host = product + c[i];
        // Compares bits, not values, so 0.0 against -0.0 would count as a difference.
        if (std::memcmp(&host, &d[i], sizeof host) != 0)
            ++differences;
        if (std::fma(a[i], b[i], c[i]) != host)
            ++fusedWouldDiffer;
    }
    EXPECT_EQ(differences, 0u);
    // The data would show a fused multiply-add.
    EXPECT_GT(fusedWouldDiffer, 1000u);

    // Copies with byte offsets into the buffer.
    float part[4] = {};
    api->memcpyDtoH(dd, part, sizeof part, 100 * sizeof(float));
    EXPECT_EQ(std::memcmp(part, &d[100], sizeof part), 0);
    const float ones[2] = {1.0f, 1.0f};
    // Byte 8 is the start of the third float: elements 2 and 3 become 1.0 while element 1, just
    // before them, must keep its result.
    api->memcpyHtoD(ones, dd, sizeof ones, 8);
    api->memcpyDtoH(dd, part, sizeof part, 0);
    EXPECT_EQ(part[1], d[1]);
    EXPECT_EQ(part[2], 1.0f);
    EXPECT_EQ(part[3], 1.0f);

    for (GPUDeviceHandle h : {da, db, dc, dd})
        api->freeGPU(h);
    api->destroyContext();
}

TEST_F(OpenCLBackend, ThreadsWorkInTheirOwnContextsAtOnce)
{
    const cl_uint n = 100000;
    std::vector<std::thread> threads;
    std::atomic<int> correct{0};
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            // Contexts belong to threads, so each thread creates its own on the shared back-end
            // and destroys it before it ends.
            api->createContext(0, "/tmp", 0);
            std::vector<float> a(n, float(t + 1)), b(n, 0.5f), c(n, float(t)), d(n, 0.0f);
            const std::uint64_t bytes = std::uint64_t(n) * sizeof(float);
            GPUDeviceHandle h[4];
            for (GPUDeviceHandle& handle : h)
                handle = api->mallocGPU(bytes);
            for (int round = 0; round < 5; ++round) {
                api->memcpyHtoD(a.data(), h[0], bytes, 0);
                api->memcpyHtoD(b.data(), h[1], bytes, 0);
                api->memcpyHtoD(c.data(), h[2], bytes, 0);
                MultiplyAdd(h[0], h[1], h[2], h[3], n);
                api->ensureSynchronized();
                api->memcpyDtoH(h[3], d.data(), bytes, 0);
            }
            // Expected values are 0.5, 2 and 3.5 for t = 0, 1 and 2. They are exact in binary, so
            // comparing with == is sound. Only the last round's output is checked.
            if (d == std::vector<float>(n, float(t + 1) * 0.5f + float(t)))
                ++correct;
            for (GPUDeviceHandle handle : h)
                api->freeGPU(handle);
            api->destroyContext();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(correct, 3);
}

TEST_F(OpenCLBackend, BuffersAreWholeSixteenBytesAndRecordedAsAsked)
{
    // The table is shared by the whole process, so records left by earlier tests are dropped
    // first.
    TheGPUAllocationTable.Reset();
    api->createContext(0, "/tmp", 0);
    const GPUDeviceHandle one = api->mallocGPU(1);
    ASSERT_NE(one, 0u);
    size_t size = 0;
    ASSERT_EQ(api->Functions()->clGetMemObjectInfo(reinterpret_cast<cl_mem>(one), CL_MEM_SIZE, sizeof size, &size,
                                                   nullptr),
              CL_SUCCESS);
    // The request for 1 byte is rounded up to 16 for OpenCL, while the table below keeps the 1
    // that was asked for.
    EXPECT_EQ(size, 16u);
    // Allocations are recorded under the queue handle of the context that made them.
    const std::uint64_t key = reinterpret_cast<std::uint64_t>(api->queue());
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(0, key, one), 1);
    api->freeGPU(one);
    // -1 means that no record exists, so freeing has removed it.
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(0, key, one), -1);

    // A size of 0 is refused by OpenCL: reported with the memory message and thrown.
    ::testing::internal::CaptureStderr();
    try {
        api->mallocGPU(0);
        ADD_FAILURE() << "a buffer of 0 bytes must be refused";
    } catch (const GPUError& e) {
        EXPECT_EQ(e.Kind(), gekNativeError);
        EXPECT_EQ(e.Backend(), 1);
    }
    // The memory message is printed to stderr and not sent to the error destination, so
    // CaptureLines would not see it.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("GPU failed to allocate the requested amount of memory.\nTry to reduce the amount of used "
                       "GPU memory in Preferences > Performance.\n"),
              std::string::npos)
        << err;
    api->destroyContext();

    // Without a context: reported only, no buffer.
    GPUDeviceHandle none = 1;
    // The handle starts at 1, so the 0 checked next must come from the call. Unlike the refused
    // size above, this error does not throw.
    const std::string lines = CaptureLines([&] { none = api->mallocGPU(64); });
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(lines, "Internal GPU error at ? (127): gekThreadIsNotInitialized (9) in mallocGPU(.)\n");
    TheGPUAllocationTable.Reset();
}

TEST_F(OpenCLBackend, EnsureSynchronizedWaitsOnlyForQueuedWork)
{
    api->createContext(0, "/tmp", 0);
    const GPUDeviceHandle a = api->mallocGPU(4096), b = api->mallocGPU(4096);
    std::vector<unsigned char> host(4096, 7);
    // The counter is shared by all tests, so it is reset after the set-up calls, just before the
    // part that is measured.
    finishCalls = 0;
    api->memcpyHtoD(host.data(), a, host.size(), 0);
    api->ensureSynchronized();
    // A copy from the host leaves nothing pending, so no wait is made.
    EXPECT_EQ(finishCalls, 0);
    // A copy between device buffers is only queued. The next ensureSynchronized waits once and
    // clears the pending state, so the one after it adds no call.
    api->memcpyDtoD(a, b, host.size());
    api->ensureSynchronized();
    EXPECT_EQ(finishCalls, 1);
    api->ensureSynchronized();
    EXPECT_EQ(finishCalls, 1);
    std::vector<unsigned char> back(4096, 0);
    api->memcpyDtoH(b, back.data(), back.size(), 0);
    EXPECT_EQ(back, host);
    // A marker counts as queued work.
    GPUEventHandle event = api->createEvent(0);
    api->ensureSynchronized();
    // Only the marker raised the count from 1 to 2; the copy back to the host added none.
    EXPECT_EQ(finishCalls, 2);
    api->destroyEvent(event);
    api->freeGPU(a);
    api->freeGPU(b);
    api->destroyContext();
}

TEST_F(OpenCLBackend, AProgramThatDoesNotCompileLeavesNoContext)
{
    // Must be set before createContext, which is where the program is fetched and built.
    Library().useBroken = true;
    std::uint32_t code = 0;
    const std::string lines = CaptureLines([&] {
        try {
            api->createContext(0, "/tmp", 0);
        } catch (const GPUError& e) {
            code = e.code;
        }
    });
    EXPECT_EQ(code, GPUError::MakeCode(0, 1, gekNativeError, CL_BUILD_PROGRAM_FAILURE));
    EXPECT_NE(lines.find(": CL_BUILD_PROGRAM_FAILURE (-11) in createContext(.) ["), std::string::npos) << lines;

    // The detail is the beginning of the build log, as the compiler wrote it.
    const OpenCLFunctions* cl = api->Functions();
    cl_device_id device = nullptr;
    cl_platform_id platform = nullptr;
    ASSERT_EQ(cl->clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl->clGetDeviceIDs(platform, OpenCLDeviceTypes(), 1, &device, nullptr), CL_SUCCESS);
    cl_int result = CL_SUCCESS;
    cl_context context = cl->clCreateContext(nullptr, 1, &device, nullptr, nullptr, &result);
    const unsigned char* source = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(Library().broken.Get(BrokenProgram, source, size));
    const char* sources[2] = {"#pragma OPENCL FP_CONTRACT OFF\n", reinterpret_cast<const char*>(source)};
    const size_t lengths[2] = {31, size_t(size)};
    cl_program program = cl->clCreateProgramWithSource(context, 2, sources, lengths, &result);
    EXPECT_NE(cl->clBuildProgram(program, 1, &device, "-cl-std=CL1.2", nullptr, nullptr), CL_SUCCESS);
    size_t logLength = 0;
    // The first query asks only for the length, the second fetches the text into a string of that
    // size.
    cl->clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logLength);
    std::string log(logLength, '\0');
    cl->clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, logLength, &log[0], nullptr);
    // The reported length includes the terminating zero, which is cut off here so that size()
    // counts text only.
    log.resize(std::strlen(log.c_str()));
    cl->clReleaseProgram(program);
    cl->clReleaseContext(context);
    // The log must be longer than the part shown, or the message would not be shortened and end in
    // "...".
    ASSERT_GT(log.size(), 51u);
    // The error line holds the first 50 characters with newlines turned into spaces, so the same
    // is done to this log.
    std::string shown = log.substr(0, 50);
    for (char& ch : shown)
        if (ch == '\n')
            ch = ' ';
    // PoCL names each compilation's temporary file at random, so the two builds
    // differ in those few characters only.
    const std::string seen = WithoutTempNames(lines);
    // Both texts were cut to 50 characters before the names are dropped, so they agree as long as
    // the random parts have equal lengths.
    shown = WithoutTempNames(shown);
    EXPECT_NE(seen.find("[" + shown + "...]"), std::string::npos) << lines << "\n" << log;

    // Nothing is left: the thread owns no context, and may create one again.
    EXPECT_THROW(CaptureLines([&] { api->queue(); }), GPUError);
    Library().useBroken = false;
    EXPECT_NO_THROW(api->createContext(0, "/tmp", 0));
    api->destroyContext();
}

TEST_F(OpenCLBackend, EventTimesNeedAProfilingQueue)
{
    api->createContext(0, "/tmp", 0);
    GPUEventHandle first = api->createEvent(0);
    GPUEventHandle second = api->createEvent(0);
    // Both markers must have completed before their times can be read.
    api->synchronize();
    std::uint32_t code = 0;
    const std::string lines = CaptureLines([&] {
        try {
            api->timeBetweenEvents(first, second);
        } catch (const GPUError& e) {
            code = e.code;
        }
    });
    EXPECT_EQ(code, GPUError::MakeCode(0, 1, gekNativeError, CL_PROFILING_INFO_NOT_AVAILABLE));
    EXPECT_NE(lines.find("CL_PROFILING_INFO_NOT_AVAILABLE (-7) in timeBetweenEvents(.) [PIS]"), std::string::npos)
        << lines;
    api->destroyEvent(first);
    api->destroyEvent(second);
    api->destroyContext();

    // The last argument, 1 here and 0 above, asks for a queue with profiling, which makes the
    // event times available.
    api->createContext(0, "/tmp", 1);
    first = api->createEvent(0);
    second = api->createEvent(0);
    api->synchronize();
    // The second marker is queued after the first, so the time between them cannot be negative,
    // but it may be 0.
    EXPECT_GE(api->timeBetweenEvents(first, second), 0);
    api->destroyEvent(first);
    api->destroyEvent(second);
    api->destroyContext();
}

TEST_F(OpenCLBackend, ContextsMoveBetweenThreadsByTheirTokens)
{
    api->createContext(0, "/tmp", 0);
    EXPECT_NE(ThreadKernel(), nullptr);
    const std::string lines = CaptureLines([&] {
        try {
            // A thread holds one context at a time. The refused call must leave the first context
            // usable, since it is released by token below.
            api->createContext(0, "/tmp", 0);
            ADD_FAILURE();
        } catch (const GPUError& e) {
            EXPECT_EQ(e.code, GPUError::MakeCode(0, 1, gekAlreadyInitialized));
        }
    });
    GPUContextHandle token = nullptr;
    api->releaseContext(token);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(ThreadKernel(), nullptr);

    std::thread other([&] {
        api->acquireContext(token);
        EXPECT_NE(ThreadKernel(), nullptr);
        // The token is the command queue handle in another type, so it stays the same however
        // often the context changes threads.
        EXPECT_EQ(api->queue(), static_cast<cl_command_queue>(token));
        GPUContextHandle again = nullptr;
        api->releaseContext(again);
        EXPECT_EQ(again, token);
    });
    other.join();

    CaptureLines([&] {
        try {
            // This value was never handed out as a token, so it must be refused without changing
            // the calling thread's state.
            api->acquireContext(reinterpret_cast<GPUContextHandle>(0x1234));
            ADD_FAILURE();
        } catch (const GPUError& e) {
            EXPECT_EQ(e.code, GPUError::MakeCode(127, 1, gekInvalidGPUContext));
        }
        try {
            GPUContextHandle none = nullptr;
            api->releaseContext(none);
            ADD_FAILURE();
        } catch (const GPUError& e) {
            EXPECT_EQ(e.code, GPUError::MakeCode(127, 1, gekThreadIsNotInitialized));
        }
    });
    api->acquireContext(token);
    EXPECT_TRUE(api->getByteAddressableStoreSupported());
    EXPECT_TRUE(api->isGCNDevice());
    EXPECT_EQ(api->getCurrentDeviceNumber(), 0);
    EXPECT_GE(api->getMaxWorkGroupSize(), 256u);
    GPUContextHandle parkedAgain = nullptr;
    // Parked again so that the back-end is deleted while it holds a context that no thread owns.
    api->releaseContext(parkedAgain);

    // The parked context goes with the back-end, its kernels with it.
    GPUBackends[1] = nullptr;
    delete api;
    api = nullptr;
    // Taken only after the delete: the library's callbacks lock this mutex while the kernels are
    // released, and std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> hold(Library().lock);
    EXPECT_TRUE(Library().parked.empty());
    EXPECT_TRUE(Library().owned.empty());
}

namespace {

bool SupportsNothing(std::uint8_t)
{
    return false;
}

}  // namespace

TEST_F(OpenCLBackend, ADeviceWithoutAProgramOfEveryLibraryFailsItsCheck)
{
    // Differs from the registered library in one callback only. A single library that refuses the
    // device is enough to fail the check.
    OCLKernelLibrary other = TestKernels;
    other.supports = &SupportsNothing;
    RegisterOCLKernelLibrary(other);
    GPULogText log;
    EXPECT_FALSE(api->testDevice(0, log));
    UnregisterOCLKernelLibrary(other);
    char name[GPUDeviceNameSize] = {};
    api->getDeviceName(0, name, 0);
    EXPECT_EQ(log.Text(), std::string("Checking OpenCL GPU #1:\nGPU device name is: ") + name +
                              "\nNo binary found for this device\n");
    // Unregistering must remove the altered copy and leave the fixture's library, although their
    // other callbacks are the same.
    EXPECT_EQ(OCLKernelLibraryCount(), 1);
    EXPECT_TRUE(api->testDevice(0, log));
}

TEST_F(OpenCLBackend, PageLockedMemoryIsNotOffered)
{
    // Starts as a non-null value so that the null checked below must come from the call.
    void* pinned = reinterpret_cast<void*>(1);
    std::string lines = CaptureLines([&] { pinned = api->mallocPinned(4096); });
    EXPECT_EQ(pinned, nullptr);
    EXPECT_EQ(lines, "Internal GPU error at ? (127): gekNotSupported (15) in mallocPinned(.)\n");
    // mallocPinned reports and returns null, whereas freePinned reports and also throws.
    lines = CaptureLines([&] { EXPECT_THROW(api->freePinned(nullptr), GPUError); });
    EXPECT_EQ(lines, "Internal GPU error at ? (127): gekNotSupported (15) in freePinned(.)\n");
    char page[4096];
    // These calls answer "no" or do nothing without reporting, so callers may try them freely; the
    // captured text must stay empty.
    lines = CaptureLines([&] {
        EXPECT_FALSE(api->pinMemory(page, sizeof page));
        api->unpinMemory(page);
        EXPECT_FALSE(api->isHtoDRectSupported());
        EXPECT_FALSE(api->isDtoHRectSupported());
        EXPECT_EQ(api->createStream(), nullptr);
    });
    EXPECT_EQ(lines, "");
    EXPECT_STREQ(api->getErrorText(-5), "CL_OUT_OF_RESOURCES");
}

TEST(OpenCLManager, TheManagerChecksAndServesThePoCLDevice)
{
    SetOpenCLCPUDevicesAllowed(true);
    RegisterOCLKernelLibrary(TestKernels);
    ActiveGPUSettings = GPUSettings();
    {
        GPUManager manager(nullptr, nullptr);
        // Set by hand for the manager's lifetime and cleared before the closing brace destroys it,
        // so the global never points to a dead object.
        TheGPUManager = &manager;
        const std::string log = GPUCheckLog.Text();
        EXPECT_NE(log.find("Looking for OpenCL-capable devices...\nOpenCL initialized successfully.\n"
                           "Checking OpenCL GPU #1:\nGPU device name is: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Check passed - will attempt to use the device\n"), std::string::npos) << log;
        ASSERT_GE(manager.SlotCount(), 2u);
        // Both counts agree, so every device found here comes from OpenCL.
        EXPECT_EQ(ActiveGPUSettings.openclDeviceCount, ActiveGPUSettings.deviceCount);
        EXPECT_NE(GPUBackends[1].load(), nullptr);

        GPUSettings s = ActiveGPUSettings;
        s.useDevice[0] = 1;
        s.devicesInUse = 1;
        s.memorySharePercent[0] = 5;
        EXPECT_TRUE(manager.ApplySettings(s, 1));

        GrowingMemoryStack* stack = nullptr;
        int backend = -1;
        ASSERT_TRUE(manager.AcquireDevice(&stack, &backend, 0, 1));
        EXPECT_EQ(backend, 1);
        // AcquireDevice also gives the calling thread a context, which the copies below rely on.
        EXPECT_EQ(CurrentThreadGPUApi(), GPUBackends[1].load());
        std::uint64_t total = 0, free = 0;
        GPUBackends[1].load()->getDeviceMemory(0, total, free);
        // Repeats the calculation in float because precision shows: for 8589934592 bytes, 0.05f
        // gives 429496736, while a double 0.05 would give 429496729.
        EXPECT_EQ(manager.DeviceMemoryBudget(), std::uint64_t(0.05f * float(total)));
        EXPECT_EQ(manager.DeviceMemory(0), total);

        // Scratch memory of the slot lives on the device.
        GPUBufferRef a, b;
        // Takes pairs of reference and size up to the closing nullptr. Here 1000 bytes are the 250
        // floats copied below.
        EXPECT_EQ(stack->AllocateGPU(0x10, &a, 1000, &b, 3000, nullptr), 2);
        EXPECT_NE(a.handle, b.handle);
        std::vector<float> data(250, 2.5f), back(250, 0.0f);
        GPUBackends[1].load()->memcpyHtoD(data.data(), a.handle, 1000, 0);
        GPUBackends[1].load()->memcpyDtoH(a.handle, back.data(), 1000, 0);
        EXPECT_EQ(back, data);
        // The scratch buffers go back to the stack before the device is given up.
        stack->Release();
        manager.ReleaseDevice(1);
        EXPECT_EQ(stack->UsedBytes(MemoryGPU), 0);  // freed on release

        // The next thread takes the parked context.
        std::thread other([&] {
            ASSERT_TRUE(manager.AcquireDevice(&stack, &backend, 0, 1));
            // A kernel on this new thread shows that Attach has moved it along with the context.
            EXPECT_NE(ThreadKernel(), nullptr);
            manager.ReleaseDevice(1);
        });
        other.join();
        TheGPUManager = nullptr;
    }
    // The manager's destructor has emptied the slot. The library is unregistered only after that,
    // so its callbacks are still there while contexts are torn down.
    EXPECT_EQ(GPUBackends[1].load(), nullptr);
    UnregisterOCLKernelLibrary(TestKernels);
    ActiveGPUSettings = GPUSettings();
    ActiveGPUSettings.deviceCount = ActiveGPUSettings.openclDeviceCount = 0;
}
