#pragma once

#include "gpu/cuda/CUDADriverCalls.h"

// The NVIDIA driver library, opened at run time so that the programs start
// and work on the CPU where it is absent. One table of entry points for the
// process, bound on first use.
struct CUDADriver {
#define DOVRIN_CUDA_MEMBER(member, symbol, params) CUresult (*member) params = nullptr;
    DOVRIN_CUDA_DRIVER_CALLS(DOVRIN_CUDA_MEMBER)
#undef DOVRIN_CUDA_MEMBER
};

// The library name the loader opens and the start-up check reports.
constexpr const char* CUDADriverLibraryName = "libcuda.so.1";

// The bound driver, or null when the library cannot be opened or lacks one
// of the entry points (then nothing of it is used). The first call opens
// the library; later calls give the same table.
const CUDADriver* LoadCUDADriver();

// Test hook: the library the next LoadCUDADriver opens (null: the system's
// driver). Closes the library opened so far; only for tests, while no CUDA
// back-end exists.
void SetCUDADriverPathForTesting(const char* path);
