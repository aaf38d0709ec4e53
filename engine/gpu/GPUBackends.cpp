#include "gpu/GPUBackends.h"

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
