#pragma once

#include <cstdint>

#include "gpu/GPUApi.h"
#include "gpu/opencl/OpenCLHeaders.h"

// The kind tag of the OpenCL kernel sets' programs: OpenCL C source, built
// for each new context.
constexpr char OCLProgramKind[] = "CLSOURCE";

// The callbacks of one OpenCL kernel set. The back-end calls getProgram,
// createKernels and releaseThread while it holds its queue lock; attach and
// detach run outside its locks.
struct OCLKernelLibrary {
    // Whether the set has a program for the device.
    bool (*supports)(std::uint8_t device);
    // The set's OpenCL C source for the calling thread's new context.
    bool (*getProgram)(const unsigned char** bytes, std::uint64_t* size);
    // Makes the calling thread's kernel record from the program just built.
    bool (*createKernels)(std::int32_t device, cl_device_id deviceId, cl_program program);
    // Drops the calling thread's kernel record.
    void (*releaseThread)();
    // The record parked under the context token now belongs to the calling
    // thread / the calling thread's record is parked under the token.
    void (*attach)(GPUContextHandle token);
    void (*detach)(GPUContextHandle token);

    bool operator==(const OCLKernelLibrary& o) const
    {
        return supports == o.supports && getProgram == o.getProgram && createKernels == o.createKernels &&
               releaseThread == o.releaseThread && attach == o.attach && detach == o.detach;
    }
};

constexpr int MaxOCLKernelLibraries = 16;

// Appends a set to the library table (ignored beyond 16 entries). Only while
// no GPU manager exists: contexts refer to the entries by position.
void RegisterOCLKernelLibrary(const OCLKernelLibrary& library);
// Removes every entry equal to the given one; the others keep their order.
void UnregisterOCLKernelLibrary(const OCLKernelLibrary& library);
// The table, in registration order.
int OCLKernelLibraryCount();
const OCLKernelLibrary& OCLKernelLibraryAt(int index);
