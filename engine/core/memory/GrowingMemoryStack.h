#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/memory/GPUBufferRef.h"

// Kinds of scratch memory.
enum MemoryKind : std::int32_t {
    MemoryHost = 0,    // Malloc
    MemoryGPU = 1,     // device memory of the calling thread's GPU back-end
    MemoryPinned = 2,  // MallocPinned (page-locked when a GPU back-end runs)
};

// Per-thread scratch memory taken and given back in frames like a stack.
// Popped blocks stay cached, so the next tile (or call) of the same or a
// smaller size allocates nothing. One owner thread at a time; no lock.
//
// While no GPU manager runs (or the calling thread holds no GPU slot) the GPU
// kind is served from host memory: its "device handles" are host addresses.
//
// Misuse never indexes past the tables: a 65th block of one kind in use or a
// 65th frame shows the alert "Memory stack overflow!" once and throws
// MemoryStackOverflow; popping a frame that was never pushed shows an alert
// and changes nothing.
class GrowingMemoryStack {
public:
    static constexpr int MaxBlocks = 64;
    static constexpr int MaxFrames = 64;
    // Device blocks on CUDA hold groups of sub-buffers up to about this size.
    static constexpr std::int64_t CUDAGroupBytes = 0x3200000;

    GrowingMemoryStack();
    ~GrowingMemoryStack();
    GrowingMemoryStack(const GrowingMemoryStack&) = delete;
    GrowingMemoryStack& operator=(const GrowingMemoryStack&) = delete;

    // Allocate(tag, &p1, size1, &p2, size2, ..., nullptr): pushes one host
    // frame holding all buffers in one block, each at a 32-byte step; a size
    // of 0 gives null. Returns the block (null when all sizes are 0, or when
    // tag TagMayFail was refused: then every buffer is null and the frame
    // holds no block, so Release still balances).
    template <typename... Args>
    void* Allocate(std::uint32_t tag, Args... args)
    {
        static_assert(sizeof...(Args) % 2 == 1, "pairs of (out pointer, size) ended by nullptr");
        constexpr std::size_t n = sizeof...(Args) / 2;
        std::int64_t sizes[n + 1];
        void* results[n + 1];
        CollectSizes(sizes, args...);
        void* block = AllocateList(tag, std::int64_t(n), sizes, results);
        Deliver(results, args...);
        return block;
    }

    // AllocateGPU(tag, &ref1, size1, ..., nullptr): pushes one GPU frame and
    // fills each GPUBufferRef (offset 0; size 0 gives handle 0). Returns how
    // many blocks the frame took. On CUDA (and on host memory) sizes are
    // rounded to 256 bytes and packed into blocks of about 50 MiB; on OpenCL
    // every non-empty buffer is a block of its own. A failure (GPUError,
    // std::bad_alloc) leaves no frame pushed.
    template <typename... Args>
    std::int64_t AllocateGPU(std::uint32_t tag, Args... args)
    {
        static_assert(sizeof...(Args) % 2 == 1, "pairs of (GPUBufferRef*, size) ended by nullptr");
        constexpr std::size_t n = sizeof...(Args) / 2;
        std::int64_t sizes[n + 1];
        GPUBufferRef results[n + 1];
        CollectGPUSizes(sizes, args...);
        const std::int64_t blocks = AllocateGPUList(tag, std::int64_t(n), sizes, results, false);
        DeliverGPU(results, args...);
        return blocks;
    }

    // The same over arrays; here every record, a zero-size one included,
    // receives its block + offset. `count` >= 1.
    std::int64_t AllocateGPUArray(std::uint32_t tag, std::int64_t count, const std::int64_t sizes[],
                                  GPUBufferRef out[]);

    // Pushes a frame with one host (page-locked) block of at least `size`
    // bytes and returns it.
    void* AllocateBlock(std::int64_t size, std::uint32_t tag);
    void* AllocatePinnedBlock(std::int64_t size, std::uint32_t tag);

    // Pops the most recent frame; its blocks stay cached.
    void Release();

    // Frees the cached blocks that are not in use (GPU blocks through the
    // calling thread's back-end, whose GPUError passes on).
    void FreeUnused();

    // Bytes held in cached blocks of a kind, in use or not.
    std::int64_t UsedBytes(std::int32_t kind) const;

    // Takes one block of a kind without pushing a frame.
    void* DoAllocate(std::int64_t size, std::int32_t kind, std::uint32_t tag);

    std::int64_t FrameDepth() const { return frameDepth; }
    std::int64_t InUse(std::int32_t kind) const { return ValidKind(kind) ? inUse[kind] : 0; }

private:
    static bool ValidKind(std::int32_t kind) { return kind >= 0 && kind < 3; }

    void* AllocateList(std::uint32_t tag, std::int64_t count, const std::int64_t* sizes, void** out);
    std::int64_t AllocateGPUList(std::uint32_t tag, std::int64_t count, const std::int64_t* sizes,
                                 GPUBufferRef* out, bool array);
    // Alerts and throws when no further frame can be pushed.
    void CheckFrameRoom(const char* function);
    void PushFrame(std::int32_t kind, std::int64_t blocks);
    void FreeSlot(std::int32_t kind, int slot);
    void FreeCached(bool includeInUse) noexcept;

    template <typename T, typename S, typename... Rest>
    static void CollectSizes(std::int64_t* sizes, T**, S size, Rest... rest)
    {
        static_assert(std::is_integral<S>::value, "sizes are integers");
        *sizes = ToSize(size);
        CollectSizes(sizes + 1, rest...);
    }
    static void CollectSizes(std::int64_t*, std::nullptr_t) {}

    template <typename T, typename S, typename... Rest>
    static void Deliver(void* const* results, T** out, S, Rest... rest)
    {
        *out = static_cast<T*>(*results);
        Deliver(results + 1, rest...);
    }
    static void Deliver(void* const*, std::nullptr_t) {}

    template <typename S, typename... Rest>
    static void CollectGPUSizes(std::int64_t* sizes, GPUBufferRef*, S size, Rest... rest)
    {
        static_assert(std::is_integral<S>::value, "sizes are integers");
        *sizes = ToSize(size);
        CollectGPUSizes(sizes + 1, rest...);
    }
    static void CollectGPUSizes(std::int64_t*, std::nullptr_t) {}

    template <typename S, typename... Rest>
    static void DeliverGPU(const GPUBufferRef* results, GPUBufferRef* out, S, Rest... rest)
    {
        *out = *results;
        DeliverGPU(results + 1, rest...);
    }
    static void DeliverGPU(const GPUBufferRef*, std::nullptr_t) {}

    // Unsigned sizes beyond the signed range become -1, which is refused.
    template <typename S>
    static std::int64_t ToSize(S size)
    {
        if (std::is_unsigned<S>::value && static_cast<std::uint64_t>(size) > std::uint64_t(INT64_MAX))
            return -1;
        return static_cast<std::int64_t>(size);
    }

    void* blockOf[3][MaxBlocks];
    std::int64_t capacityOf[3][MaxBlocks];
    std::int64_t inUse[3];
    std::int64_t frameDepth;
    std::int64_t frameBlocks[MaxFrames];
    std::int32_t frameKind[MaxFrames];
    // For the GPU kind: whether the cached block is host memory (taken while
    // no device served the thread), so it is freed the way it was taken.
    bool gpuOnHost[MaxBlocks];
};
