/*
 * Checks the host memory manager from outside: alignment, block headers, counters, alerts on
 * refusal, and pinning through GPU back-ends. The Memory fixture routes heap requests to
 * CountingHeap and alerts to CaptureAlert, so a test scripts refusals and answers through globals
 * and then reads back what was asked and said. FakeBackend objects stored in GPUBackends play CUDA
 * (index 0) and OpenCL (index 1). The live and pinned counters are process-wide and not reset
 * between tests, so tests compare them with values read beforehand.
 */
#include "core/memory/Memory.h"
#include "core/memory/StandardAllocator.h"
#include "gpu/GPUBackends.h"
#include "support/NullGPUApi.h"
#include "platform/Alert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct Alert {
    std::string title;
    std::string text;
};

std::mutex alertLock;
std::vector<Alert> alerts;
// What the hook returns to Malloc: true makes it ask the heap again, false makes it throw
// std::bad_alloc after that one alert.
bool alertAnswered = false;

bool CaptureAlert(const char* title, const char* text)
{
    std::lock_guard<std::mutex> hold(alertLock);
    alerts.push_back({title, text});
    return alertAnswered;
}

// A heap that refuses the first `refusals` requests and counts every call.
int heapCalls = 0;
int refusals = 0;
// Includes the 56 bytes Malloc adds, and is set for refused requests too. SetUp does not reset it,
// so read it after a request in the same test.
std::size_t lastHeapRequest = 0;

void* CountingHeap(std::size_t bytes)
{
    // Counted before the refusal check, so two refusals followed by a success give three calls.
    ++heapCalls;
    lastHeapRequest = bytes;
    if (refusals > 0) {
        --refusals;
        return nullptr;
    }
    return std::malloc(bytes);
}

// A back-end that accepts or refuses to pin and records the calls.
class FakeBackend : public NullGPUApi {
public:
    bool accept = true;
    std::vector<std::pair<void*, std::uint64_t>> pins;
    std::vector<void*> unpins;

    bool pinMemory(void* address, std::uint64_t length) override
    {
        // Recorded before the answer, so a refused attempt shows up in pins as well.
        pins.push_back({address, length});
        return accept;
    }
    void unpinMemory(void* address) override { unpins.push_back(address); }
};

// Builds the whole alert text for an exact comparison. The size is passed as text because the
// manager prints it as a signed 32-bit number; the tag appears as lowercase hex without a prefix,
// such as 546df022.
std::string FailureText(const char* size, const char* tag)
{
    return std::string("Line: 255\nFunc: Malloc\nError: Dovrin (64 bit) cannot get free memory block from the "
                       "operating system (or plug-in host).\n(") +
           size + "-byte memory block is requested from: " + tag +
           ")\n\nPlease make more memory available for application and retry.";
}

bool Aligned(const void* p, std::uintptr_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        alerts.clear();
        alertAnswered = false;
        heapCalls = 0;
        refusals = 0;
        previousHook = platform::SetAlertHook(&CaptureAlert);
        SetSystemHeap(&CountingHeap, nullptr);
    }
    void TearDown() override
    {
        SetSystemHeap(nullptr, nullptr);
        platform::SetAlertHook(previousHook);
        // The FakeBackend objects are locals of the test body and are already destroyed here, so
        // the pointers have to go before another test allocates.
        GPUBackends[0].store(nullptr);
        GPUBackends[1].store(nullptr);
        // Lifts the limits again, or a test that set one to 0 would stop pinning in the tests
        // after it.
        MaxTotalPinnedBytes[0].store(std::numeric_limits<std::uint64_t>::max());
        MaxTotalPinnedBytes[1].store(std::numeric_limits<std::uint64_t>::max());
    }

    platform::AlertHook previousHook = nullptr;
};

TEST_F(Memory, BlocksAreAlignedWithHeaderAndCounted)
{
    // Size 0 must still give a counted block, and 31, 32 and 33 straddle the alignment step.
    for (std::int64_t size : {0, 1, 31, 32, 33, 1000, 4097, 65536}) {
        SCOPED_TRACE(size);
        const std::int64_t blocks = LiveBlocks[0], bytes = LiveBytes[0];
        unsigned char* p = static_cast<unsigned char*>(Malloc(size, 0x90F4AC53));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p, 32));
        EXPECT_EQ(lastHeapRequest, static_cast<std::size_t>(size + 56));
        const BlockHeader* h = HeaderOf(p);
        EXPECT_EQ(h->origin, 0);
        EXPECT_EQ(h->pinnedCUDA, 0);
        EXPECT_EQ(h->pinnedOpenCL, 0);
        EXPECT_EQ(h->size, size);
        // The first 32-byte boundary at or after base + 24, and `size` bytes fit.
        const unsigned char* base = static_cast<const unsigned char*>(h->base);
        // With base 4112 this is 4167 rounded down to 4160, 48 bytes in; with base 4096 it is
        // 4128, 32 bytes in.
        EXPECT_EQ(p, reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(base) + 55) & ~std::uintptr_t(31)));
        // p lies at most 55 bytes past base, so the 56 extra bytes cover the worst case.
        EXPECT_LE(p + size, base + size + 56);
        for (std::int64_t i = 0; i < size; ++i)
            p[i] = 0xA5;  // ASan reports any write past the system block
        EXPECT_EQ(LiveBlocks[0], blocks + 1);
        // The counter takes the caller's size, without the 56 bytes.
        EXPECT_EQ(LiveBytes[0], bytes + size);
        // The peak may come from an earlier test, hence "at least" rather than "equal".
        EXPECT_GE(PeakLiveBytes[0], LiveBytes[0].load());
        Free(p);
        EXPECT_EQ(LiveBlocks[0], blocks);
        EXPECT_EQ(LiveBytes[0], bytes);
    }
    Free(nullptr);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Memory, RefusedRequestAlertsWithExactTextAndRetriesWhenAnswered)
{
    alertAnswered = true;
    refusals = 2;
    void* p = Malloc(1000, 0x90F4AC53);
    ASSERT_NE(p, nullptr);
    // Two refused calls with one alert each, then the call that succeeds.
    EXPECT_EQ(heapCalls, 3);
    ASSERT_EQ(alerts.size(), 2u);
    for (const Alert& a : alerts) {
        EXPECT_EQ(a.title, "Error!");
        EXPECT_EQ(a.text, FailureText("1000", "90f4ac53"));
    }
    Free(p);
}

TEST_F(Memory, RefusedRequestNobodyAnswersThrowsAfterOneAlert)
{
    // Far more refusals than needed, so a wrong retry would show as extra calls and alerts rather
    // than as a success.
    refusals = 1000;
    EXPECT_THROW(Malloc(4096, 0x546DF022), std::bad_alloc);
    EXPECT_EQ(heapCalls, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, FailureText("4096", "546df022"));
}

TEST_F(Memory, MayFailTagGivesNullWithoutAlert)
{
    refusals = 1;
    EXPECT_EQ(Malloc(1000, TagMayFail), nullptr);
    EXPECT_EQ(heapCalls, 1);
    // 0xFFFFFFFF is the smallest positive size refused outright. The 64-bit maximum would overflow
    // once the 56 bytes were added, so the check has to come before the sum.
    for (std::int64_t size : {std::int64_t(-1), std::int64_t(0xFFFFFFFF), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(Malloc(size, TagMayFail), nullptr);
        EXPECT_EQ(MallocPinned(size, TagMayFail), nullptr);
    }
    EXPECT_EQ(heapCalls, 1);  // oversize requests never reach the heap
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Memory, NegativeAndOversizeRequestsAlertOnceAndThrow)
{
    // Even when someone answers, a request that can never succeed is not retried.
    alertAnswered = true;
    struct Case {
        std::int64_t size;
        const char* shown;  // the low 32 bits as a signed number
    };
    // The text shows the size cut to 32 bits: 0x100000010 keeps 0x10 and reads 16, the 64-bit
    // maximum keeps all ones and reads -1, the minimum keeps zeros and reads 0.
    const Case cases[] = {
        {-1, "-1"},
        {-100000, "-100000"},
        {0xFFFFFFFF, "-1"},
        {0x100000010, "16"},
        {std::numeric_limits<std::int64_t>::max(), "-1"},
        {std::numeric_limits<std::int64_t>::min(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        alerts.clear();
        EXPECT_THROW(Malloc(c.size, 0x12AB), std::bad_alloc);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].text, FailureText(c.shown, "12ab"));
    }
    // The largest accepted request is one byte below the bound.
    refusals = 1;
    alertAnswered = false;
    alerts.clear();
    // The single refusal set above keeps this from really taking 4 GiB; what matters is that the
    // request reaches the heap.
    EXPECT_EQ(Malloc(0xFFFFFFFE, TagMayFail), nullptr);
    EXPECT_EQ(lastHeapRequest, std::size_t(0xFFFFFFFE) + 56);
    // heapCalls has been running since SetUp, so a count of 1 also proves that none of the cases
    // above reached the heap.
    EXPECT_EQ(heapCalls, 1);
}

TEST_F(Memory, PinnedWithoutBackendIsPlainMalloc)
{
    void* p = MallocPinned(5000, 0x77);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p, 32));
    // No page slack is added without a back-end: the size stays 5000 instead of 13192.
    EXPECT_EQ(HeaderOf(p)->size, 5000);
    EXPECT_EQ(HeaderOf(p)->pinnedCUDA, 0);
    EXPECT_EQ(HeaderOf(p)->pinnedOpenCL, 0);
    Free(p);
}

TEST_F(Memory, PinnedBlocksArePageAlignedPinnedByBothAndUnpinnedOnFree)
{
    FakeBackend cuda, opencl;
    GPUBackends[0].store(&cuda);
    GPUBackends[1].store(&opencl);
    const std::int64_t pinnedBefore[2] = {PinnedBytes[0], PinnedBytes[1]};
    const std::int64_t blocksBefore[2] = {PinnedBlocks[0], PinnedBlocks[1]};

    for (std::int64_t size : {0, 1, 4096, 10000}) {
        SCOPED_TRACE(size);
        cuda.pins.clear();
        opencl.pins.clear();
        cuda.unpins.clear();
        opencl.unpins.clear();
        unsigned char* p = static_cast<unsigned char*>(MallocPinned(size, 0x77));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p, 4096));
        const BlockHeader* h = HeaderOf(p);
        // Two pages of slack: up to 4095 bytes are lost in aligning p and up to 4095 more in
        // rounding the pinned length to whole pages.
        EXPECT_EQ(h->size, size + 8192);
        EXPECT_EQ(h->pinnedCUDA, 1);
        EXPECT_EQ(h->pinnedOpenCL, 1);
        // Whole pages: 0 gives 0, 1 and 4096 give 4096, 10000 gives 12288.
        const std::uint64_t length = (static_cast<std::uint64_t>(size) + 4095) / 4096 * 4096;
        ASSERT_EQ(cuda.pins.size(), 1u);
        EXPECT_EQ(cuda.pins[0].first, p);
        EXPECT_EQ(cuda.pins[0].second, length);
        ASSERT_EQ(opencl.pins.size(), 1u);
        EXPECT_EQ(opencl.pins[0].second, length);
        EXPECT_LE(p + length, static_cast<unsigned char*>(h->base) + size + 8192 + 56);
        for (std::int64_t i = 0; i < size; ++i)
            p[i] = 1;
        for (int k = 0; k < 2; ++k) {
            // The counters take the size with its slack, not the length given to pinMemory: for
            // size 1 they rise by 8193 although 4096 bytes are pinned.
            EXPECT_EQ(PinnedBytes[k], pinnedBefore[k] + size + 8192);
            EXPECT_EQ(PinnedBlocks[k], blocksBefore[k] + 1);
            EXPECT_GE(PeakPinnedBytes[k], PinnedBytes[k].load());
        }
        Free(p);
        EXPECT_EQ(cuda.unpins, std::vector<void*>{p});
        EXPECT_EQ(opencl.unpins, std::vector<void*>{p});
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(PinnedBytes[k], pinnedBefore[k]);
            EXPECT_EQ(PinnedBlocks[k], blocksBefore[k]);
        }
    }
}

TEST_F(Memory, PinnedLimitsAndRefusalsLeaveBlocksUnpinned)
{
    FakeBackend cuda, opencl;
    GPUBackends[0].store(&cuda);
    GPUBackends[1].store(&opencl);

    // Limit 0: no pinMemory call at all, block still page-aligned.
    MaxTotalPinnedBytes[0].store(0);
    void* p = MallocPinned(100, 0x77);
    EXPECT_TRUE(Aligned(p, 4096));
    EXPECT_EQ(HeaderOf(p)->pinnedCUDA, 0);
    EXPECT_EQ(HeaderOf(p)->pinnedOpenCL, 1);  // asked independently under its own limit
    EXPECT_TRUE(cuda.pins.empty());
    Free(p);
    // Free asks a back-end to unpin just when the header says that back-end pinned the block.
    EXPECT_TRUE(cuda.unpins.empty());

    // The caller's size plus what is pinned must stay below the limit.
    const std::uint64_t pinned = static_cast<std::uint64_t>(PinnedBytes[0].load());
    // The sum pinned + 5000 is not below a limit of pinned + 5000, so the first try stays
    // unpinned; one more byte of room lets the second through. The 8192 bytes of slack do not
    // count towards the limit.
    for (std::uint64_t slack : {std::uint64_t(5000), std::uint64_t(5001)}) {
        MaxTotalPinnedBytes[0].store(pinned + slack);
        p = MallocPinned(5000, 0x77);
        EXPECT_EQ(HeaderOf(p)->pinnedCUDA, slack == 5001 ? 1 : 0) << slack;
        Free(p);
    }

    // A back-end that refuses leaves the block unpinned, not failed.
    MaxTotalPinnedBytes[0].store(std::numeric_limits<std::uint64_t>::max());
    cuda.accept = false;
    p = MallocPinned(100, 0x77);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(p)->pinnedCUDA, 0);
    Free(p);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Memory, PinnedFailureNamesSizePlusPageSlack)
{
    FakeBackend cuda;
    GPUBackends[0].store(&cuda);
    refusals = 1;
    EXPECT_THROW(MallocPinned(1000, 0xBEEF), std::bad_alloc);
    ASSERT_EQ(alerts.size(), 1u);
    // The text names 1000 + 8192; the further 56 bytes reach the heap but are not mentioned.
    EXPECT_EQ(alerts[0].text, FailureText("9192", "beef"));
    EXPECT_EQ(lastHeapRequest, std::size_t(1000 + 8192 + 56));

    // A negative size must not slip through once the slack is added.
    alerts.clear();
    // With the slack, -100 becomes 8092 and -8192 becomes 0, both sizes Malloc accepts, so the
    // sign must be checked on the caller's size.
    EXPECT_THROW(MallocPinned(-100, 0xBEEF), std::bad_alloc);
    EXPECT_EQ(MallocPinned(-8192, TagMayFail), nullptr);
    // The one alert is from the first call; the second carries TagMayFail and stays silent.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(cuda.pins.empty());
}

TEST(MemoryLimits, PinnedLimitFromMegabytes)
{
    const std::uint64_t unlimited = 0x7FFFFFFFFFFFFFFFull;
    EXPECT_EQ(PinnedLimitFromMegabytes(-1), unlimited);
    EXPECT_EQ(PinnedLimitFromMegabytes(-7), unlimited);
    EXPECT_EQ(PinnedLimitFromMegabytes(0), 0u);
    EXPECT_EQ(PinnedLimitFromMegabytes(3), 3u << 20);
    // 2^50 megabytes are 2^70 bytes, more than 64 bits hold, so the result is clamped instead of
    // wrapping to 0.
    EXPECT_EQ(PinnedLimitFromMegabytes(std::int64_t(1) << 50), unlimited);
}

TEST_F(Memory, StandardAllocatorUsesTheManager)
{
    // Called through the base interface; the change in LiveBlocks shows that the request went
    // through the manager's bookkeeping.
    BaseAllocator& allocator = DefaultStandardAllocator;
    const std::int64_t blocks = LiveBlocks[0];
    void* p = allocator.Allocate(64, 0x546DF022);
    EXPECT_TRUE(Aligned(p, 32));
    EXPECT_EQ(LiveBlocks[0], blocks + 1);
    allocator.Free(p);
    EXPECT_EQ(LiveBlocks[0], blocks);
    EXPECT_EQ(allocator.Allocate(-5, TagMayFail), nullptr);
}

} // namespace
