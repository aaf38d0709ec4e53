#pragma once

#include "gpu/PackedGPUProgram.h"

// Registration of the two CUDA kernel sets with the CUDA back-end's module
// table and in FilterKernelSets / TemporalKernelSets entry 0. Register before
// the GPU manager exists, unregister after it is gone; unregistering frees
// the unpacked program, so the next start unpacks it again.
void RegisterCUDAFilterKernels();
void RegisterCUDATemporalKernels();
void UnregisterCUDAFilterKernels();
void UnregisterCUDATemporalKernels();

// The embedded programs (one fat binary per set; empty without nvcc).
extern const PackedGPUProgram CUDAFilterKernelProgram;
extern const PackedGPUProgram CUDATemporalKernelProgram;

// Tests: the programs the sets hand out in place of the embedded ones (null:
// the embedded ones again); how many times the sets unpacked a program.
void SetCUDAKernelProgramsForTesting(const PackedGPUProgram* filter, const PackedGPUProgram* temporal);
std::uint64_t CUDAKernelProgramUnpackings();
// How many records the sets' tables hold (filter, temporal).
int CUDAKernelRecordCount(bool filter);
