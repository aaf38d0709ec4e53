/*
 * Looks up what a GPU step needs on the calling thread and raises the steps' errors. A per-thread
 * override wins over the slot lookup; without one, a missing piece is logged and thrown as one
 * error code.
 */
#include "gpu/steps/GPUStepTarget.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"

namespace {

// Holds only the pointer, so the target must stay alive until the override is cleared; other
// threads are unaffected.
thread_local const GPUStepTarget* stepTargetOverride = nullptr;

}  // namespace

void SetGPUStepTargetOverride(const GPUStepTarget* target)
{
    stepTargetOverride = target;
}

GPUStepTarget CurrentGPUStepTarget(const char* step)
{
    if (stepTargetOverride != nullptr)
        return *stepTargetOverride;
    GPUManager* manager = TheGPUManager.load();
    // Index 0 without a manager keeps the table lookups below valid until the joint null test.
    const int backend = manager != nullptr ? manager->CurrentBackend() : 0;
    const GPULaunchConfig* config = CurrentGPULaunchConfig();
    GPUFilterKernels* kernels = FilterKernelSets[backend];
    GPUApi* api = GPUBackends[backend].load();
    if (manager == nullptr || config == nullptr || kernels == nullptr || api == nullptr) {
        const std::uint32_t code = GPUError::MakeCode(GPUNoDevice, backend, gekThreadIsNotInitialized);
        LogGPUError(code, step, nullptr);
        throw GPUError(code);
    }
    return GPUStepTarget{*config, *kernels, api, backend};
}

void FailGPUStep(const GPUStepTarget& target, const char* step, const char* detail)
{
    const std::uint32_t code = GPUError::MakeCode(GPUNoDevice, target.backend, gekNotSupported);
    LogGPUError(code, step, detail);
    throw GPUError(code);
}
