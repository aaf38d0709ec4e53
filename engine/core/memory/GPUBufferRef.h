#pragma once

#include <cstdint>

// A device memory block as a number: on CUDA a device address (so a
// sub-buffer is block + byte offset), on OpenCL the buffer object itself.
using GPUDeviceHandle = std::uint64_t;

// A device plane or sub-buffer: the device handle and an element offset
// (floats for float planes, elements for index planes). (0, 0) stands for
// an absent plane.
struct GPUBufferRef {
    GPUDeviceHandle handle = 0;
    std::int64_t offset = 0;

    bool IsNull() const { return handle == 0 && offset == 0; }
};
