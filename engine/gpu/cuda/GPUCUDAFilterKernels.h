#pragma once

#include "gpu/GPUFilterKernels.h"
#include "gpu/cuda/CUDAKernelSetOps.h"

// The filter set on the CUDA back-end: kernels of the calling thread's
// context, launched on its current stream; constant areas are module
// globals.
class GPUCUDAFilterKernels : public GPUFilterKernels {
public:
    explicit GPUCUDAFilterKernels(CUDAKernelSetState& state) : state(state) {}

    void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                int count) override
    {
        CUDAKernelSetOps::Launch(state, kernel, grid, block, words, count);
    }
    const std::uint64_t* maxWorkGroupSize() override { return CUDAKernelSetOps::MaxWorkGroupSize(state); }
    void uploadConstants(const void* data, int area, std::uint64_t size) override
    {
        CUDAKernelSetOps::UploadConstants(state, data, area, size);
    }

private:
    CUDAKernelSetState& state;
};
