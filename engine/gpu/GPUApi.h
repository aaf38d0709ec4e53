#pragma once

#include "gpu/GPUBufferRef.h"

#include <cstdint>

// One GPU back-end (0 CUDA, 1 OpenCL). Device operations run in the calling
// thread's context of that back-end and raise GPUError when they fail, after
// the failing method and step have been logged.
class GPUApi {
public:
    virtual ~GPUApi() = default;

    // Page-locks `length` bytes (a multiple of 4096) at a page-aligned host
    // address. False when refused or when the back-end is not enabled.
    virtual bool pinMemory(void* address, std::uint64_t length) = 0;
    // Undoes pinMemory; failures are only logged.
    virtual void unpinMemory(void* address) = 0;

    // Device memory in the calling thread's context; size 0 gives 0.
    virtual GPUDeviceHandle mallocGPU(std::int64_t size) = 0;
    virtual void freeGPU(GPUDeviceHandle handle) = 0;

    virtual void memcpyHtoD(GPUBufferRef destination, const void* source, std::int64_t bytes) = 0;
    virtual void memcpyDtoH(void* destination, GPUBufferRef source, std::int64_t bytes) = 0;
    virtual void memcpyDtoD(GPUBufferRef destination, GPUBufferRef source, std::int64_t bytes) = 0;
};
