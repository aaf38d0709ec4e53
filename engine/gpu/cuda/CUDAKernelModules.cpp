/*
 * Keeps the process's kernel set entries packed at the front of a fixed array, so that callers can
 * walk them from 0 to the count.
 */
#include "gpu/cuda/CUDAKernelModules.h"

namespace {

// Written only while no GPU manager exists, so it needs no lock.
CUDAKernelModule Modules[CUDAMaxKernelModules];
int ModuleCount = 0;

}  // namespace

bool RegisterCUDAKernelModule(const CUDAKernelModule& module)
{
    if (ModuleCount >= CUDAMaxKernelModules)
        return false;
    Modules[ModuleCount++] = module;
    return true;
}

void UnregisterCUDAKernelModule(const CUDAKernelModule& module)
{
    // Compacts in place: with A, B, C and B removed, C moves to slot 1 and slot 2 is cleared.
    int kept = 0;
    for (int i = 0; i < ModuleCount; ++i)
        if (!(Modules[i] == module))
            Modules[kept++] = Modules[i];
    for (int i = kept; i < ModuleCount; ++i)
        Modules[i] = CUDAKernelModule{};
    ModuleCount = kept;
}

int CUDAKernelModuleCount()
{
    return ModuleCount;
}

const CUDAKernelModule& CUDAKernelModuleAt(int index)
{
    return Modules[index];
}
