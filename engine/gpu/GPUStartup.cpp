#include "gpu/GPUStartup.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/cuda/CUDAKernelSets.h"
#include "gpu/opencl/OCLKernelSets.h"

namespace {

void* ProvideLaunchConfig(int backend)
{
    return MakeGPULaunchConfig(backend);
}

void ReleaseLaunchConfig(void* data)
{
    ReleaseGPULaunchConfig(static_cast<GPULaunchConfig*>(data));
}

// Whether InitGPU registered the sets, so that DoneGPU unregisters only
// what it registered.
bool registered = false;

}  // namespace

void InitGPU()
{
    if (!ActiveGPUSettings.enabled || TheGPUManager.load() != nullptr)
        return;
    RegisterCUDAFilterKernels();
    RegisterCUDATemporalKernels();
    RegisterOCLFilterKernels();
    RegisterOCLTemporalKernels();
    registered = true;
    TheGPUManager.store(new GPUManager(&ProvideLaunchConfig, &ReleaseLaunchConfig));
}

void DoneGPU()
{
    // The manager stays reachable while it goes: destroying a parked
    // context frees its slot's device memory through the slot's back-end.
    delete TheGPUManager.load();
    TheGPUManager.store(nullptr);
    if (!registered)
        return;
    registered = false;
    UnregisterCUDAFilterKernels();
    UnregisterCUDATemporalKernels();
    UnregisterOCLFilterKernels();
    UnregisterOCLTemporalKernels();
}
