/*
 * Runs one OpenCL kernel set for the calling thread, whose record of kernels and constant buffers
 * is found in the set's table by task id. CreateKernels fills and appends that record once a
 * context's program is built, Launch and UploadConstants work on it, and ReleaseThread takes it
 * out and frees it. Attach and Detach move it between the thread and a context token. Launches and
 * uploads check their arguments before they take the queue lock, and leave it before an error is
 * logged and thrown.
 */
#include "gpu/opencl/OCLKernelSetOps.h"

#include <cstdio>

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/opencl/GPUOCLApi.h"

namespace OCLKernelSetOps {

namespace {

// Logs before throwing, because the exception carries only the code: method and step reach the log
// and nothing else. The 1 is this back-end's index.
[[noreturn]] void Fail(int device, int kind, cl_int result, const char* method, const char* step)
{
    const std::uint32_t code = GPUError::MakeCode(device, 1, kind, result);
    LogGPUError(code, method, step);
    throw GPUError(code);
}

// The cast relies on entry 1 holding a GPUOCLApi. The entry may be null, so callers check the
// result before they use it.
GPUOCLApi* Backend()
{
    return static_cast<GPUOCLApi*>(GPUBackends[1].load());
}

OCLKernelRecord& Record(OCLKernelSetState& set, const char* method)
{
    OCLKernelRecord* record = set.table.Lookup(CurrentTaskID());
    if (record == nullptr)
        Fail(GPUNoDevice, gekThreadIsNotInitialized, 0, method, nullptr);
    return *record;
}

// The back-end's queue lock for one launch or upload: entered once, left
// exactly once, whichever way the operation ends.
class QueueLock {
public:
    explicit QueueLock(GPUOCLApi& api) : api(api)
    {
        api.EnterQueueLock();
        held = true;
    }
    ~QueueLock() { Leave(); }
    void Leave()
    {
        // The flag is cleared first, so the destructor does nothing after an explicit Leave and
        // the recursive lock is not left once too often.
        if (held) {
            held = false;
            api.LeaveQueueLock();
        }
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    GPUOCLApi& api;
    bool held = false;
};

// Null entries are skipped, so a record that was only partly filled can be passed too. Without the
// OpenCL functions the handles are only cleared.
void ReleaseKernels(const OpenCLFunctions* cl, OCLKernelRecord& record)
{
    for (cl_kernel& kernel : record.kernels) {
        if (kernel != nullptr && cl != nullptr)
            cl->clReleaseKernel(kernel);
        kernel = nullptr;
    }
    for (cl_mem& buffer : record.areaBuffers) {
        if (buffer != nullptr && cl != nullptr)
            cl->clReleaseMemObject(buffer);
        buffer = nullptr;
    }
}

}  // namespace

bool Supports(OCLKernelSetState& set)
{
    // A program no longer than its header has no source in it and counts as absent.
    return set.Program().length > PackedGPUProgramHeaderSize;
}

bool GetProgram(OCLKernelSetState& set, const unsigned char** bytes, std::uint64_t* size)
{
    *bytes = nullptr;
    *size = 0;
    return set.cache.Get(set.Program(), *bytes, *size);
}

bool CreateKernels(OCLKernelSetState& set, std::int32_t device, cl_device_id deviceId, cl_program program)
{
    GPUOCLApi* api = Backend();
    const OpenCLFunctions* cl = api != nullptr ? api->Functions() : nullptr;
    if (cl == nullptr)
        return false;
    auto* record = new OCLKernelRecord();
    record->device = std::uint8_t(device);
    bool made = true;
    for (int k = 0; k < set.kernelCount && made; ++k) {
        cl_int result = CL_SUCCESS;
        record->kernels[k] = cl->clCreateKernel(program, set.kernels[k].name, &result);
        if (result != CL_SUCCESS || record->kernels[k] == nullptr) {
            record->kernels[k] = nullptr;
            made = false;
            break;
        }
        size_t groupSize = 0;
        made = cl->clGetKernelWorkGroupInfo(record->kernels[k], deviceId, CL_KERNEL_WORK_GROUP_SIZE,
                                            sizeof groupSize, &groupSize, nullptr) == CL_SUCCESS;
        record->maxWorkGroupSize[k] = groupSize;
    }
    // The table takes over the record only when Append succeeds. On a failed kernel or a full
    // table it is still owned here, so its kernels are released and it is deleted.
    if (!made || !set.table.Append(CurrentTaskID(), record)) {
        ReleaseKernels(cl, *record);
        delete record;
        return false;
    }
    return true;
}

void ReleaseThread(OCLKernelSetState& set)
{
    // Take removes the record from the table, so a second call on the same thread finds nothing
    // and returns.
    OCLKernelRecord* record = set.table.Take(CurrentTaskID());
    if (record == nullptr)
        return;
    GPUOCLApi* api = Backend();
    ReleaseKernels(api != nullptr ? api->Functions() : nullptr, *record);
    delete record;
}

void Attach(OCLKernelSetState& set, GPUContextHandle token)
{
    set.table.Attach(CurrentTaskID(), token);
}

void Detach(OCLKernelSetState& set, GPUContextHandle token)
{
    set.table.Detach(CurrentTaskID(), token);
}

void Launch(OCLKernelSetState& set, int kernel, const std::int32_t* grid, const std::int32_t* block,
            const GPUKernelWord* words, int count)
{
    // The name is chosen before the index is checked, as the errors below need one; an index
    // outside the table must not be used to read it.
    const char* name = kernel >= 0 && kernel < set.kernelCount ? set.kernels[kernel].name : "launch";
    OCLKernelRecord& record = Record(set, name);
    const int device = record.device;
    if (kernel < 0 || kernel >= set.kernelCount || count != set.kernels[kernel].wordCount)
        Fail(device, gekKernelNotFound, 0, name, nullptr);
    GPUOCLApi* api = Backend();
    if (api == nullptr || api->Functions() == nullptr)
        Fail(device, gekNotInitialized, 0, name, nullptr);
    const OpenCLFunctions& cl = *api->Functions();
    const cl_command_queue queue = api->queue();
    const cl_kernel handle = record.kernels[kernel];

    QueueLock lock(*api);
    for (int i = 0; i < count; ++i) {
        // The arguments are stored in the kernel object until the enqueue, so setting them and
        // enqueueing stay under one hold of the lock.
        const cl_int result = cl.clSetKernelArg(handle, cl_uint(i), words[i].size, &words[i].bits);
        if (result != CL_SUCCESS) {
            lock.Leave();
            char step[16];
            // For i = 3 the step reads "A3". The local buffer is enough, since Fail uses it only
            // for the log before it throws.
            std::snprintf(step, sizeof step, "A%d", i);
            Fail(device, gekNativeError, result, name, step);
        }
    }
    // The noise-level kernel reads the constant areas through three more
    // buffer parameters.
    if (set.areaCount > 0 && kernel == GPUNoiseLevelMapsKernel) {
        for (int a = 0; a < set.areaCount; ++a) {
            // These parameters follow the ordinary ones: with count = 10 and three areas they get
            // the indices 10, 11 and 12.
            const cl_int result = cl.clSetKernelArg(handle, cl_uint(count + a), sizeof(cl_mem), &record.areaBuffers[a]);
            if (result != CL_SUCCESS) {
                lock.Leave();
                char step[16];
                std::snprintf(step, sizeof step, "A%d", count + a);
                Fail(device, gekNativeError, result, name, step);
            }
        }
    }
    size_t global[3];
    size_t local[3];
    for (int d = 0; d < 3; ++d) {
        // OpenCL wants the global size in work items, not groups: a grid of 4 with a block of 64
        // gives 256. The product is formed in 64 bits so that it cannot overflow 32.
        global[d] = size_t(std::int64_t(grid[d]) * std::int64_t(block[d]));
        local[d] = size_t(std::int64_t(block[d]));
    }
    const cl_int result = cl.clEnqueueNDRangeKernel(queue, handle, 3, nullptr, global, local, 0, nullptr, nullptr);
    lock.Leave();
    if (result != CL_SUCCESS)
        Fail(device, gekNativeError, result, name, "E");
    // The enqueue only queues the kernel, so the context is marked as having work pending; a
    // failed launch throws before this and leaves the mark as it was.
    api->markAsNotSynchronized();
}

const std::uint64_t* MaxWorkGroupSize(OCLKernelSetState& set)
{
    // The pointer leads into the thread's record, one entry per kernel index, and is valid only
    // until that record is released.
    return Record(set, "maxWorkGroupSize").maxWorkGroupSize;
}

void UploadConstants(OCLKernelSetState& set, const void* data, int area, std::uint64_t size)
{
    const char* method = "uploadConstants";
    OCLKernelRecord& record = Record(set, method);
    const int device = record.device;
    if (area < 0 || area >= set.areaCount || size > record.areaCapacities[area])
        Fail(device, gekIncorrectSymbolSize, 0, method, nullptr);
    GPUOCLApi* api = Backend();
    if (api == nullptr || api->Functions() == nullptr)
        Fail(device, gekNotInitialized, 0, method, nullptr);
    const OpenCLFunctions& cl = *api->Functions();
    const cl_command_queue queue = api->queue();
    const cl_context context = api->context();

    QueueLock lock(*api);
    // A buffer is replaced only when it is too small: after 100 bytes an upload of 60 reuses it,
    // while 200 makes a new one. Launches already queued may still use the old buffer, as OpenCL
    // deletes a released object only after those commands finish.
    if (record.areaBufferSizes[area] < size || record.areaBuffers[area] == nullptr) {
        if (record.areaBuffers[area] != nullptr) {
            const cl_int result = cl.clReleaseMemObject(record.areaBuffers[area]);
            if (result != CL_SUCCESS) {
                lock.Leave();
                Fail(device, gekNativeError, result, method, "1");
            }
            // Cleared before the new buffer is made, so that a failed creation leaves no released
            // handle behind and the next upload tries again.
            record.areaBuffers[area] = nullptr;
            record.areaBufferSizes[area] = 0;
        }
        cl_int result = CL_SUCCESS;
        // A buffer of at least one byte, so that an empty first upload still
        // gives the kernel a buffer.
        const size_t bytes = size_t(size > 0 ? size : 1);
        cl_mem buffer = cl.clCreateBuffer(context, CL_MEM_READ_ONLY, bytes, nullptr, &result);
        if (result != CL_SUCCESS || buffer == nullptr) {
            lock.Leave();
            Fail(device, gekNativeError, result, method, "2");
        }
        record.areaBuffers[area] = buffer;
        // The requested size is recorded, not the allocated one: an empty upload records 0, so a
        // following upload of 1 byte makes a new buffer.
        record.areaBufferSizes[area] = size;
    }
    if (size > 0) {
        // The write is blocking, so the caller may change or free the data as soon as this
        // returns.
        const cl_int result = cl.clEnqueueWriteBuffer(queue, record.areaBuffers[area], CL_TRUE, 0, size_t(size), data,
                                                      0, nullptr, nullptr);
        if (result != CL_SUCCESS) {
            lock.Leave();
            Fail(device, gekNativeError, result, method, "3");
        }
    }
}

void FreeProgram(OCLKernelSetState& set)
{
    set.cache.Free();
}

}  // namespace OCLKernelSetOps
