#pragma once

#include "gpu/opencl/OpenCLHeaders.h"

// The OpenCL calls the layer makes, bound at run time from the OpenCL
// library, so that the programs start and work on the processor where no
// OpenCL is installed.
struct OpenCLFunctions {
#define DOVRIN_OPENCL_FUNCTION(name) decltype(&::name) name = nullptr;
    DOVRIN_OPENCL_FUNCTION(clGetPlatformIDs)
    DOVRIN_OPENCL_FUNCTION(clGetPlatformInfo)
    DOVRIN_OPENCL_FUNCTION(clGetDeviceIDs)
    DOVRIN_OPENCL_FUNCTION(clGetDeviceInfo)
    DOVRIN_OPENCL_FUNCTION(clCreateContext)
    DOVRIN_OPENCL_FUNCTION(clReleaseContext)
    DOVRIN_OPENCL_FUNCTION(clCreateCommandQueue)
    DOVRIN_OPENCL_FUNCTION(clReleaseCommandQueue)
    DOVRIN_OPENCL_FUNCTION(clCreateProgramWithSource)
    DOVRIN_OPENCL_FUNCTION(clBuildProgram)
    DOVRIN_OPENCL_FUNCTION(clGetProgramBuildInfo)
    DOVRIN_OPENCL_FUNCTION(clReleaseProgram)
    DOVRIN_OPENCL_FUNCTION(clCreateBuffer)
    DOVRIN_OPENCL_FUNCTION(clReleaseMemObject)
    DOVRIN_OPENCL_FUNCTION(clGetMemObjectInfo)
    DOVRIN_OPENCL_FUNCTION(clEnqueueWriteBuffer)
    DOVRIN_OPENCL_FUNCTION(clEnqueueReadBuffer)
    DOVRIN_OPENCL_FUNCTION(clEnqueueCopyBuffer)
    DOVRIN_OPENCL_FUNCTION(clFinish)
    DOVRIN_OPENCL_FUNCTION(clEnqueueMarker)
    DOVRIN_OPENCL_FUNCTION(clReleaseEvent)
    DOVRIN_OPENCL_FUNCTION(clGetEventProfilingInfo)
    DOVRIN_OPENCL_FUNCTION(clCreateKernel)
    DOVRIN_OPENCL_FUNCTION(clReleaseKernel)
    DOVRIN_OPENCL_FUNCTION(clSetKernelArg)
    DOVRIN_OPENCL_FUNCTION(clEnqueueNDRangeKernel)
    DOVRIN_OPENCL_FUNCTION(clGetKernelWorkGroupInfo)
#undef DOVRIN_OPENCL_FUNCTION
};

// The OpenCL library's calls, loaded on first use from the library name in
// force ("libOpenCL.so.1"); null when the library or one of the calls is
// missing. The table lives for the process; tests may wrap an entry to
// watch the calls.
OpenCLFunctions* LoadOpenCL();

// Replaces the library name (null: back to "libOpenCL.so.1"); the next
// LoadOpenCL loads that library. For tests that show a missing library.
void SetOpenCLLibraryName(const char* name);

// Whether processor devices count as OpenCL devices: off by default (the
// engine's own processor path is the better use of the processor), on with
// SetOpenCLCPUDevicesAllowed(true) or DOVRIN_OPENCL_CPU_DEVICES=1 in the
// environment.
void SetOpenCLCPUDevicesAllowed(bool allowed);
bool OpenCLCPUDevicesAllowed();

// The device types the back-end looks for: GPUs and accelerators, and
// processors when allowed.
cl_device_type OpenCLDeviceTypes();
