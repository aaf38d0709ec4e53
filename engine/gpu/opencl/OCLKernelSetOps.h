#pragma once

#include <cstdint>

#include "gpu/GPUApi.h"
#include "gpu/GPUKernelArgs.h"
#include "gpu/GPUKernelSetState.h"
#include "gpu/opencl/OCLKernelRecord.h"

using OCLKernelSetState = GPUKernelSetState<OCLKernelRecord>;

// What the two OpenCL kernel sets do, on the state of one of them. The
// library callbacks return false on failure and run under the back-end's
// queue lock; launches and uploads take that lock themselves and leave it
// on every path.
namespace OCLKernelSetOps {

// Whether the set has a program at all (a build without it offers none).
bool Supports(OCLKernelSetState& set);
// The set's OpenCL C source, unpacked once.
bool GetProgram(OCLKernelSetState& set, const unsigned char** bytes, std::uint64_t* size);
// Makes every kernel of the set from the built program and appends the
// calling thread's record; false when a kernel is missing or the table is
// full (then nothing of the record is left).
bool CreateKernels(OCLKernelSetState& set, std::int32_t device, cl_device_id deviceId, cl_program program);
void ReleaseThread(OCLKernelSetState& set);
void Attach(OCLKernelSetState& set, GPUContextHandle token);
void Detach(OCLKernelSetState& set, GPUContextHandle token);

void Launch(OCLKernelSetState& set, int kernel, const std::int32_t* grid, const std::int32_t* block,
            const GPUKernelWord* words, int count);
const std::uint64_t* MaxWorkGroupSize(OCLKernelSetState& set);
void UploadConstants(OCLKernelSetState& set, const void* data, int area, std::uint64_t size);
void FreeProgram(OCLKernelSetState& set);

}  // namespace OCLKernelSetOps
