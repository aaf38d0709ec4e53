#pragma once

#include <cstdint>

#include "gpu/PackedGPUProgram.h"

// Registration of the two OpenCL kernel sets with the OpenCL back-end's
// library table and in FilterKernelSets / TemporalKernelSets entry 1.
// Register before the GPU manager exists, unregister after it is gone;
// unregistering frees the unpacked program.
void RegisterOCLFilterKernels();
void RegisterOCLTemporalKernels();
void UnregisterOCLFilterKernels();
void UnregisterOCLTemporalKernels();

// The embedded programs: the sets' OpenCL C source (kind "CLSOURCE").
extern const PackedGPUProgram OCLFilterKernelProgram;
extern const PackedGPUProgram OCLTemporalKernelProgram;

// Tests: programs in place of the embedded ones (null: the embedded ones
// again); how many times the sets unpacked a program; records held.
void SetOCLKernelProgramsForTesting(const PackedGPUProgram* filter, const PackedGPUProgram* temporal);
std::uint64_t OCLKernelProgramUnpackings();
int OCLKernelRecordCount(bool filter);
