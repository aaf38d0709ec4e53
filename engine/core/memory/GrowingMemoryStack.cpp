#include "core/memory/GrowingMemoryStack.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/errors/ErrorAlert.h"
#include "core/memory/GPUMemoryHooks.h"
#include "core/memory/Memory.h"
#include "core/memory/MemoryStackOverflow.h"

namespace {

// The imbalance at destruction is reported once per process.
std::atomic<bool> imbalanceReported{false};

// Rounds up to a multiple of `step` (a power of two); negative or
// overflowing sizes saturate, so the allocator refuses them.
std::int64_t RoundUp(std::int64_t size, std::int64_t step)
{
    if (size < 0 || size > INT64_MAX - (step - 1))
        return INT64_MAX;
    return (size + step - 1) & ~(step - 1);
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

[[noreturn]] void Overflow(const char* function)
{
    ShowErrorAlert("Error!", "Memory stack overflow!", function, 405);
    throw MemoryStackOverflow();
}

}

GrowingMemoryStack::GrowingMemoryStack()
{
    std::memset(blockOf, 0, sizeof blockOf);
    std::memset(capacityOf, 0, sizeof capacityOf);
    std::memset(inUse, 0, sizeof inUse);
    frameDepth = 0;
    std::memset(frameBlocks, 0, sizeof frameBlocks);
    std::memset(frameKind, 0, sizeof frameKind);
    std::memset(gpuOnHost, 0, sizeof gpuOnHost);
}

GrowingMemoryStack::~GrowingMemoryStack()
{
    if (frameDepth != 0 && !imbalanceReported.exchange(true)) {
        char text[64];
        std::snprintf(text, sizeof text, "Balance: %i", int(frameDepth));
        ShowErrorAlert("Error!", text, "~GrowingMemoryStack", 704);
    }
    // The stack owns its blocks: after an imbalance the blocks of the frames
    // still pushed go too, since nobody can pop them any more.
    FreeCached(true);
}

void GrowingMemoryStack::CheckFrameRoom(const char* function)
{
    if (frameDepth >= MaxFrames)
        Overflow(function);
}

void GrowingMemoryStack::PushFrame(std::int32_t kind, std::int64_t blocks)
{
    frameKind[frameDepth] = kind;
    frameBlocks[frameDepth] = blocks;
    ++frameDepth;
}

void GrowingMemoryStack::FreeSlot(std::int32_t kind, int slot)
{
    void* block = blockOf[kind][slot];
    if (block != nullptr) {
        if (kind == MemoryGPU && !gpuOnHost[slot]) {
            GPUMemoryBackend* api = ThreadGPUMemoryBackend();
            if (api == nullptr) {
                // No context on this thread to free the device block in.
                ThrowGPUFreeWithoutDevice();
            }
            api->freeGPU(reinterpret_cast<GPUDeviceHandle>(block));
        } else {
            Free(block);
        }
    }
    blockOf[kind][slot] = nullptr;
    capacityOf[kind][slot] = 0;
    if (kind == MemoryGPU)
        gpuOnHost[slot] = false;
}

void* GrowingMemoryStack::DoAllocate(std::int64_t size, std::int32_t kind, std::uint32_t tag)
{
    if (!ValidKind(kind))
        throw std::invalid_argument("GrowingMemoryStack: unknown memory kind");
    const std::int64_t c = inUse[kind];
    if (c > MaxBlocks - 1)
        Overflow("DoAllocate");

    // A GPU request from a thread that no device serves takes host memory.
    GPUMemoryBackend* api = kind == MemoryGPU ? ThreadGPUMemoryBackend() : nullptr;
    const bool onHost = kind != MemoryGPU || api == nullptr;

    std::int64_t* capacity = capacityOf[kind];
    void** block = blockOf[kind];
    if (size >= 0 && (capacity[c] < size || kind == MemoryGPU)) {
        std::int64_t best = -1;
        for (std::int64_t i = c; i < MaxBlocks && capacity[i] != 0; ++i) {
            // Only blocks of the same sort fit: host memory cached for the
            // GPU kind is no device memory, and the other way round.
            if (kind == MemoryGPU && gpuOnHost[i] != onHost)
                continue;
            if (capacity[i] >= size && (best < 0 || capacity[i] < capacity[best]))
                best = i;
        }
        if (best >= 0 && best != c) {
            std::swap(block[c], block[best]);
            std::swap(capacity[c], capacity[best]);
            if (kind == MemoryGPU)
                std::swap(gpuOnHost[c], gpuOnHost[best]);
        }
    }

    const bool sortMismatch = kind == MemoryGPU && capacity[c] != 0 && gpuOnHost[c] != onHost;
    if (size < 0 || capacity[c] < size || sortMismatch) {
        FreeSlot(kind, int(c));
        void* fresh = nullptr;
        std::int64_t taken = size;
        if (kind == MemoryHost) {
            fresh = Malloc(size, tag);
        } else if (kind == MemoryPinned) {
            fresh = MallocPinned(size, tag);
        } else {
            taken = RoundUp(size, 16);
            if (onHost) {
                fresh = Malloc(taken, tag);
                if (fresh == nullptr)
                    throw std::bad_alloc();  // GPU requests have no null result
            } else {
                fresh = reinterpret_cast<void*>(api->mallocGPU(std::uint64_t(taken)));
                // The back-end has reported why it gave nothing (no context).
                if (fresh == nullptr)
                    ThrowGPUAllocationWithoutContext();
            }
        }
        if (fresh == nullptr)
            return nullptr;  // TagMayFail: the slot stays empty
        block[c] = fresh;
        capacity[c] = taken;
        if (kind == MemoryGPU)
            gpuOnHost[c] = onHost;
    }
    inUse[kind] = c + 1;
    return block[c];
}

void* GrowingMemoryStack::AllocateList(std::uint32_t tag, std::int64_t count, const std::int64_t* sizes,
                                       void** out)
{
    CheckFrameRoom("Allocate");
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i)
        total = SaturatingAdd(total, RoundUp(sizes[i], 32));
    void* block = nullptr;
    if (total > 0)
        block = DoAllocate(total, MemoryHost, tag);
    PushFrame(MemoryHost, block != nullptr ? 1 : 0);
    std::int64_t offset = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (sizes[i] == 0 || block == nullptr) {
            out[i] = nullptr;
        } else {
            out[i] = static_cast<char*>(block) + offset;
            offset += RoundUp(sizes[i], 32);
        }
    }
    return block;
}

std::int64_t GrowingMemoryStack::AllocateGPUList(std::uint32_t tag, std::int64_t count,
                                                 const std::int64_t* sizes, GPUBufferRef* out, bool array)
{
    CheckFrameRoom("AllocateGPU");
    // OpenCL gives every buffer an object of its own; CUDA and host memory
    // pack sub-buffers at 256-byte steps.
    const bool openCL = ThreadGPUMemoryBackend() != nullptr && ThreadGPUMemoryBackendIndex() == 1;
    const std::int64_t limit = openCL ? 0 : CUDAGroupBytes;

    std::int64_t taken = 0;
    try {
        std::int64_t first = 0;
        while (first < count) {
            // A group takes pairs while its total so far is within the limit.
            std::int64_t total = 0;
            std::int64_t end = first;
            while (end < count && total <= limit) {
                total = SaturatingAdd(total, openCL ? (sizes[end] < 0 ? INT64_MAX : sizes[end])
                                                    : RoundUp(sizes[end], 256));
                ++end;
            }
            GPUDeviceHandle base = 0;
            if (total > 0) {
                base = reinterpret_cast<GPUDeviceHandle>(DoAllocate(total, MemoryGPU, tag));
                ++taken;
            }
            std::int64_t offset = 0;
            for (std::int64_t i = first; i < end; ++i) {
                GPUBufferRef ref;
                if (array || sizes[i] != 0)
                    ref.handle = base + GPUDeviceHandle(offset);
                if (sizes[i] != 0)
                    offset += openCL ? sizes[i] : RoundUp(sizes[i], 256);
                out[i] = ref;
            }
            first = end;
        }
    } catch (...) {
        // Give back what this frame already took: the blocks stay cached but
        // no frame remains pushed.
        inUse[MemoryGPU] -= taken;
        throw;
    }
    PushFrame(MemoryGPU, taken);
    return taken;
}

std::int64_t GrowingMemoryStack::AllocateGPUArray(std::uint32_t tag, std::int64_t count,
                                                  const std::int64_t sizes[], GPUBufferRef out[])
{
    if (count < 1)
        throw std::invalid_argument("AllocateGPUArray: no buffers");
    return AllocateGPUList(tag, count, sizes, out, true);
}

void* GrowingMemoryStack::AllocateBlock(std::int64_t size, std::uint32_t tag)
{
    CheckFrameRoom("AllocateBlock");
    void* block = DoAllocate(size, MemoryHost, tag);
    PushFrame(MemoryHost, block != nullptr || size == 0 ? 1 : 0);
    return block;
}

void* GrowingMemoryStack::AllocatePinnedBlock(std::int64_t size, std::uint32_t tag)
{
    CheckFrameRoom("AllocatePinnedBlock");
    void* block = DoAllocate(size, MemoryPinned, tag);
    PushFrame(MemoryPinned, block != nullptr || size == 0 ? 1 : 0);
    return block;
}

void GrowingMemoryStack::Release()
{
    if (frameDepth <= 0) {
        // Called on cleanup paths, where throwing would end the process: the
        // alert is the report, and the stack stays as it is.
        ShowErrorAlert("Error!", "Memory stack underflow!", "Release", 405);
        return;
    }
    --frameDepth;
    const std::int32_t kind = frameKind[frameDepth];
    inUse[kind] -= frameBlocks[frameDepth];
    frameBlocks[frameDepth] = 0;
}

void GrowingMemoryStack::FreeUnused()
{
    // Every slot above the ones in use is looked at, not only the leading run:
    // a failed allocation can leave an empty slot below cached blocks.
    for (std::int32_t kind = 0; kind < 3; ++kind)
        for (std::int64_t i = inUse[kind]; i < MaxBlocks; ++i)
            if (capacityOf[kind][i] != 0 || blockOf[kind][i] != nullptr)
                FreeSlot(kind, int(i));
}

void GrowingMemoryStack::FreeCached(bool includeInUse) noexcept
{
    for (std::int32_t kind = 0; kind < 3; ++kind) {
        for (std::int64_t i = includeInUse ? 0 : inUse[kind]; i < MaxBlocks; ++i) {
            if (capacityOf[kind][i] == 0 && blockOf[kind][i] == nullptr)
                continue;
            try {
                FreeSlot(kind, int(i));
            } catch (...) {
                // A device block that cannot be freed here (no context on this
                // thread, or the device failed) is beyond our reach; the GPU
                // layer has logged it.
                blockOf[kind][i] = nullptr;
                capacityOf[kind][i] = 0;
            }
        }
    }
}

std::int64_t GrowingMemoryStack::UsedBytes(std::int32_t kind) const
{
    if (!ValidKind(kind))
        return 0;
    std::int64_t sum = 0;
    for (int i = 0; i < MaxBlocks; ++i)
        sum += capacityOf[kind][i];
    return sum;
}
