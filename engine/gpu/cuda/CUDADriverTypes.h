#pragma once

#include <cstddef>
#include <cstdint>

// The few types and constants of the NVIDIA driver interface that the CUDA
// back-end uses, declared here so that no vendor header is needed to build.
// They follow the driver's binary interface (64-bit device pointers, the
// second version of the copy descriptor); the driver itself is loaded at run
// time (CUDADriver).

using CUresult = int;
using CUdevice = int;
using CUdeviceptr = std::uint64_t;

struct CUctx_st;
struct CUmod_st;
struct CUfunc_st;
struct CUstream_st;
struct CUevent_st;
struct CUarray_st;
using CUcontext = CUctx_st*;
using CUmodule = CUmod_st*;
using CUfunction = CUfunc_st*;
using CUstream = CUstream_st*;
using CUevent = CUevent_st*;
using CUarray = CUarray_st*;

constexpr CUresult CUDA_SUCCESS = 0;
// Older drivers reported a kernel fault with this number; the back-end lets
// it pass where a later call will see the fault again.
constexpr CUresult CUDA_ERROR_LAUNCH_FAILED_LEGACY = 700;
// What a driver-loading shim reports when the real library is missing.
constexpr CUresult CUDA_RESULT_DRIVER_NOT_LOADED = 12345678;

constexpr int CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK = 1;
constexpr int CU_FUNC_ATTRIBUTE_MAX_THREADS_PER_BLOCK = 0;
constexpr unsigned CU_EVENT_DISABLE_TIMING = 2;
constexpr unsigned CU_MEMHOSTALLOC_PORTABLE = 1;
constexpr unsigned CU_MEMHOSTREGISTER_PORTABLE = 1;

enum CUmemorytype : int {
    CU_MEMORYTYPE_HOST = 1,
    CU_MEMORYTYPE_DEVICE = 2,
    CU_MEMORYTYPE_ARRAY = 3,
    CU_MEMORYTYPE_UNIFIED = 4,
};

// The two-dimensional copy descriptor of the driver's second copy interface.
struct CUDA_MEMCPY2D {
    std::size_t srcXInBytes;
    std::size_t srcY;
    CUmemorytype srcMemoryType;
    const void* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    std::size_t srcPitch;

    std::size_t dstXInBytes;
    std::size_t dstY;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    std::size_t dstPitch;

    std::size_t WidthInBytes;
    std::size_t Height;
};
