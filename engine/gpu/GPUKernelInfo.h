#pragma once

#include <cstdint>

#include "gpu/GPUKernelArgs.h"

// One kernel of a set as the kernel table gives it.
struct GPUKernelInfo {
    int number;
    const char* launcher;  // the launcher's name in the set's interface
    const char* name;      // the entry point in the GPU programs
    int argCount;          // arguments as the table lists them (a range counts once)
    int wordCount;         // kernel arguments (a range counts twice)
    GPUKernelArgKind kinds[GPUMaxKernelWords];
};

constexpr int GPUFilterKernelCount = 62;
constexpr int GPUTemporalKernelCount = 18;
constexpr int GPUConstantAreaCount = 3;
// Bytes of one constant area: 4 x 257 floats.
constexpr std::uint64_t GPUConstantAreaBytes = 4112;

extern const GPUKernelInfo GPUFilterKernelTable[GPUFilterKernelCount];
extern const GPUKernelInfo GPUTemporalKernelTable[GPUTemporalKernelCount];
// The constant areas' names: CUDA module globals, OpenCL parameter names.
extern const char* const GPUConstantAreaNames[GPUConstantAreaCount];
// Filter kernel 15 reads the constant areas; under OpenCL its launcher
// passes the three area buffers after the kernel's own arguments.
constexpr int GPUNoiseLevelMapsKernel = 15;
