#pragma once

#include "gpu/GPUApi.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPULaunchConfig.h"

// What a GPU step works with on the calling thread: its slot's launch
// configuration, the filter kernel set and the back-end of its device.
struct GPUStepTarget {
    const GPULaunchConfig& config;
    GPUFilterKernels& kernels;
    GPUApi* api;  // for the transfer steps' copies; never null on a slot
    int backend;
};

// The calling thread's target. A thread without a GPU slot, launch
// configuration, registered kernel set or back-end gets a logged GPUError of
// kind gekThreadIsNotInitialized (device 127), raised under `step`.
GPUStepTarget CurrentGPUStepTarget(const char* step);

// While set, CurrentGPUStepTarget on the calling thread returns *target
// instead of the slot's: lets a kernel set of one's own (that records its
// launches, say) stand in for a device. Null clears it.
void SetGPUStepTargetOverride(const GPUStepTarget* target);

// Logs and throws the internal GPUError of a step that cannot size its
// launch (gekNotSupported, device 127 of the target's back-end).
[[noreturn]] void FailGPUStep(const GPUStepTarget& target, const char* step, const char* detail);
