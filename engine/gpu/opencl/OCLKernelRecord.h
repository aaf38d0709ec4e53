#pragma once

#include <cstdint>

#include "gpu/GPUKernelInfo.h"
#include "gpu/opencl/OpenCLHeaders.h"

// The kernels of one set made in one OpenCL context (the temporal set uses
// the first 18 entries and no areas). Constant-area buffers are made on the
// first upload and grow, never shrink.
struct OCLKernelRecord {
    std::uint8_t device = 0;
    std::uint64_t maxWorkGroupSize[GPUFilterKernelCount] = {};
    cl_kernel kernels[GPUFilterKernelCount] = {};
    cl_mem areaBuffers[GPUConstantAreaCount] = {};
    std::uint64_t areaCapacities[GPUConstantAreaCount] = {GPUConstantAreaBytes, GPUConstantAreaBytes,
                                                           GPUConstantAreaBytes};
    std::uint64_t areaBufferSizes[GPUConstantAreaCount] = {};
};
