#pragma once

// Stand-in GPU programs for the kernel-set tests, made from the kernel
// table: every kernel of a set with the table's argument list, whose body
// reports what it received.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/GPUKernelInfo.h"
#include "gpu/PackedGPUProgram.h"

// OpenCL C probe program. Each kernel, run as one work item, writes into its
// first buffer argument (a range or a bare buffer): element 0 = 0, then every
// 32-bit argument in order (range offsets included; integers as their bits,
// floats as their bits). Every later buffer argument j (counting buffers
// from 0) gets j in element 0. With `constantAreas` the noise-level kernel
// also takes the three area buffers and copies area a's 1028 floats (as
// bits) into elements 1 to 1028 of its output buffer a (buffers 3, 4, 5).
std::string OpenCLProbeSource(const GPUKernelInfo* table, int count, bool constantAreas);

// The fake CUDA driver's text image of a set: "f NAME SIZE..." per kernel
// (8 for a handle, 4 for anything else) and the constant areas' globals.
std::string FakeCudaImage(const GPUKernelInfo* table, int count, bool constantAreas);

// A program packed as the build packs the embedded ones; keeps the bytes.
// A fake CUDA image is packed with its terminating NUL (the fake reads it as
// a C string), OpenCL source without.
struct PackedProbe {
    PackedProbe(const std::string& text, bool withNul);
    std::vector<unsigned char> bytes;
    PackedGPUProgram program;
};
