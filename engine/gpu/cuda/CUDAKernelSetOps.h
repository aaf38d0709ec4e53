#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/GPUKernelArgs.h"
#include "gpu/GPUKernelSetState.h"
#include "gpu/cuda/CUDAKernelRecord.h"

using CUDAKernelSetState = GPUKernelSetState<CUDAKernelRecord>;

// What the two CUDA kernel sets do, on the state of one of them. The module
// callbacks return false on failure (the back-end turns that into the
// context's error); the others log and throw GPUError.
namespace CUDAKernelSetOps {

// The set's fat binary for the calling thread's new context: one program
// for every device of compute capability 7.5 or later, unpacked once.
bool GetModule(CUDAKernelSetState& set, const void** image, std::size_t* size);
// Binds every kernel (and constant area) of the set in the module and
// appends the calling thread's record; false when a name is missing, a
// driver call fails or the table is full.
bool BindKernels(CUDAKernelSetState& set, int device, CUmodule module);
void ReleaseThread(CUDAKernelSetState& set);
void Attach(CUDAKernelSetState& set, CUcontext context);
void Detach(CUDAKernelSetState& set, CUcontext context);

void Launch(CUDAKernelSetState& set, int kernel, const std::int32_t* grid, const std::int32_t* block,
            const GPUKernelWord* words, int count);
const std::uint64_t* MaxWorkGroupSize(CUDAKernelSetState& set);
void UploadConstants(CUDAKernelSetState& set, const void* data, int area, std::uint64_t size);
// Frees the unpacked program; the next context unpacks it again.
void FreeProgram(CUDAKernelSetState& set);

}  // namespace CUDAKernelSetOps
