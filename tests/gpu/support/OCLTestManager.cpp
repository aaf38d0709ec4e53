/*
 * Sets up and takes down the process-wide GPU manager that test rigs run on. Start registers the
 * kernel sets before it builds and publishes the manager; Stop unpublishes it, deletes it and only
 * then unregisters them.
 */
#include "gpu/support/OCLTestManager.h"

#include <cstdlib>

#include "gpu/GPUBackendFactory.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUSettings.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"

namespace {

void ReleaseConfig(void* data)
{
    ReleaseGPULaunchConfig(static_cast<GPULaunchConfig*>(data));
}

}  // namespace

namespace OCLTestManager {

GPUManager* Start(GPUApi* (*create)(), void* (*provide)(int backend), void (*stop)())
{
    SetOpenCLCPUDevicesAllowed(true);
    RegisterOCLFilterKernels();
    RegisterOCLTemporalKernels();
    ActiveGPUSettings = GPUSettings();
    GPUBackendFactory factories[GPUBackendCount];
    // Only entry 1 is filled in: it keeps the default start routine and swaps just the object
    // creation.
    factories[1].start = DefaultGPUBackendFactory(1).start;
    factories[1].create = create;
    GPUManager* manager = new GPUManager(provide, &ReleaseConfig, factories);
    TheGPUManager.store(manager);
    std::atexit(stop);
    return manager;
}

void Stop(GPUManager*& manager)
{
    if (manager == nullptr)
        return;
    // Cleared before the delete, so the global pointer never refers to a destroyed manager.
    TheGPUManager.store(nullptr);
    delete manager;
    manager = nullptr;
    UnregisterOCLFilterKernels();
    UnregisterOCLTemporalKernels();
}

}  // namespace OCLTestManager
