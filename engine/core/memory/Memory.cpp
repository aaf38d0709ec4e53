/*
 * Hands out aligned host blocks carved from larger system-heap blocks, with a header just below
 * each returned address. A request passes the size test and retry loop, is aligned and counted,
 * and a pinned one is then offered to the running GPU back-ends. Freeing reads the header to undo
 * recorded pins, lower the counters by the recorded size and return the original heap address.
 * Counters, pinned limits and heap function pointers are shared between threads as atomics, while
 * one mutex covers the pinning step.
 */
#include "core/memory/Memory.h"

#include "core/errors/ErrorAlert.h"
#include "core/memory/AtomicAdd64.h"
#include "core/memory/GPUMemoryHooks.h"
#include "platform/RecursiveMutex.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

std::atomic<std::int64_t> LiveBlocks[MemoryOriginCount] = {};
std::atomic<std::int64_t> LiveBytes[MemoryOriginCount] = {};
std::atomic<std::int64_t> PeakLiveBytes[MemoryOriginCount] = {};
std::atomic<std::int64_t> PinnedBlocks[2] = {};
std::atomic<std::int64_t> PinnedBytes[2] = {};
std::atomic<std::int64_t> PeakPinnedBytes[2] = {};
std::atomic<std::uint64_t> MaxTotalPinnedBytes[2] = {std::numeric_limits<std::uint64_t>::max(),
                                                     std::numeric_limits<std::uint64_t>::max()};

namespace {

constexpr std::uint32_t MallocAlertLine = 255;

std::atomic<HeapAllocateFunction> heapAllocate{&std::malloc};
std::atomic<HeapFreeFunction> heapFree{&std::free};

// Serialises the pinning step (limit test, pinMemory, counters) of
// concurrent pinned requests.
platform::RecursiveMutex& PinRegion()
{
    // Built on first use, so a pinned request made during static initialisation still finds a
    // constructed mutex.
    static platform::RecursiveMutex region;
    return region;
}

void RaisePeak(std::atomic<std::int64_t>& peak, std::int64_t total)
{
    std::int64_t seen = peak.load();
    // A failed exchange reloads seen: with total 150 and a peak just raised from 100 to 200 by
    // another thread, the loop ends without lowering it.
    while (total > seen && !peak.compare_exchange_weak(seen, total)) {
    }
}

void AddToCounters(std::atomic<std::int64_t>& blocks, std::atomic<std::int64_t>& bytes,
                   std::atomic<std::int64_t>& peak, std::int64_t size)
{
    AtomicAdd64(&blocks, 1);
    // The total comes from the add's own result; rereading bytes could miss a high point that
    // another thread's subtraction has already undone.
    RaisePeak(peak, AtomicAdd64(&bytes, size) + size);
}

void SubtractFromCounters(std::atomic<std::int64_t>& blocks, std::atomic<std::int64_t>& bytes, std::int64_t size)
{
    AtomicAdd64(&blocks, -1);
    AtomicAdd64(&bytes, -size);
}

// Gets a system block for `size` + `extra` bytes of payload (plus the block
// overhead). A refusal with TagMayFail gives null. Otherwise the user sees
// the alert; the request is tried again only when a person dismissed it and
// the request can succeed at all, else std::bad_alloc ends it, so a process
// without a display never loops on a request nobody can satisfy.
void* SystemBlock(std::int64_t size, std::int64_t extra, std::uint32_t tag)
{
    // Negative sizes and sizes at or above the bound are refused without
    // asking the heap; the test is written so that nothing overflows.
    const bool absurd = size < 0 || size >= MaxRequestBytes - extra;
    const std::uint64_t requested = static_cast<std::uint64_t>(size) + static_cast<std::uint64_t>(extra);
    for (;;) {
        if (!absurd) {
            // The function is loaded on each attempt, so a retry uses the heap installed by then.
            void* base = heapAllocate.load()(static_cast<std::size_t>(requested + BlockOverhead));
            if (base != nullptr)
                return base;
        }
        if (tag == TagMayFail)
            return nullptr;
        char message[512];
        std::snprintf(message, sizeof message,
                      "Dovrin (64 bit) cannot get free memory block from the operating system (or plug-in host)."
                      "\n(%i-byte memory block is requested from: %x)\n\n"
                      "Please make more memory available for application and retry.",
                      static_cast<int>(static_cast<std::uint32_t>(requested)), static_cast<unsigned>(tag));
        const bool answered = ShowErrorAlert("Error!", message, "Malloc", MallocAlertLine);
        if (absurd || !answered)
            throw std::bad_alloc();
    }
}

unsigned char* AlignUp(void* base, std::uintptr_t offset, std::uintptr_t alignment)
{
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base) + offset;
    address = (address + alignment - 1) & ~(alignment - 1);
    return reinterpret_cast<unsigned char*>(address);
}

void* Carve(void* base, std::uintptr_t alignment, std::int64_t systemSize)
{
    // With base 0x1010 and alignment 32, adding 24 gives 0x1028, which rounds up to 0x1040; the
    // header then fills 0x1028 to 0x103F. The shift is at most 24 + 31 = 55 bytes, within the
    // overhead.
    unsigned char* block = AlignUp(base, sizeof(BlockHeader), alignment);
    BlockHeader* header = HeaderOf(block);
    header->origin = 0;
    header->pinnedCUDA = 0;
    header->pinnedOpenCL = 0;
    header->size = systemSize;
    header->base = base;
    AddToCounters(LiveBlocks[0], LiveBytes[0], PeakLiveBytes[0], systemSize);
    return block;
}

} // namespace

void* Malloc(std::int64_t size, std::uint32_t tag)
{
    void* base = SystemBlock(size, 0, tag);
    if (base == nullptr)
        return nullptr;
    return Carve(base, 32, size);
}

void* MallocPinned(std::int64_t size, std::uint32_t tag)
{
    GPUMemoryBackend* backends[2] = {RunningGPUMemoryBackend(0), RunningGPUMemoryBackend(1)};
    if (backends[0] == nullptr && backends[1] == nullptr)
        return Malloc(size, tag);

    void* base = SystemBlock(size, PinnedExtraBytes, tag);
    if (base == nullptr)
        return nullptr;
    // Page-aligned, with at least `size` bytes after it: base + 24 + 4095 +
    // size stays inside the size + 8192 + 56 bytes of the system block.
    void* block = Carve(base, PinnedPageSize, size + PinnedExtraBytes);
    BlockHeader* header = HeaderOf(block);

    // Pinning covers whole pages: 5000 becomes 8192. The rounded end stays inside the system
    // block, since 24 + 4095 + size + 4095 is less than size + 8192 + 56.
    const std::uint64_t length =
        (static_cast<std::uint64_t>(size) + PinnedPageSize - 1) & ~static_cast<std::uint64_t>(PinnedPageSize - 1);
    platform::RecursiveMutexLock hold(PinRegion());
    for (int k = 0; k < 2; ++k) {
        if (backends[k] == nullptr)
            continue;
        const std::uint64_t pinned = static_cast<std::uint64_t>(PinnedBytes[k].load());
        // A sum equal to the limit is already refused. A back-end skipped here or declining below
        // does not fail the request; the block is still returned, just not pinned by it.
        if (!(pinned + static_cast<std::uint64_t>(size) < MaxTotalPinnedBytes[k].load()))
            continue;
        if (!backends[k]->pinMemory(block, length))
            continue;
        if (k == 0)
            header->pinnedCUDA = 1;
        else
            header->pinnedOpenCL = 1;
        // Counted before the lock is released, so the next request's limit test includes these
        // bytes.
        AddToCounters(PinnedBlocks[k], PinnedBytes[k], PeakPinnedBytes[k], header->size);
    }
    return block;
}

void Free(void* block)
{
    if (block == nullptr)
        return;
    BlockHeader* header = HeaderOf(block);
    std::uint8_t* flags[2] = {&header->pinnedCUDA, &header->pinnedOpenCL};
    for (int k = 0; k < 2; ++k) {
        if (*flags[k] == 0)
            continue;
        GPUMemoryBackend* backend = RunningGPUMemoryBackend(k);
        if (backend == nullptr)
            continue;
        // Must precede the heap release below, while the block still belongs to this manager.
        backend->unpinMemory(block);
        *flags[k] = 0;
        SubtractFromCounters(PinnedBlocks[k], PinnedBytes[k], header->size);
    }
    SubtractFromCounters(LiveBlocks[header->origin], LiveBytes[header->origin], header->size);
    // The header lies inside the system block, so nothing may read it after this call.
    heapFree.load()(header->base);
}

std::uint64_t PinnedLimitFromMegabytes(std::int64_t megabytes)
{
    constexpr std::uint64_t unlimited = 0x7FFFFFFFFFFFFFFFull;
    // 512 gives 536870912. The largest value shifted is 8796093022207 (2^43 - 1), whose result
    // still lies below 2^63.
    if (megabytes < 0 || megabytes > static_cast<std::int64_t>(unlimited >> 20))
        return unlimited;
    return static_cast<std::uint64_t>(megabytes) << 20;
}

void SetSystemHeap(HeapAllocateFunction allocate, HeapFreeFunction release)
{
    // Blocks already handed out go to whichever release function is stored when Free runs, so it
    // must accept them too.
    heapAllocate.store(allocate != nullptr ? allocate : &std::malloc);
    heapFree.store(release != nullptr ? release : &std::free);
}
