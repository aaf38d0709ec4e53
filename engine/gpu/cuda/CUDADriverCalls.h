#pragma once

#include "gpu/cuda/CUDADriverTypes.h"

// Every driver entry point the CUDA layer calls: X(member, exported name,
// parameter list). The exported names are the driver's versioned ones, bound
// explicitly, so that what runs is the argument list declared here whatever
// version the driver's own header would pick today.
#define DOVRIN_CUDA_DRIVER_CALLS(X)                                                              \
    X(Init, cuInit, (unsigned flags))                                                            \
    X(DriverGetVersion, cuDriverGetVersion, (int* version))                                      \
    X(DeviceGetCount, cuDeviceGetCount, (int* count))                                            \
    X(DeviceGet, cuDeviceGet, (CUdevice * device, int ordinal))                                  \
    X(DeviceGetName, cuDeviceGetName, (char* name, int length, CUdevice device))                 \
    X(DeviceComputeCapability, cuDeviceComputeCapability,                                        \
      (int* major, int* minor, CUdevice device))                                                 \
    X(DeviceTotalMem, cuDeviceTotalMem_v2, (std::size_t * bytes, CUdevice device))               \
    X(DeviceGetAttribute, cuDeviceGetAttribute, (int* value, int attribute, CUdevice device))    \
    X(CtxCreate, cuCtxCreate_v2, (CUcontext * context, unsigned flags, CUdevice device))         \
    X(CtxDestroy, cuCtxDestroy_v2, (CUcontext context))                                          \
    X(CtxPushCurrent, cuCtxPushCurrent_v2, (CUcontext context))                                  \
    X(CtxPopCurrent, cuCtxPopCurrent_v2, (CUcontext * context))                                  \
    X(CtxSynchronize, cuCtxSynchronize, ())                                                      \
    X(MemGetInfo, cuMemGetInfo_v2, (std::size_t * freeBytes, std::size_t * totalBytes))          \
    X(ModuleLoadData, cuModuleLoadData, (CUmodule * module, const void* image))                  \
    X(ModuleUnload, cuModuleUnload, (CUmodule module))                                           \
    X(ModuleGetFunction, cuModuleGetFunction, (CUfunction * function, CUmodule module,           \
                                               const char* name))                                \
    X(ModuleGetGlobal, cuModuleGetGlobal_v2, (CUdeviceptr * address, std::size_t * bytes,        \
                                              CUmodule module, const char* name))                \
    X(FuncGetAttribute, cuFuncGetAttribute, (int* value, int attribute, CUfunction function))    \
    X(LaunchKernel, cuLaunchKernel,                                                              \
      (CUfunction function, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX,     \
       unsigned blockY, unsigned blockZ, unsigned sharedBytes, CUstream stream,                  \
       void** parameters, void** extra))                                                         \
    X(StreamCreate, cuStreamCreate, (CUstream * stream, unsigned flags))                         \
    X(StreamDestroy, cuStreamDestroy_v2, (CUstream stream))                                      \
    X(StreamWaitEvent, cuStreamWaitEvent, (CUstream stream, CUevent event, unsigned flags))      \
    X(EventCreate, cuEventCreate, (CUevent * event, unsigned flags))                             \
    X(EventRecord, cuEventRecord, (CUevent event, CUstream stream))                              \
    X(EventDestroy, cuEventDestroy_v2, (CUevent event))                                          \
    X(EventElapsedTime, cuEventElapsedTime, (float* milliseconds, CUevent start, CUevent end))   \
    X(MemAlloc, cuMemAlloc_v2, (CUdeviceptr * address, std::size_t bytes))                      \
    X(MemFree, cuMemFree_v2, (CUdeviceptr address))                                              \
    X(MemHostAlloc, cuMemHostAlloc, (void** host, std::size_t bytes, unsigned flags))            \
    X(MemFreeHost, cuMemFreeHost, (void* host))                                                  \
    X(MemHostRegister, cuMemHostRegister_v2, (void* host, std::size_t bytes, unsigned flags))    \
    X(MemHostUnregister, cuMemHostUnregister, (void* host))                                      \
    X(MemcpyHtoD, cuMemcpyHtoD_v2, (CUdeviceptr destination, const void* source,                 \
                                    std::size_t bytes))                                          \
    X(MemcpyHtoDAsync, cuMemcpyHtoDAsync_v2, (CUdeviceptr destination, const void* source,       \
                                              std::size_t bytes, CUstream stream))               \
    X(MemcpyDtoH, cuMemcpyDtoH_v2, (void* destination, CUdeviceptr source, std::size_t bytes))   \
    X(MemcpyDtoHAsync, cuMemcpyDtoHAsync_v2, (void* destination, CUdeviceptr source,             \
                                              std::size_t bytes, CUstream stream))               \
    X(MemcpyDtoD, cuMemcpyDtoD_v2, (CUdeviceptr destination, CUdeviceptr source,                 \
                                    std::size_t bytes))                                          \
    X(MemcpyDtoDAsync, cuMemcpyDtoDAsync_v2, (CUdeviceptr destination, CUdeviceptr source,       \
                                              std::size_t bytes, CUstream stream))               \
    X(Memcpy2D, cuMemcpy2D_v2, (const CUDA_MEMCPY2D* copy))                                      \
    X(Memcpy2DAsync, cuMemcpy2DAsync_v2, (const CUDA_MEMCPY2D* copy, CUstream stream))
