#pragma once
// One combination of engine thread count and GPU devices, passed by value
// between the performance page, the benchmark and the detect-best dialog.

#include <cstdint>

#include "gpu/GPUSettings.h"

enum PerformanceMode : std::int32_t {
    pmCPUOnly = 0,
    pmGPUOnly = 1,
    pmCPUAndGPU = 2,
};

struct PerformanceParams {
    // CPU only, the engine thread count in force and the GPU settings in
    // force (GPUAccess::current()).
    PerformanceParams();

    std::int32_t mode;
    std::int64_t threads;
    GPUSettings gpu;
};
