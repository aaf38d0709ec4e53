#pragma once

#include "gpu/cuda/CUDADriverTypes.h"

#include <cstddef>

// How a CUDA kernel set takes part in the back-end's contexts: the back-end
// asks it for its module image when it makes a context, lets it bind its
// kernels in the loaded module, and tells it when the context changes thread
// or goes away.
struct CUDAKernelModule {
    // The module image for the device of the calling thread's new context.
    bool (*getModule)(const void** image, std::size_t* size);
    // Builds the calling thread's kernel record from the module just loaded.
    bool (*bindKernels)(int deviceIndex, CUmodule module);
    // Drops the calling thread's kernel record.
    void (*releaseThread)();
    // Gives the record parked under the context to the calling thread.
    void (*attach)(CUcontext context);
    // Parks the calling thread's record under the context.
    void (*detach)(CUcontext context);

    bool operator==(const CUDAKernelModule& other) const
    {
        return getModule == other.getModule && bindKernels == other.bindKernels &&
               releaseThread == other.releaseThread && attach == other.attach && detach == other.detach;
    }
};

constexpr int CUDAMaxKernelModules = 16;

// Appends an entry to the process's module table; false (nothing changes)
// when all 16 entries are taken. Only while no CUDA back-end exists.
bool RegisterCUDAKernelModule(const CUDAKernelModule& module);
// Removes every entry equal to `module`; the others keep their order.
void UnregisterCUDAKernelModule(const CUDAKernelModule& module);

int CUDAKernelModuleCount();
const CUDAKernelModule& CUDAKernelModuleAt(int index);
