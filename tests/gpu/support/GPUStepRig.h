#pragma once

// The GPU layer started for the step tests: the OpenCL back-end on PoCL
// (processor devices allowed) with the filter kernel set, under a GPU manager
// whose slots carry their launch configurations; the test thread holds a
// slot for the whole program, so every step runs as on a worker thread.
// The back-end answers rectangle copies row by row when asked to, so the
// three copy paths of the transfer steps can all run on one device.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/GPUBufferRef.h"
#include "gpu/GPUApi.h"
#include "gpu/GPULaunchConfig.h"

namespace GPUStepRig {

// Starts the layer (once per process) and takes a slot; false with a
// reason when no PoCL device is found.
bool Start();
// Gives the slot back and stops the layer; registered to run at exit.
void Stop();

GPUApi& Api();
// The calling thread's launch configuration, for tests that switch a
// variant selector; Restore puts the original back.
GPULaunchConfig& Config();
void RestoreConfig();
// Whether the back-end offers rectangle copies (default: no, as OpenCL).
void SetRectangleCopies(bool on);
// Counts of the back-end's copy calls since the last reset.
struct CopyCounts {
    int htod = 0, htodRect = 0, dtoh = 0, dtohRect = 0;
};
CopyCounts Copies();
void ResetCopies();

// A device buffer of `bytes` (rounded up to 16), freed by FreeAll.
GPUDeviceHandle Alloc(std::uint64_t bytes);
void FreeAll();

template <class T>
GPUDeviceHandle Upload(const std::vector<T>& values, std::uint64_t extraBytes = 64)
{
    const GPUDeviceHandle h = Alloc(values.size() * sizeof(T) + extraBytes);
    if (!values.empty())
        Api().memcpyHtoD(values.data(), h, values.size() * sizeof(T), 0);
    return h;
}

template <class T>
std::vector<T> Download(GPUDeviceHandle h, std::size_t count, std::size_t first = 0)
{
    std::vector<T> values(count);
    if (count > 0)
        Api().memcpyDtoH(h, values.data(), count * sizeof(T), first * sizeof(T));
    return values;
}

}  // namespace GPUStepRig
