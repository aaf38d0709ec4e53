// Device memory, copies, streams, events and the synchronised flag of the
// CUDA back-end over the fake driver; which driver results are reported.
#include "tests/gpu/fakecuda/CudaFixture.h"

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Runs the back-end on one fake device and checks its answers together with the driver calls it
// made to get them. SetUp starts the back-end, creates the context of device 0 and keeps the
// fake's pointer to it; that pointer keys the allocation table and later shows whether a call left
// the right context current. The fake counts calls from SetUp on, so the expected counts within a
// test build on its earlier steps and change when steps are moved. Failures come from injected
// results, and the reports they cause are read from the text the base fixture collects.
class MemorySync : public CudaFixture {
protected:
    void SetUp() override
    {
        CudaFixture::SetUp();
        Start(1).createContext(0, "", 0);
        // Can be read only after createContext, which leaves the new context current on this
        // thread.
        context = FakeCudaCurrentContext();
    }
    void TearDown() override
    {
        // The context has to go before the base class drops the back-end and resets the fake. An
        // error here is swallowed so that this clean-up still runs.
        try {
            api->destroyContext();
        } catch (const GPUError&) {
        }
        CudaFixture::TearDown();
    }
    std::uint64_t Key() const { return std::uint64_t(reinterpret_cast<std::uintptr_t>(context)); }

    void* context = nullptr;
};

TEST_F(MemorySync, AllocationsAreRoundedAndRecordedAsAsked)
{
    EXPECT_EQ(api->mallocGPU(0), 0u);
    // A request for zero bytes is answered without asking the driver.
    EXPECT_EQ(FakeCudaCallCount("cuMemAlloc"), 0);

    GPUDeviceHandle block = api->mallocGPU(1);
    ASSERT_NE(block, 0u);
    // Sizes go up to the next multiple of 16, so 1 becomes 16 and 33 becomes 48, while the table
    // keeps the 1 that was asked for.
    EXPECT_EQ(FakeCudaLastAllocBytes(), 16u);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(0, Key(), block), 1);
    GPUDeviceHandle second = api->mallocGPU(33);
    EXPECT_EQ(FakeCudaLastAllocBytes(), 48u);
    api->freeGPU(block);
    api->freeGPU(second);
    // The table answers -1 when it has no record of a block.
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(0, Key(), block), -1);
    EXPECT_EQ(FakeCudaLiveAllocations(), 0);

    // A thread without a context gets 0 and a report, nothing thrown.
    OnThread([&] { EXPECT_EQ(api->mallocGPU(64), 0u); });
    // The current context belongs to a thread, so the one made in SetUp does not help the new
    // thread.
    EXPECT_NE(Reports().find("gekThreadIsNotInitialized (9) in mallocGPU(.)"), std::string::npos) << Reports();
}

TEST_F(MemorySync, QueuedWorkIsWaitedForOnce)
{
    std::vector<float> host(64, 1.5f);
    // 64 floats are 256 bytes, so the later copy of 128 bytes at offset 128 ends exactly at the
    // end of the block.
    GPUDeviceHandle block = api->mallocGPU(host.size() * sizeof(float));

    // Without a stream the copy waits itself.
    api->memcpyHtoD(host.data(), block, 256, 0);
    api->ensureSynchronized();
    EXPECT_EQ(FakeCudaCallCount("cuMemcpyHtoD"), 1);
    // The copy has already waited, so there is nothing left for ensureSynchronized to do.
    EXPECT_EQ(FakeCudaCallCount("cuCtxSynchronize"), 0);

    GPUStreamHandle stream = api->createStream();
    api->setCurrentStream(stream);
    EXPECT_EQ(api->getCurrentStream(), stream);
    api->memcpyHtoD(host.data(), block, 128, 128);
    EXPECT_EQ(FakeCudaCallCount("cuMemcpyHtoDAsync"), 1);
    EXPECT_EQ(FakeCudaLastCopyStream(), stream);
    api->ensureSynchronized();
    api->ensureSynchronized();
    // The first of the two calls waits and sets the flag; the second finds it set and leaves the
    // driver alone.
    EXPECT_EQ(FakeCudaCallCount("cuCtxSynchronize"), 1);

    // Device-to-device copies and launches always leave work queued.
    api->setCurrentStream(nullptr);
    // The two ranges do not overlap and both hold 1.5f, so the comparison with host at the end
    // still works.
    api->memcpyDtoD(block, block + 128, 64);
    api->ensureSynchronized();
    EXPECT_EQ(FakeCudaCallCount("cuCtxSynchronize"), 2);
    api->markAsNotSynchronized();
    api->ensureSynchronized();
    EXPECT_EQ(FakeCudaCallCount("cuCtxSynchronize"), 3);
    // A synchronous copy that passes with a kernel fault has not waited.
    api->markAsNotSynchronized();
    // Skips no call and applies once: this copy gets 700 before the fake moves a byte, and the
    // next one works again.
    FakeCudaInjectResult("cuMemcpyDtoH", 700, 0, 1);
    api->memcpyDtoH(block, host.data(), 4, 0);
    api->ensureSynchronized();
    // The flag was still clear after the faulted copy, hence a fourth wait.
    EXPECT_EQ(FakeCudaCallCount("cuCtxSynchronize"), 4);

    // Destroying the current stream makes the default stream current.
    api->setCurrentStream(stream);
    api->destroyStream(stream);
    EXPECT_EQ(api->getCurrentStream(), nullptr);

    std::vector<float> back(64, 0.0f);
    api->memcpyDtoH(block, back.data(), 256, 0);
    EXPECT_EQ(back, host);
    api->freeGPU(block);
}

TEST_F(MemorySync, RectanglesCopyRowsAtTheirPitches)
{
    // A 5 x 3 byte window at (2, 1) of a 16-byte-pitch host image goes to
    // (4, 2) of a 32-byte-pitch device plane and back to a third layout.
    std::vector<unsigned char> host(16 * 4);
    // Each byte holds its own offset, 0 to 63, so a wrong start or pitch shows up as a wrong
    // value.
    std::iota(host.begin(), host.end(), 0);
    GPUDeviceHandle plane = api->mallocGPU(32 * 5);
    std::vector<unsigned char> zero(32 * 5, 0);
    api->memcpyHtoD(zero.data(), plane, zero.size(), 0);
    // The window starts at host byte 1 * 16 + 2 = 18 and at device byte 2 * 32 + 4 = 68.
    api->memcpyHtoDRect(host.data(), 2, 1, 16, plane, 4, 2, 32, 5, 3);
    // 0xEE is 238, which the host image does not contain, so a write outside the window can be
    // told from a copied byte.
    std::vector<unsigned char> out(8 * 3, 0xEE);
    api->memcpyDtoHRect(plane, 4, 2, 32, out.data(), 1, 0, 8, 5, 3);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 8; ++x) {
            // Row 0 at x = 1 expects host[18], and row 2 at x = 5 expects host[54], the last byte
            // of the window.
            const int expected = (x >= 1 && x < 6) ? host[(1 + row) * 16 + 2 + x - 1] : 0xEE;
            EXPECT_EQ(out[row * 8 + x], expected) << row << "," << x;
        }
    api->freeGPU(plane);
}

TEST_F(MemorySync, KernelFaultResultIsLeftToTheNextCheckedCall)
{
    unsigned char host[16] = {};
    GPUDeviceHandle block = api->mallocGPU(16);
    // One fault is queued for each of three calls, so the copy, the wait and the free all meet it.
    for (const char* call : {"cuMemcpyHtoD", "cuCtxSynchronize", "cuMemFree"})
        FakeCudaInjectResult(call, 700, 0, 1);
    api->memcpyHtoD(host, block, 16, 0);
    api->synchronize();
    api->freeGPU(block);  // passes as freed: the record goes
    EXPECT_EQ(Reports(), "");
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(0, Key(), block), -1);

    // A device allocation that fails is written to the error log and thrown.
    FakeCudaInjectResult("cuMemAlloc", 700, 0, 1);
    testing::internal::CaptureStderr();
    GPUError error = CatchGPUError([&] { api->mallocGPU(100); });
    const std::string logged = testing::internal::GetCapturedStderr();
    // Unlike the copy and the free above, an allocation has no result to hand back, so the same
    // 700 is thrown.
    ExpectError(error, 0, gekNativeError, 700);
    EXPECT_NE(logged.find("GPU error at Fake GPU 0 (0): An exception occurred on the device while "
                          "executing a kernel (700)"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("GPU failed to allocate the requested amount of memory.\n"
                          "Try to reduce the amount of used GPU memory in Preferences > Performance."),
              std::string::npos)
        << logged;
    // The allocation failure went to stderr only; the collected reports stay empty.
    EXPECT_EQ(Reports(), "");

    // Other results are thrown after a report.
    FakeCudaInjectResult("cuMemcpyDtoH", 1, 0, 1);
    // Result 1 is not a kernel fault, so it is reported and thrown at once.
    ExpectError(CatchGPUError([&] { api->memcpyDtoH(block, host, 16, 0); }), 0, gekNativeError, 1);
    EXPECT_NE(Reports().find("Invalid value (1) in memcpyDtoH(.)"), std::string::npos) << Reports();
}

TEST_F(MemorySync, EventsTimeInMicrosecondsAndAlwaysGoAway)
{
    GPUEventHandle first = api->createEvent(1);
    // The argument selects the driver's event flags: 1 gives 2, and 0 gives 0.
    EXPECT_EQ(FakeCudaLastEventFlags(), 2u);
    GPUEventHandle second = api->createEvent(0);
    EXPECT_EQ(FakeCudaLastEventFlags(), 0u);
    FakeCudaSetElapsedMilliseconds(0.0004f);
    // The driver answers in milliseconds: 0.0004 ms is 0.4 microseconds and becomes 0, while 1.5
    // ms becomes 1500.
    EXPECT_EQ(api->timeBetweenEvents(first, second), 0);
    FakeCudaSetElapsedMilliseconds(1.5f);
    EXPECT_EQ(api->timeBetweenEvents(first, second), 1500);
    api->destroyEvent(second);

    FakeCudaInjectResult("cuStreamWaitEvent", 400, 0, 1);
    ExpectError(CatchGPUError([&] { api->waitAndDestroyEvent(first); }), 0, gekNativeError, 400);
    // The wait failed, yet the event was destroyed and the caller's handle cleared. The count of 2
    // includes the second event.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(FakeCudaCallCount("cuEventDestroy"), 2);
    EXPECT_NE(Reports().find("in waitAndDestroyEvent(.) [W]"), std::string::npos) << Reports();

    // A failed record destroys the new event before it throws.
    FakeCudaInjectResult("cuEventRecord", 700, 0, 1);
    ExpectError(CatchGPUError([&] { api->createEvent(0); }), 0, gekNativeError, 700);
    EXPECT_EQ(FakeCudaCallCount("cuEventDestroy"), 3);
}

TEST_F(MemorySync, ErrorTexts)
{
    EXPECT_STREQ(api->getErrorText(2), "Out of memory");
    EXPECT_STREQ(api->getErrorText(700), "An exception occurred on the device while executing a kernel");
    EXPECT_STREQ(api->getErrorText(999), "Unknown error");
    // Codes without a text of their own, negative ones included, share the text of 999.
    EXPECT_STREQ(api->getErrorText(12345), "Unknown error");
    EXPECT_STREQ(api->getErrorText(-1), "Unknown error");
}

TEST_F(MemorySync, PageLockedMemoryLivesInItsOwnContext)
{
    int value = 0;
    ExpectError(CatchGPUError([&] { api->freePinned(&value); }), 0, gekFreePinnedWithoutAlloc);
    api->unpinMemory(&value);  // silent
    // Unpinning an address that was not pinned does not reach the driver.
    EXPECT_EQ(FakeCudaCallCount("cuMemHostUnregister"), 0);

    alignas(4096) static unsigned char page[4096];
    EXPECT_TRUE(api->pinMemory(page, sizeof page));
    // Pinning works in another context, so the caller's one must be current again afterwards.
    EXPECT_EQ(FakeCudaCurrentContext(), context);
    EXPECT_FALSE(api->pinMemory(page, sizeof page));  // already registered: silent false
    api->unpinMemory(page);
    EXPECT_EQ(FakeCudaCallCount("cuMemHostUnregister"), 1);

    void* pinned = api->mallocPinned(1000);
    ASSERT_NE(pinned, nullptr);
    std::memset(pinned, 7, 1000);
    api->freePinned(pinned);
    EXPECT_EQ(FakeCudaCurrentContext(), context);
    EXPECT_EQ(FakeCudaCallCount("cuCtxCreate"), 2);  // the slot's and the host-memory context

    FakeCudaInjectResult("cuMemHostAlloc", 2, 0, 1);
    // Running out of pinned memory is reported but not thrown, so callers have to test for null.
    EXPECT_EQ(api->mallocPinned(1000), nullptr);
    EXPECT_NE(Reports().find("Out of memory (2) in mallocPinned(.) [4]"), std::string::npos) << Reports();
    // The caller's context is restored on the failing path too.
    EXPECT_EQ(FakeCudaCurrentContext(), context);
}

}  // namespace
