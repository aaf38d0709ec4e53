#pragma once

#include <cstdint>

#include "gpu/GPUKernelSet.h"
#include "gpu/kernels/GPUKernelTable.h"

// The filter kernel set: 62 kernels that carry out the GPU steps of the
// filter stages, one implementation per back-end (GPUCUDAFilterKernels,
// GPUOCLFilterKernels). A step calls the launcher named after its kernel,
//   FilterKernelSets[backend]->Add(grid, block, a, b, c, n);
// which queues the kernel on the calling thread's context.
class GPUFilterKernels : public GPUKernelSet {
protected:
    static constexpr GPUKernelArgKind R = GPUKernelArgKind::R;
    static constexpr GPUKernelArgKind H = GPUKernelArgKind::H;
    static constexpr GPUKernelArgKind I = GPUKernelArgKind::I;
    static constexpr GPUKernelArgKind F = GPUKernelArgKind::F;

public:
    // Copies `size` bytes into constant area `area` (0, 1 or 2) of the
    // calling thread's record; at most 4112 bytes
    // (gekIncorrectSymbolSize above).
    virtual void uploadConstants(const void* data, int area, std::uint64_t size) = 0;

#define DOVRIN_FILTER_LAUNCHER(number, Launcher, name, ...) \
    const GPUKernelLauncher<number, __VA_ARGS__> Launcher{this};
    DOVRIN_FILTER_KERNELS(DOVRIN_FILTER_LAUNCHER)
#undef DOVRIN_FILTER_LAUNCHER
};

// The registered filter sets: entry 0 CUDA, 1 OpenCL; null until
// registered. Steps take the entry of GPUManager::CurrentBackend.
extern GPUFilterKernels* FilterKernelSets[2];
