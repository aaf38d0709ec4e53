/*
 * Holds one process-wide pointer to the GPU layer's hooks and passes the memory manager's
 * questions through it. Each call loads the pointer afresh; null yields a null back-end, index -1
 * or, in the throwing functions, a logic_error.
 */
#include "core/memory/GPUMemoryHooks.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<GPUMemoryHooks*> registeredHooks{nullptr};

GPUMemoryHooks* Hooks()
{
    return registeredHooks.load(std::memory_order_acquire);
}

}

void SetGPUMemoryHooks(GPUMemoryHooks* hooks)
{
    // Pairs with the acquire load in Hooks: a thread that sees the pointer also sees the object as
    // it was set up before registration.
    registeredHooks.store(hooks, std::memory_order_release);
}

GPUMemoryBackend* RunningGPUMemoryBackend(int index)
{
    GPUMemoryHooks* hooks = Hooks();
    return hooks != nullptr ? hooks->RunningBackend(index) : nullptr;
}

GPUMemoryBackend* ThreadGPUMemoryBackend()
{
    const int index = ThreadGPUMemoryBackendIndex();
    // Index -1 stops here and is not handed to the hooks.
    return index < 0 ? nullptr : RunningGPUMemoryBackend(index);
}

int ThreadGPUMemoryBackendIndex()
{
    GPUMemoryHooks* hooks = Hooks();
    return hooks != nullptr ? hooks->ThreadBackendIndex() : -1;
}

void ThrowGPUFreeWithoutDevice()
{
    if (GPUMemoryHooks* hooks = Hooks())
        hooks->ThrowFreeWithoutDevice();
    throw std::logic_error("a device block without a GPU layer");
}

void ThrowGPUAllocationWithoutContext()
{
    if (GPUMemoryHooks* hooks = Hooks())
        hooks->ThrowAllocationWithoutContext();
    throw std::logic_error("a device allocation without a GPU layer");
}
