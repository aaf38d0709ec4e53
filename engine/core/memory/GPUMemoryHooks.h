#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// What the memory manager needs of the GPU layer, which sits above core:
// page-locking of MallocPinned blocks by the running back-ends, and device
// blocks for the GPU kind of scratch memory (GrowingMemoryStack). Core owns
// these two interfaces; the GPU layer implements them and registers itself
// (SetGPUMemoryHooks), so core never includes or links the GPU layer. While
// nothing is registered no back-end runs: pinned blocks are plain blocks and
// the GPU kind of scratch memory is host memory.

// The memory operations of one GPU back-end (the GPU layer's GPUApi derives
// from it). Device blocks live in the calling thread's context.
class GPUMemoryBackend {
public:
    virtual ~GPUMemoryBackend() = default;

    // A device block; 0 (after the back-end has logged why) when the thread
    // has no context. A block the device refuses is thrown.
    virtual GPUDeviceHandle mallocGPU(std::uint64_t size) = 0;
    virtual void freeGPU(GPUDeviceHandle buffer) = 0;
    // Page-locks `length` bytes (a multiple of 4096) at a page-aligned host
    // address; false when it cannot.
    virtual bool pinMemory(void* address, std::uint64_t length) = 0;
    virtual void unpinMemory(void* address) = 0;
};

// The GPU layer's answers to the memory manager.
class GPUMemoryHooks {
public:
    // The running back-end of an index (0 CUDA, 1 OpenCL); null when that
    // back-end does not run.
    virtual GPUMemoryBackend* RunningBackend(int index) = 0;
    // The back-end index of the calling thread's GPU slot; -1 when the
    // thread holds no slot.
    virtual int ThreadBackendIndex() = 0;
    // Throw the GPU layer's error (never return): a device block is to be
    // freed on a thread that no device serves (logged first), or a device
    // allocation gave nothing because the thread has no context (the
    // back-end has logged it).
    [[noreturn]] virtual void ThrowFreeWithoutDevice() = 0;
    [[noreturn]] virtual void ThrowAllocationWithoutContext() = 0;

protected:
    ~GPUMemoryHooks() = default;
};

// Registers the GPU layer's hooks (null: none). The GPU layer does it when
// it is loaded and again when its manager starts; the hooks object lives
// for the whole process.
void SetGPUMemoryHooks(GPUMemoryHooks* hooks);

// The memory manager's questions, answered as "no GPU" while nothing is
// registered.
GPUMemoryBackend* RunningGPUMemoryBackend(int index);
GPUMemoryBackend* ThreadGPUMemoryBackend();
int ThreadGPUMemoryBackendIndex();
// Throw through the hooks (see above); without hooks there can be no device
// block, and reaching them is a logic error.
[[noreturn]] void ThrowGPUFreeWithoutDevice();
[[noreturn]] void ThrowGPUAllocationWithoutContext();
