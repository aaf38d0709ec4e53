#pragma once

#include "gpu/GPUKernelSet.h"
#include "gpu/kernels/GPUKernelTable.h"

// The temporal kernel set: 18 kernels of the multi-frame motion search, one
// implementation per back-end (GPUCUDATemporalKernels,
// GPUOCLTemporalKernels). Launched like the filter set's kernels.
class GPUTemporalKernels : public GPUKernelSet {
protected:
    static constexpr GPUKernelArgKind R = GPUKernelArgKind::R;
    static constexpr GPUKernelArgKind H = GPUKernelArgKind::H;
    static constexpr GPUKernelArgKind I = GPUKernelArgKind::I;
    static constexpr GPUKernelArgKind F = GPUKernelArgKind::F;

public:
#define DOVRIN_TEMPORAL_LAUNCHER(number, Launcher, name, ...) \
    const GPUKernelLauncher<number, __VA_ARGS__> Launcher{this};
    DOVRIN_TEMPORAL_KERNELS(DOVRIN_TEMPORAL_LAUNCHER)
#undef DOVRIN_TEMPORAL_LAUNCHER
};

// The registered temporal sets: entry 0 CUDA, 1 OpenCL; null until
// registered.
extern GPUTemporalKernels* TemporalKernelSets[2];
