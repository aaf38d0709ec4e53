/*
 * Checks GrowingMemoryStack, which hands out scratch memory in frames: an allocating call pushes a
 * frame, Release pops the newest one, and its blocks stay cached for reuse until FreeUnused or the
 * destructor returns them. Host tests read addresses and counters directly; device tests install a
 * FakeDevice through DeviceSlot and compare the sizes it was asked for and the handles still live.
 * Without a DeviceSlot the GPU kind falls back to host memory. The limits of 64 frames and 64
 * blocks, and the state left by a failed call, are tested too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "core/memory/Memory.h"
#include "core/memory/MemoryStackOverflow.h"
#include "core/threads/DVThread.h"
#include "gpu/GPUApi.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "platform/Alert.h"
#include "support/NullGPUApi.h"

namespace {

// No lock guards this, so the worker test has to Wait before it reads what the hook added on the
// worker's thread.
std::vector<std::string> alerts;

bool CaptureAlert(const char* title, const char* text)
{
    alerts.push_back(std::string(title) + "|" + text);
    return false;  // nobody to answer, as in a process without a display
}

// Compared as a whole, so the line number and function name in it are part of what must match.
const std::string OverflowAlert = "Error!|Line: 405\nFunc: DoAllocate\nError: Memory stack overflow!";

// A device that hands out made-up handles and records every call; it can be
// told to fail one allocation.
class FakeDevice : public NullGPUApi {
public:
    explicit FakeDevice(int backend) : backend(backend) {}
    GPUDeviceHandle mallocGPU(std::uint64_t size) override
    {
        // Checked first, so nothing is recorded and failAt is not used up.
        if (giveNothing)
            return 0;  // what a back-end does for a thread without a context
        // failAt counts served allocations from 0: with 1, the first request is served and the
        // second throws. Resetting it to -1 lets later requests through.
        if (int(allocated.size()) == failAt) {
            failAt = -1;
            throw GPUError(0, backend, gekNativeError, 2);
        }
        allocated.push_back(std::int64_t(size));
        // Handles lie 4 GiB apart, starting at 0x7100000000, so a handle plus an offset inside one
        // block cannot be mistaken for another block.
        next += 0x100000000ull;
        live.push_back(next);
        return next;
    }
    // The handle must equal a live one exactly, so freeing twice or passing an address inside a
    // block fails the test.
    void freeGPU(GPUDeviceHandle handle) override
    {
        freed.push_back(handle);
        for (auto it = live.begin(); it != live.end(); ++it)
            if (*it == handle) {
                live.erase(it);
                return;
            }
        ADD_FAILURE() << "freeGPU of an unknown handle";
    }

    int backend;
    int failAt = -1;
    bool giveNothing = false;
    GPUDeviceHandle next = 0x7000000000ull;
    // Entries stay after freeGPU, so the length is the number of allocations ever served.
    std::vector<std::int64_t> allocated;
    std::vector<GPUDeviceHandle> freed;
    // Oldest first, so live[1] is the second block as long as none has been freed.
    std::vector<GPUDeviceHandle> live;
};

// -1 stands for a thread without a GPU slot.
int slotBackend = -1;
int QuerySlotBackend() { return slotBackend; }
// Lends its address to make TheGPUManager non-null. No GPUManager object lies behind it, so code
// reached from these tests must not touch the manager's members.
char managerStandIn;

// Installs a fake device as the calling thread's GPU slot for one scope.
class DeviceSlot {
public:
    // Declare the slot before the stack that uses it: the stack is then destroyed first and can
    // still free its blocks through the device.
    explicit DeviceSlot(int backend) : device(backend)
    {
        GPUBackends[backend] = &device;
        slotBackend = backend;
        CurrentSlotBackendQuery = &QuerySlotBackend;
        TheGPUManager = reinterpret_cast<GPUManager*>(&managerStandIn);
    }
    ~DeviceSlot()
    {
        TheGPUManager = nullptr;
        CurrentSlotBackendQuery = nullptr;
        slotBackend = -1;
        GPUBackends[device.backend] = nullptr;
    }
    FakeDevice device;
};

class Stack : public ::testing::Test {
protected:
    void SetUp() override
    {
        alerts.clear();
        previous = platform::SetAlertHook(&CaptureAlert);
    }
    void TearDown() override
    {
        platform::SetAlertHook(previous);
        // Repeated here in case a test ends early with RefuseEverything installed, which would
        // leave later tests without host memory.
        SetSystemHeap(nullptr, nullptr);
    }
    platform::AlertHook previous = nullptr;
};

void* RefuseEverything(std::size_t) { return nullptr; }

} // namespace

TEST_F(Stack, HostFramePacksBuffersAt32ByteSteps)
{
    GrowingMemoryStack stack;
    char* a = nullptr;
    // Starts non-null so that the check below proves a zero size stores nullptr.
    float* b = reinterpret_cast<float*>(1);
    void* c = nullptr;
    void* block = stack.Allocate(0x1234, &a, 10, &b, 0, &c, 40, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(a, block);
    EXPECT_EQ(b, nullptr);
    // The 10 bytes of a take 32 and the 40 of c take 64, 96 in all; the empty b takes no room.
    EXPECT_EQ(c, static_cast<char*>(block) + 32);
    EXPECT_EQ(stack.UsedBytes(MemoryHost), 96);
    EXPECT_EQ(stack.InUse(MemoryHost), 1);
    EXPECT_EQ(stack.FrameDepth(), 1);
    stack.Release();
    EXPECT_EQ(stack.InUse(MemoryHost), 0);
    EXPECT_EQ(stack.FrameDepth(), 0);
    EXPECT_EQ(stack.UsedBytes(MemoryHost), 96);  // still cached

    // A frame of empty buffers takes no block.
    void* p = &p;
    EXPECT_EQ(stack.Allocate(0x1234, &p, 0, nullptr), nullptr);
    EXPECT_EQ(p, nullptr);
    // An empty frame still counts, so it needs its own Release.
    EXPECT_EQ(stack.FrameDepth(), 1);
    EXPECT_EQ(stack.InUse(MemoryHost), 0);
    stack.Release();
    EXPECT_EQ(stack.FrameDepth(), 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Stack, CachedBlocksAreReusedUntilTooSmall)
{
    GrowingMemoryStack stack;
    void* first = stack.AllocateBlock(1000, 0x10);
    stack.Release();
    const std::int64_t liveBefore = LiveBlocks[0].load();
    // 800 bytes fit the cached 1000-byte block, so the same address comes back.
    EXPECT_EQ(stack.AllocateBlock(800, 0x10), first);
    EXPECT_EQ(LiveBlocks[0].load(), liveBefore);
    stack.Release();
    // Too big for the cached 1000 bytes. The block is replaced rather than joined by a second one,
    // so the total becomes 1200, not 2200.
    stack.AllocateBlock(1200, 0x10);
    EXPECT_EQ(stack.UsedBytes(MemoryHost), 1200);
    EXPECT_EQ(LiveBlocks[0].load(), liveBefore);  // the old block went back
    stack.Release();
    stack.FreeUnused();
    EXPECT_EQ(stack.UsedBytes(MemoryHost), 0);
    // liveBefore was read while the first block was cached, hence one less once the cache is
    // empty.
    EXPECT_EQ(LiveBlocks[0].load(), liveBefore - 1);

    // Without a GPU back-end the page-locked kind is plain aligned memory.
    void* pinned = stack.AllocatePinnedBlock(5000, 0x11);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pinned) % 32, 0u);
    EXPECT_EQ(HeaderOf(pinned)->pinnedCUDA, 0);
    EXPECT_EQ(stack.UsedBytes(MemoryPinned), 5000);
    stack.Release();
}

TEST_F(Stack, GPUKindIsHostMemoryWithoutAManagerAndUsesBestFit)
{
    GrowingMemoryStack stack;
    GPUBufferRef r[3];
    for (int i = 0; i < 3; ++i) {
        // The order separates the strategies for the 1500-byte request below: first fit would take
        // 4096, best fit takes 2048, and 1024 is too small.
        const std::int64_t sizes[] = {4096, 1024, 2048};
        stack.AllocateGPU(0x20, &r[i], sizes[i], nullptr);
    }
    // Host memory stands in for the device: the handles are usable addresses.
    static_cast<char*>(reinterpret_cast<void*>(r[2].handle))[2047] = 1;
    for (int i = 0; i < 3; ++i)
        stack.Release();
    EXPECT_EQ(stack.UsedBytes(MemoryGPU), 4096 + 1024 + 2048);

    GPUBufferRef best;
    // The result is the number of blocks the frame took, not the number of buffers.
    EXPECT_EQ(stack.AllocateGPU(0x20, &best, 1500, nullptr), 1);
    EXPECT_EQ(best.handle, r[2].handle);  // the 2048-byte block, not the first
    EXPECT_EQ(best.offset, 0);
    stack.Release();
    stack.FreeUnused();
    EXPECT_EQ(stack.UsedBytes(MemoryGPU), 0);
}

TEST_F(Stack, CUDAPacksGroupsUpTo50MiBAndOpenCLTakesABlockPerBuffer)
{
    const std::int64_t MiB = 1 << 20;
    {
        DeviceSlot slot(0);
        GrowingMemoryStack stack;
        GPUBufferRef a, b, z, c;
        // With a the group holds 30 MiB, so b still joins and takes it to 60; that is past 50 MiB,
        // so c opens a second block. The empty z gets handle 0 and no place.
        EXPECT_EQ(stack.AllocateGPU(0x30, &a, 30 * MiB, &b, 30 * MiB, &z, 0, &c, MiB, nullptr), 2);
        EXPECT_EQ(slot.device.allocated, (std::vector<std::int64_t>{60 * MiB, MiB}));
        EXPECT_EQ(b.handle, a.handle + 30 * MiB);
        EXPECT_EQ(z.handle, 0u);
        EXPECT_EQ(c.handle, slot.device.live[1]);
        stack.Release();

        // Sizes round up to 256 bytes inside a block, and to 16 for the block.
        GPUBufferRef s[3];
        // 100 and 10 take 256 bytes each and the empty record none, so the offsets are 0, 256 and
        // 256 and the frame needs 512 bytes.
        const std::int64_t sizes[] = {100, 0, 10};
        stack.AllocateGPUArray(0x31, 3, sizes, s);
        EXPECT_EQ(s[1].handle, s[0].handle + 256);  // an empty record gets its place too
        EXPECT_EQ(s[2].handle, s[0].handle + 256);
        // Best fit: the cached 1 MiB block serves the 512 bytes, nothing new.
        EXPECT_EQ(slot.device.allocated.size(), 2u);
        EXPECT_EQ(s[0].handle, slot.device.live[1]);
        stack.Release();
        EXPECT_EQ(stack.UsedBytes(MemoryGPU), 61 * MiB);
        stack.FreeUnused();
        EXPECT_EQ(stack.UsedBytes(MemoryGPU), 0);
        EXPECT_TRUE(slot.device.live.empty());
    }
    {
        DeviceSlot slot(1);
        GrowingMemoryStack stack;
        GPUBufferRef a, z, b, c;
        EXPECT_EQ(stack.AllocateGPU(0x32, &a, 100, &z, 0, &b, 200, &c, 300, nullptr), 3);
        // Each size is rounded up to a multiple of 16, and the empty z asks the device for
        // nothing.
        EXPECT_EQ(slot.device.allocated, (std::vector<std::int64_t>{112, 208, 304}));
        EXPECT_EQ(z.handle, 0u);
        stack.Release();
        stack.FreeUnused();
        EXPECT_TRUE(slot.device.live.empty());
    }
}

TEST_F(Stack, DeviceFailureLeavesNoFrameAndKeepsTakenBlocksCached)
{
    DeviceSlot slot(1);
    GrowingMemoryStack stack;
    // The block for a is obtained, then the request for b throws.
    slot.device.failAt = 1;
    GPUBufferRef a, b;
    EXPECT_THROW(stack.AllocateGPU(0x40, &a, 64, &b, 64, nullptr), GPUError);
    EXPECT_EQ(stack.FrameDepth(), 0);
    EXPECT_EQ(stack.InUse(MemoryGPU), 0);
    // The block obtained for a stays with the stack as a cached one: 64 bytes held, none in use.
    EXPECT_EQ(stack.UsedBytes(MemoryGPU), 64);
    stack.FreeUnused();
    EXPECT_TRUE(slot.device.live.empty());
}

TEST_F(Stack, ADeviceThatGivesNoBufferIsAFailureNotANullBuffer)
{
    DeviceSlot slot(0);
    GrowingMemoryStack stack;
    slot.device.giveNothing = true;
    GPUBufferRef a;
    // Handle 0 is what an empty buffer gets, so passing it on would hide the failure from the
    // caller.
    EXPECT_THROW(stack.AllocateGPU(0x40, &a, 64, nullptr), GPUError);
    EXPECT_EQ(stack.FrameDepth(), 0);
    EXPECT_EQ(stack.UsedBytes(MemoryGPU), 0);
}

TEST_F(Stack, The65thBlockAlertsOnceAndFails)
{
    {
        GrowingMemoryStack stack;
        for (int i = 0; i < 64; ++i)
            ASSERT_NE(stack.DoAllocate(16, MemoryHost, 0x50), nullptr);
        EXPECT_THROW(stack.DoAllocate(16, MemoryHost, 0x50), MemoryStackOverflow);
        EXPECT_EQ(alerts, std::vector<std::string>{OverflowAlert});
        // The refused request leaves the 64 blocks already taken as they were.
        EXPECT_EQ(stack.InUse(MemoryHost), 64);
    }  // the stack gives back the blocks it still holds
    alerts.clear();

    // Within one frame: the frame's blocks are given back, no frame remains.
    DeviceSlot slot(1);
    GrowingMemoryStack stack;
    // Back-end 1 gives each buffer its own block, so this one frame needs 65 blocks; back-end 0
    // would pack the same buffers into one.
    std::vector<std::int64_t> sizes(65, 16);
    std::vector<GPUBufferRef> refs(65);
    try {
        stack.AllocateGPUArray(0x51, 65, sizes.data(), refs.data());
        ADD_FAILURE() << "a 65th block was served";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "Memory stack overflow!");
    }
    EXPECT_EQ(alerts, std::vector<std::string>{OverflowAlert});
    EXPECT_EQ(stack.FrameDepth(), 0);
    EXPECT_EQ(stack.InUse(MemoryGPU), 0);
    stack.FreeUnused();
    EXPECT_TRUE(slot.device.live.empty());
}

TEST_F(Stack, The65thFrameAlertsOnceAndFailsWithoutTakingABlock)
{
    GrowingMemoryStack stack;
    for (int i = 0; i < 64; ++i) {
        void* p = nullptr;
        // Odd frames are empty, so 64 frames hold 32 blocks and the frame limit is reached before
        // the block limit.
        stack.Allocate(0x60, &p, i % 2 ? 0 : 8, nullptr);
    }
    const std::int64_t used = stack.InUse(MemoryHost);
    EXPECT_THROW(stack.AllocateBlock(32, 0x60), MemoryStackOverflow);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Memory stack overflow!"), std::string::npos);
    EXPECT_EQ(stack.InUse(MemoryHost), used);
    EXPECT_EQ(stack.FrameDepth(), 64);
    for (int i = 0; i < 64; ++i)
        stack.Release();
    EXPECT_EQ(stack.InUse(MemoryHost), 0);

    // Popping more than was pushed is reported and changes nothing.
    stack.Release();
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(stack.FrameDepth(), 0);
}

TEST_F(Stack, RefusedHostMemory)
{
    GrowingMemoryStack stack;
    SetSystemHeap(&RefuseEverything, nullptr);
    void* p = &p;
    EXPECT_EQ(stack.Allocate(TagMayFail, &p, 100, nullptr), nullptr);
    EXPECT_EQ(p, nullptr);
    // A refusal under TagMayFail still pushes a frame, so the caller releases just as after a
    // success.
    EXPECT_EQ(stack.FrameDepth(), 1);
    EXPECT_EQ(stack.InUse(MemoryHost), 0);
    stack.Release();
    EXPECT_TRUE(alerts.empty());

    // Without TagMayFail the memory manager alerts and fails; no frame stays.
    EXPECT_THROW(stack.AllocateBlock(100, 0x70), std::bad_alloc);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(stack.FrameDepth(), 0);
    SetSystemHeap(nullptr, nullptr);
}

// Must be the first unbalanced destruction in the process, since the report is given once. A new
// test should therefore release its frames before its stack is destroyed.
TEST_F(Stack, UnbalancedDestructionIsReportedOncePerProcess)
{
    {
        GrowingMemoryStack stack;
        stack.AllocateBlock(100, 0x80);
        stack.AllocateBlock(200, 0x80);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{"Error!|Line: 704\nFunc: ~GrowingMemoryStack\nError: Balance: 2"});
    {
        GrowingMemoryStack stack;
        stack.AllocateBlock(100, 0x80);
    }
    EXPECT_EQ(alerts.size(), 1u);
}

namespace {

// A worker whose own scratch stack overflows mid-run.
class OverflowingWorker : public DVThread {
public:
    void run() override
    {
        // The 65th pass throws out of run(); DVThread turns the exception into Failed() and
        // FailureText().
        for (int i = 0; i < 65; ++i)
            stack.AllocateBlock(64, 0x90);
    }
    // A member rather than a local of run(), so the test can release the 64 open frames after the
    // thread has ended.
    GrowingMemoryStack stack;
};

} // namespace

TEST_F(Stack, OverflowInAWorkerEndsThatWorkerAsAFailure)
{
    OverflowingWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.Wait();
    EXPECT_TRUE(worker.Failed());
    EXPECT_EQ(worker.FailureText(), "Memory stack overflow!");
    EXPECT_EQ(alerts.size(), 1u);
    // Without these releases the worker's stack would be destroyed unbalanced and could use up the
    // once-per-process report.
    for (int i = 0; i < 64; ++i)
        worker.stack.Release();
}
