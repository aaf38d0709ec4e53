#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory/GPUBufferRef.h"

// The kinds of kernel arguments (kernels/GPUKernelTable.h).
enum class GPUKernelArgKind : std::uint8_t {
    R,  // buffer range: 64-bit handle, then unsigned 32-bit offset
    H,  // bare 64-bit buffer handle
    I,  // signed 32-bit integer
    F,  // 32-bit float
};

// The C++ type a launcher takes for an argument kind.
template <GPUKernelArgKind K>
struct GPUKernelArgType;
template <>
struct GPUKernelArgType<GPUKernelArgKind::R> {
    using Type = GPUBufferRef;
};
template <>
struct GPUKernelArgType<GPUKernelArgKind::H> {
    using Type = GPUDeviceHandle;
};
template <>
struct GPUKernelArgType<GPUKernelArgKind::I> {
    using Type = std::int32_t;
};
template <>
struct GPUKernelArgType<GPUKernelArgKind::F> {
    using Type = float;
};

// One kernel argument as the back-ends pass it: 8 bytes (a handle) or 4
// bytes (offset, integer, float bits), held in `bits` so that its address is
// the argument's address for either width (little-endian).
struct GPUKernelWord {
    std::uint64_t bits;
    std::uint32_t size;
};

constexpr int GPUKernelWordCount(GPUKernelArgKind kind)
{
    return kind == GPUKernelArgKind::R ? 2 : 1;
}

inline void PutGPUKernelArg(GPUKernelWord*& at, const GPUBufferRef& ref)
{
    *at++ = GPUKernelWord{ref.handle, 8};
    *at++ = GPUKernelWord{std::uint32_t(ref.offset), 4};
}
inline void PutGPUKernelArg(GPUKernelWord*& at, GPUDeviceHandle handle)
{
    *at++ = GPUKernelWord{handle, 8};
}
inline void PutGPUKernelArg(GPUKernelWord*& at, std::int32_t value)
{
    *at++ = GPUKernelWord{std::uint32_t(value), 4};
}
inline void PutGPUKernelArg(GPUKernelWord*& at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    *at++ = GPUKernelWord{bits, 4};
}

// The longest argument list of any kernel (OpenCL filter kernel 15 with its
// three constant areas).
constexpr int GPUMaxKernelWords = 26;
