/*
 * Forwards the temporal kernel calls to OCLKernelSetOps on a state it only refers to, so that
 * state must outlive the object; unlike the filter set, it has no override for constant uploads.
 */
#pragma once

#include "gpu/GPUTemporalKernels.h"
#include "gpu/opencl/OCLKernelSetOps.h"

// The temporal set on the OpenCL back-end.
class GPUOCLTemporalKernels : public GPUTemporalKernels {
public:
    explicit GPUOCLTemporalKernels(OCLKernelSetState& state) : state(state) {}

    void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                int count) override
    {
        OCLKernelSetOps::Launch(state, kernel, grid, block, words, count);
    }
    const std::uint64_t* maxWorkGroupSize() override { return OCLKernelSetOps::MaxWorkGroupSize(state); }

private:
    OCLKernelSetState& state;
};
