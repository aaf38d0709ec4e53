/*
 * Binds the OpenCL calls from a shared library at run time and decides which device types are
 * searched for. LoadOpenCL opens the library once and fills a single table that its callers share;
 * later calls give back the remembered outcome, good or bad, without touching the library.
 * SetOpenCLLibraryName clears that outcome when the name changes, so it has to come before the
 * LoadOpenCL it is meant to affect. The switch for processor devices is separate from the loader
 * and needs no lock.
 */
#include "gpu/opencl/OpenCLLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char DefaultLibraryName[] = "libOpenCL.so.1";

std::atomic<bool> cpuDevicesAllowed{false};

struct Loader {
    std::mutex lock;
    std::string name = DefaultLibraryName;
    bool tried = false;
    OpenCLFunctions functions;
    bool complete = false;
};

Loader& TheLoader()
{
    static Loader* loader = new Loader();  // lives until exit, like the library
    return *loader;
}

template <typename F>
bool Bind(void* library, const char* symbol, F& slot)
{
    slot = reinterpret_cast<F>(dlsym(library, symbol));
    return slot != nullptr;
}

}  // namespace

OpenCLFunctions* LoadOpenCL()
{
    Loader& loader = TheLoader();
    std::lock_guard<std::mutex> hold(loader.lock);
    if (loader.tried)
        return loader.complete ? &loader.functions : nullptr;
    // Set before dlopen, so a missing library is remembered too and not searched for on each call.
    loader.tried = true;
    // The library stays loaded for the life of the process: drivers do not
    // take kindly to being unloaded.
    void* library = dlopen(loader.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    OpenCLFunctions& f = loader.functions;
    bool ok = true;
// Bind stands before && so that it runs even after a missing symbol; the other order would skip
// the remaining slots.
#define DOVRIN_BIND(name) ok = Bind(library, #name, f.name) && ok;
    DOVRIN_BIND(clGetPlatformIDs)
    DOVRIN_BIND(clGetPlatformInfo)
    DOVRIN_BIND(clGetDeviceIDs)
    DOVRIN_BIND(clGetDeviceInfo)
    DOVRIN_BIND(clCreateContext)
    DOVRIN_BIND(clReleaseContext)
    DOVRIN_BIND(clCreateCommandQueue)
    DOVRIN_BIND(clReleaseCommandQueue)
    DOVRIN_BIND(clCreateProgramWithSource)
    DOVRIN_BIND(clBuildProgram)
    DOVRIN_BIND(clGetProgramBuildInfo)
    DOVRIN_BIND(clReleaseProgram)
    DOVRIN_BIND(clCreateBuffer)
    DOVRIN_BIND(clReleaseMemObject)
    DOVRIN_BIND(clGetMemObjectInfo)
    DOVRIN_BIND(clEnqueueWriteBuffer)
    DOVRIN_BIND(clEnqueueReadBuffer)
    DOVRIN_BIND(clEnqueueCopyBuffer)
    DOVRIN_BIND(clFinish)
    DOVRIN_BIND(clEnqueueMarker)
    DOVRIN_BIND(clReleaseEvent)
    DOVRIN_BIND(clGetEventProfilingInfo)
    DOVRIN_BIND(clCreateKernel)
    DOVRIN_BIND(clReleaseKernel)
    DOVRIN_BIND(clSetKernelArg)
    DOVRIN_BIND(clEnqueueNDRangeKernel)
    DOVRIN_BIND(clGetKernelWorkGroupInfo)
#undef DOVRIN_BIND
    loader.complete = ok;
    return ok ? &f : nullptr;
}

void SetOpenCLLibraryName(const char* name)
{
    Loader& loader = TheLoader();
    std::lock_guard<std::mutex> hold(loader.lock);
    const std::string wanted = name != nullptr ? name : DefaultLibraryName;
    // The same name keeps the loaded table, with entries a test has wrapped, and also a remembered
    // failure.
    if (wanted == loader.name)
        return;
    loader.name = wanted;
    loader.tried = false;
    loader.complete = false;
    loader.functions = OpenCLFunctions();
}

void SetOpenCLCPUDevicesAllowed(bool allowed)
{
    cpuDevicesAllowed.store(allowed, std::memory_order_release);
}

bool OpenCLCPUDevicesAllowed()
{
    if (cpuDevicesAllowed.load(std::memory_order_acquire))
        return true;
    const char* value = std::getenv("DOVRIN_OPENCL_CPU_DEVICES");
    // Only the exact text "1" counts; "true" or "01" does not switch processors on.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

cl_device_type OpenCLDeviceTypes()
{
    cl_device_type types = CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_ACCELERATOR;
    if (OpenCLCPUDevicesAllowed())
        types |= CL_DEVICE_TYPE_CPU;
    return types;
}
