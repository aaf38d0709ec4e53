#pragma once

#include <cstdint>

#include "gpu/GPUKernelInfo.h"
#include "gpu/cuda/CUDADriverTypes.h"

// The kernels of one set bound in one CUDA context (the temporal set uses
// the first 18 entries and no areas).
struct CUDAKernelRecord {
    std::uint8_t device = 0;
    std::uint64_t maxThreadsPerBlock[GPUFilterKernelCount] = {};
    CUfunction functions[GPUFilterKernelCount] = {};
    CUdeviceptr areaAddresses[GPUConstantAreaCount] = {};
    std::uint64_t areaSizes[GPUConstantAreaCount] = {};
};
