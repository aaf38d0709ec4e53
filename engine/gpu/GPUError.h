#pragma once

#include <cstdint>
#include <exception>

// The failure of a GPU step or back-end call. Raised after the failing
// method and step were logged; caught where the engine falls back to the CPU.
class GPUError : public std::exception {
public:
    GPUError(int device, int backend, int kind, std::int64_t apiError)
        : device(device), backend(backend), kind(kind), apiError(apiError)
    {
    }
    const char* what() const noexcept override { return "GPU error"; }

    int device;             // device index, -1 when none
    int backend;            // 0 CUDA, 1 OpenCL
    int kind;               // what failed (context, allocation, copy, launch, ...)
    std::int64_t apiError;  // the back-end's own error number
};
