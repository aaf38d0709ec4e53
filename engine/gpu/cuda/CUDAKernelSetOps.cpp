/*
 * Carries out the work of a CUDA kernel set on the state passed in. While a context is created,
 * GetModule supplies the unpacked program and BindKernels looks up its kernels and constant areas,
 * storing them as a record under the calling thread's task ID. Launch, MaxWorkGroupSize and
 * UploadConstants then find that record again, so they must run on a thread that owns a context.
 * Detach and Attach move the record along with a context that changes thread, and ReleaseThread
 * ends its life.
 */
#include "gpu/cuda/CUDAKernelSetOps.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/cuda/GPUCUDAApi.h"

namespace CUDAKernelSetOps {

namespace {

[[noreturn]] void Fail(int device, int kind, int result, const char* method, const char* step)
{
    const std::uint32_t code = GPUError::MakeCode(device, 0, kind, result);
    LogGPUError(code, method, step);
    throw GPUError(code);
}

// The cast is unchecked: entry 0 must hold a GPUCUDAApi or null. Callers test for null.
GPUCUDAApi* Backend()
{
    return static_cast<GPUCUDAApi*>(GPUBackends[0].load());
}

// The calling thread's record; throws gekThreadIsNotInitialized (device
// 127) under `method` without one.
CUDAKernelRecord& Record(CUDAKernelSetState& set, const char* method)
{
    CUDAKernelRecord* record = set.table.Lookup(CurrentTaskID());
    if (record == nullptr)
        Fail(GPUNoDevice, gekThreadIsNotInitialized, 0, method, nullptr);
    return *record;
}

}  // namespace

// Runs inside createContext, when the thread's context record is already in the back-end's table;
// getDeviceVersion needs that record. The image belongs to the set's cache, so the caller must not
// free it.
bool GetModule(CUDAKernelSetState& set, const void** image, std::size_t* size)
{
    *image = nullptr;
    *size = 0;
    GPUCUDAApi* api = Backend();
    if (api == nullptr)
        return false;
    // No module is offered below the oldest capability the program is
    // built for; later devices compile its PTX on load.
    if (api->getDeviceVersion() < GPUCUDAApi::MinimumCapability)
        return false;
    const unsigned char* bytes = nullptr;
    std::uint64_t length = 0;
    if (!set.cache.Get(set.Program(), bytes, length))
        return false;
    *image = bytes;
    *size = std::size_t(length);
    return true;
}

bool BindKernels(CUDAKernelSetState& set, int device, CUmodule module)
{
    GPUCUDAApi* api = Backend();
    if (api == nullptr || api->driver() == nullptr)
        return false;
    const CUDADriver& cu = *api->driver();
    auto* record = new CUDAKernelRecord();
    record->device = std::uint8_t(device);
    bool bound = true;
    // Both loops test `bound`, so the first failing lookup ends the binding.
    for (int k = 0; k < set.kernelCount && bound; ++k) {
        int threads = 0;
        bound = cu.ModuleGetFunction(&record->functions[k], module, set.kernels[k].name) == CUDA_SUCCESS &&
                cu.FuncGetAttribute(&threads, CU_FUNC_ATTRIBUTE_MAX_THREADS_PER_BLOCK, record->functions[k]) ==
                    CUDA_SUCCESS;
        record->maxThreadsPerBlock[k] = std::uint64_t(std::uint32_t(threads));
    }
    for (int a = 0; a < set.areaCount && bound; ++a) {
        std::size_t bytes = 0;
        bound = cu.ModuleGetGlobal(&record->areaAddresses[a], &bytes, module, GPUConstantAreaNames[a]) ==
                CUDA_SUCCESS;
        record->areaSizes[a] = bytes;
    }
    // An incomplete record never reaches the table, as Append is skipped when binding failed. Once
    // appended, the record belongs to the table until ReleaseThread takes it out and deletes it.
    if (!bound || !set.table.Append(CurrentTaskID(), record)) {
        delete record;
        return false;
    }
    return true;
}

void ReleaseThread(CUDAKernelSetState& set)
{
    delete set.table.Take(CurrentTaskID());
}

void Attach(CUDAKernelSetState& set, CUcontext context)
{
    set.table.Attach(CurrentTaskID(), context);
}

void Detach(CUDAKernelSetState& set, CUcontext context)
{
    set.table.Detach(CurrentTaskID(), context);
}

void Launch(CUDAKernelSetState& set, int kernel, const std::int32_t* grid, const std::int32_t* block,
            const GPUKernelWord* words, int count)
{
    // The name is chosen before the index is checked, so that the errors below can be logged even
    // for an index outside the table.
    const char* name = kernel >= 0 && kernel < set.kernelCount ? set.kernels[kernel].name : "launch";
    CUDAKernelRecord& record = Record(set, name);
    // The count must match the kernel's own and also fit the fixed pointer array below.
    if (kernel < 0 || kernel >= set.kernelCount || count != set.kernels[kernel].wordCount || count > GPUMaxKernelWords)
        Fail(record.device, gekKernelNotFound, 0, name, nullptr);
    GPUCUDAApi* api = Backend();
    if (api == nullptr || api->driver() == nullptr)
        Fail(record.device, gekNotInitialized, 0, name, nullptr);
    // The driver wants an array of pointers to the argument values, so each entry points at the
    // bits of one word.
    void* parameters[GPUMaxKernelWords];
    for (int i = 0; i < count; ++i)
        parameters[i] = const_cast<std::uint64_t*>(&words[i].bits);
    const CUstream stream = api->getCurrentStream();
    // The grid is counted in blocks, not threads: a grid of 4, 1, 1 with blocks of 256, 1, 1
    // starts 1024 threads.
    const CUresult result =
        api->driver()->LaunchKernel(record.functions[kernel], unsigned(grid[0]), unsigned(grid[1]), unsigned(grid[2]),
                                    unsigned(block[0]), unsigned(block[1]), unsigned(block[2]), 0, stream,
                                    parameters, nullptr);
    // Set before the result is looked at, so that a failed launch also leaves the context marked
    // as having work to wait for.
    api->markAsNotSynchronized();
    // A launch that reports a failure of earlier work failed too: its own
    // work may not have been queued.
    if (result != CUDA_SUCCESS)
        Fail(record.device, gekNativeError, result, name, "L");
}

// The array is indexed by kernel and lies inside the thread's record, so the pointer is good until
// that record is released.
const std::uint64_t* MaxWorkGroupSize(CUDAKernelSetState& set)
{
    return Record(set, "maxWorkGroupSize").maxThreadsPerBlock;
}

void UploadConstants(CUDAKernelSetState& set, const void* data, int area, std::uint64_t size)
{
    const char* method = "uploadConstants";
    CUDAKernelRecord& record = Record(set, method);
    // The index is tested before it is used on areaSizes. A smaller size than the area is
    // accepted; a set without areas refuses every upload.
    if (area < 0 || area >= set.areaCount || size > record.areaSizes[area])
        Fail(record.device, gekIncorrectSymbolSize, 0, method, nullptr);
    GPUCUDAApi* api = Backend();
    if (api == nullptr || api->driver() == nullptr)
        Fail(record.device, gekNotInitialized, 0, method, nullptr);
    const CUresult result =
        api->driver()->MemcpyHtoDAsync(record.areaAddresses[area], data, std::size_t(size), api->getCurrentStream());
    // 700 reports a fault of earlier work; the copy itself was queued.
    if (result != CUDA_SUCCESS && result != CUDA_ERROR_LAUNCH_FAILED_LEGACY)
        Fail(record.device, gekNativeError, result, method, nullptr);
    api->markAsNotSynchronized();
}

void FreeProgram(CUDAKernelSetState& set)
{
    set.cache.Free();
}

}  // namespace CUDAKernelSetOps
