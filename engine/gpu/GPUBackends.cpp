#include "gpu/GPUBackends.h"

#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"

std::atomic<GPUApi*> GPUBackends[GPUBackendCount] = {};
std::atomic<GPUManager*> TheGPUManager{nullptr};
std::atomic<GPUSlotBackendQuery> CurrentSlotBackendQuery{nullptr};

int CurrentThreadGPUBackend()
{
    if (TheGPUManager.load(std::memory_order_acquire) == nullptr)
        return -1;
    GPUSlotBackendQuery query = CurrentSlotBackendQuery.load(std::memory_order_acquire);
    if (query == nullptr)
        return -1;
    int backend = query();
    return (backend >= 0 && backend < GPUBackendCount) ? backend : -1;
}

GPUApi* CurrentThreadGPUApi()
{
    int backend = CurrentThreadGPUBackend();
    return backend < 0 ? nullptr : GPUBackends[backend].load(std::memory_order_acquire);
}

namespace {

// The GPU layer's side of core's memory hooks: the back-end table and the
// calling thread's slot, and the GPU errors for a device that is missing.
class BackendMemoryHooks final : public GPUMemoryHooks {
public:
    GPUMemoryBackend* RunningBackend(int index) override
    {
        return index >= 0 && index < GPUBackendCount ? GPUBackends[index].load() : nullptr;
    }

    int ThreadBackendIndex() override { return CurrentThreadGPUBackend(); }

    [[noreturn]] void ThrowFreeWithoutDevice() override
    {
        const std::uint32_t code = GPUError::MakeCode(GPUNoDevice, 0, gekThreadIsNotInitialized);
        LogGPUError(code, "FreeUnused", nullptr);
        throw GPUError(code);
    }

    [[noreturn]] void ThrowAllocationWithoutContext() override
    {
        throw GPUError(GPUNoDevice, CurrentThreadGPUBackend(), gekThreadIsNotInitialized);
    }
};

BackendMemoryHooks backendMemoryHooks;

// Registered when the program (or the shared library holding the engine)
// is loaded: this file holds the back-end table, so every program that can
// fill the table has it, whoever fills it.
[[maybe_unused]] const bool memoryHooksRegistered = (RegisterGPUMemoryHooks(), true);

}

void RegisterGPUMemoryHooks()
{
    SetGPUMemoryHooks(&backendMemoryHooks);
}
