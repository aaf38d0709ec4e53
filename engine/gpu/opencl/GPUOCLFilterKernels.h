#pragma once

#include "gpu/GPUFilterKernels.h"
#include "gpu/opencl/OCLKernelSetOps.h"

// The filter set on the OpenCL back-end: kernels of the calling thread's
// context, launched on its command queue under the back-end's queue lock;
// constant areas are read-only buffers that kernel 15 gets as three more
// arguments.
class GPUOCLFilterKernels : public GPUFilterKernels {
public:
    explicit GPUOCLFilterKernels(OCLKernelSetState& state) : state(state) {}

    void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                int count) override
    {
        OCLKernelSetOps::Launch(state, kernel, grid, block, words, count);
    }
    const std::uint64_t* maxWorkGroupSize() override { return OCLKernelSetOps::MaxWorkGroupSize(state); }
    void uploadConstants(const void* data, int area, std::uint64_t size) override
    {
        OCLKernelSetOps::UploadConstants(state, data, area, size);
    }

private:
    OCLKernelSetState& state;
};
