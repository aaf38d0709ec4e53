#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The engine's memory manager. Every buffer is asked for with its size and a
// 32-bit call-site tag (a constant per call site, shown in the failure
// alert). A refused request shows a blocking alert naming size and tag; when
// a person dismissed it the request is tried again, otherwise (nobody could
// answer, or the request can never succeed) it throws std::bad_alloc. Tag
// TagMayFail asks for null instead, with no alert.

// Asks for a null result on failure instead of the alert.
constexpr std::uint32_t TagMayFail = 1;

// Requests of this many bytes or more (and negative sizes) are refused
// without asking the heap.
constexpr std::int64_t MaxRequestBytes = 0xFFFFFFFF;

// Slack of every block: header plus alignment.
constexpr std::int64_t BlockOverhead = 56;
// Extra bytes a pinned request asks for, so the block can start on a page.
constexpr std::int64_t PinnedExtraBytes = 8192;
constexpr std::int64_t PinnedPageSize = 4096;

// The 24 bytes that end at every address handed out.
struct BlockHeader {
    std::int32_t origin;        // 0: the system heap, the only source there is
    std::uint8_t pinnedCUDA;    // 1 while the CUDA back-end holds the block page-locked
    std::uint8_t pinnedOpenCL;  // 1 while the OpenCL back-end holds the block page-locked
    std::int64_t size;          // bytes requested from the system block (pinned: size + 8192)
    void* base;                 // the system block, given back to the heap
};
static_assert(sizeof(BlockHeader) == 24, "the header must fill exactly 24 bytes");

// A block of at least `size` bytes, 32-byte aligned; never null unless `tag`
// is TagMayFail (see above for refusals).
void* Malloc(std::int64_t size, std::uint32_t tag);

// As Malloc, but when a GPU back-end runs the block is 4096-byte aligned and
// page-locked by each back-end that accepts it (within its pinned limit).
void* MallocPinned(std::int64_t size, std::uint32_t tag);

// Gives back a block of Malloc or MallocPinned (unpinning it first); null is
// ignored.
void Free(void* block);

// The header of a block handed out by Malloc or MallocPinned.
inline BlockHeader* HeaderOf(void* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
}

// Statistics. Index of the per-origin counters: 0 (the system heap); of the
// pinned counters: 0 CUDA, 1 OpenCL. Only PinnedBytes takes part in decisions.
constexpr int MemoryOriginCount = 1;
extern std::atomic<std::int64_t> LiveBlocks[MemoryOriginCount];
extern std::atomic<std::int64_t> LiveBytes[MemoryOriginCount];
extern std::atomic<std::int64_t> PeakLiveBytes[MemoryOriginCount];
extern std::atomic<std::int64_t> PinnedBlocks[2];
extern std::atomic<std::int64_t> PinnedBytes[2];
extern std::atomic<std::int64_t> PeakPinnedBytes[2];

// Upper bounds of pinned bytes per back-end (0 CUDA, 1 OpenCL); all ones
// (no limit) until the desktop application's options set them.
extern std::atomic<std::uint64_t> MaxTotalPinnedBytes[2];

// A limit from its preference in megabytes: -1 (and any other negative
// value) means unlimited (0x7FFFFFFFFFFFFFFF); larger values than fit are
// saturated there too; otherwise v x 2^20.
std::uint64_t PinnedLimitFromMegabytes(std::int64_t megabytes);

// The system heap behind the manager: malloc and free unless replaced. Tests
// replace it to make requests fail; null arguments restore the defaults.
using HeapAllocateFunction = void* (*)(std::size_t bytes);
using HeapFreeFunction = void (*)(void* base);
void SetSystemHeap(HeapAllocateFunction allocate, HeapFreeFunction release);
