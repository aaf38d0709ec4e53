/*
 * Forwards kernel launches and work-group size queries to the common CUDA set operations, handing
 * them the set state it was constructed with, and keeps no other data.
 */
#pragma once

#include "gpu/GPUTemporalKernels.h"
#include "gpu/cuda/CUDAKernelSetOps.h"

// The temporal set on the CUDA back-end.
class GPUCUDATemporalKernels : public GPUTemporalKernels {
public:
    explicit GPUCUDATemporalKernels(CUDAKernelSetState& state) : state(state) {}

    void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                int count) override
    {
        CUDAKernelSetOps::Launch(state, kernel, grid, block, words, count);
    }
    const std::uint64_t* maxWorkGroupSize() override { return CUDAKernelSetOps::MaxWorkGroupSize(state); }

private:
    // Held by reference and not owned, so the state must outlive this object.
    CUDAKernelSetState& state;
};
