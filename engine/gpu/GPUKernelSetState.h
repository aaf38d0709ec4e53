#pragma once

#include <atomic>
#include <cstdint>

#include "gpu/GPUKernelInfo.h"
#include "gpu/GPUProgramCache.h"
#include "gpu/KernelThreadTable.h"
#include "gpu/PackedGPUProgram.h"

// The state of one kernel-set implementation (four in the process: CUDA and
// OpenCL, filter and temporal): what it binds, its embedded program, the
// program's cache slot and the per-thread records. Static objects, made
// before main; registration fills nothing here but the cache.
template <class Record>
struct GPUKernelSetState {
    GPUKernelSetState(const GPUKernelInfo* kernels, int kernelCount, int areaCount, const PackedGPUProgram* program)
        : kernels(kernels), kernelCount(kernelCount), areaCount(areaCount), program(program)
    {
    }
    GPUKernelSetState(const GPUKernelSetState&) = delete;
    GPUKernelSetState& operator=(const GPUKernelSetState&) = delete;

    const GPUKernelInfo* kernels;
    int kernelCount;
    int areaCount;  // constant areas: 3 for the filter sets, 0 for the temporal ones
    const PackedGPUProgram* program;
    // A test puts its own program here in place of the embedded one.
    std::atomic<const PackedGPUProgram*> programForTesting{nullptr};
    GPUProgramCache cache;
    KernelThreadTable<Record> table;

    const PackedGPUProgram& Program() const
    {
        const PackedGPUProgram* own = programForTesting.load();
        return own != nullptr ? *own : *program;
    }
};
