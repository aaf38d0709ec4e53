/*
 * Implements the GPU back-end on the NVIDIA driver. After init has filled the device tables, a
 * thread creates or acquires a context and gets a record in a shared table, where its task ID
 * marks it as owner; an owner of 0 means the context is parked and may be acquired. Most calls
 * begin by looking up the calling thread's record and take device, stream and synchronisation
 * state from it. The mutex guards the table and the separate context used for page-locked host
 * memory. Failures are logged and mostly thrown as GPUError, though some calls report them by
 * their return value.
 */
#include "gpu/cuda/GPUCUDAApi.h"

#include "core/errors/ErrorLog.h"
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPULogText.h"
#include "gpu/cuda/CUDAErrorText.h"
#include "gpu/cuda/InitCUDA.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A result the back-end lets pass where the call is made: success, or the
// kernel fault of earlier work, which the next checked call reports again.
bool Passes(CUresult result)
{
    return result == CUDA_SUCCESS || result == CUDA_ERROR_LAUNCH_FAILED_LEGACY;
}

std::uint32_t Code(int device, int kind, CUresult result = 0)
{
    return GPUError::MakeCode(device, 0, kind, result);
}

// Logs without throwing, for the calls that signal failure by their return value; Fail logs the
// same way and then throws.
void Report(int device, int kind, CUresult result, const char* method, const char* step)
{
    LogGPUError(Code(device, kind, result), method, step);
}

[[noreturn]] void Fail(int device, int kind, CUresult result, const char* method, const char* step)
{
    const std::uint32_t code = Code(device, kind, result);
    LogGPUError(code, method, step);
    throw GPUError(code);
}

[[noreturn]] void FailNative(int device, CUresult result, const char* method, const char* step = nullptr)
{
    Fail(device, gekNativeError, result, method, step);
}

// The allocation statistics identify a context by its address as a number.
std::uint64_t Key(CUcontext context)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
}

}  // namespace

// The driver table is null where the library cannot be loaded. Construction still succeeds; init
// then refuses to run, and since `initialised` stays false, the calls that check it never reach
// the null table.
GPUCUDAApi::GPUCUDAApi() : cu(LoadCUDADriver()) {}

GPUCUDAApi::~GPUCUDAApi()
{
    // Parked contexts are attached once more and destroyed; contexts still
    // attached to a thread belong to it.
    for (int i = recordCount - 1; i >= 0; --i) {
        CUcontext context = nullptr;
        {
            // The lock covers only the look at the record, because acquireContext and
            // destroyContext take the same non-recursive mutex. Walking from the end keeps the
            // indexes still to come valid when destroyContext closes the gap in the table.
            std::lock_guard<std::mutex> hold(lock);
            if (i >= recordCount || records[i]->owner != 0 || records[i]->context == nullptr)
                continue;
            context = records[i]->context;
        }
        try {
            acquireContext(context);
            destroyContext();
        } catch (const GPUError&) {
            // Already logged; the other contexts are still destroyed.
        }
    }
    if (hostMemoryContext != nullptr && cu != nullptr) {
        // CtxDestroy also pops a context that is current to the calling thread, so no separate pop
        // is needed.
        cu->CtxPushCurrent(hostMemoryContext);
        cu->CtxDestroy(hostMemoryContext);
    }
    for (int i = 0; i < recordCount; ++i)
        delete records[i];  // still attached: the owner can no longer use it
}

// ---- devices ----

void GPUCUDAApi::init()
{
    // A failure further down throws before `initialised` is set, so init can be called again after
    // it; after a success a second call is an error. The step strings in the log tell which driver
    // call failed.
    if (initialised.load())
        Fail(GPUNoDevice, gekAlreadyInitialized, 0, "init", nullptr);
    if (cu == nullptr)
        FailNative(GPUNoDevice, CUDA_RESULT_DRIVER_NOT_LOADED, "init", "1");
    CUresult result = cu->Init(0);
    if (!Passes(result))
        FailNative(GPUNoDevice, result, "init", "1");
    int count = 0;
    result = cu->DeviceGetCount(&count);
    if (!Passes(result))
        FailNative(GPUNoDevice, result, "init", "2");
    // The rest of the layer serves at most 16 devices; the others are left
    // out rather than overflowing the name and version tables.
    deviceCount = static_cast<std::uint8_t>(std::clamp(count, 0, MaxDevices));
    if (deviceCount == 0)
        Fail(GPUNoDevice, gekNoDeviceFound, 0, "init", nullptr);
    for (int i = 0; i < deviceCount; ++i) {
        CUdevice device = 0;
        result = cu->DeviceGet(&device, i);
        if (!Passes(result))
            FailNative(i, result, "init", "3");
        char name[1024] = {};
        result = cu->DeviceGetName(name, sizeof name, device);
        if (!Passes(result))
            FailNative(i, result, "init", "4");
        name[sizeof name - 1] = '\0';
        // Cuts the name to the size of the table's entry, leaving one byte for the terminator
        // written below.
        std::size_t length = strnlen(name, GPUDeviceNameSize - 1);
        std::memcpy(deviceNames[i], name, length);
        deviceNames[i][length] = '\0';
        int major = 0;
        int minor = 0;
        result = cu->DeviceComputeCapability(&major, &minor, device);
        if (!Passes(result))
            FailNative(i, result, "init", "5");
        // Packs the capability into one number that compares in version order: 7.5 becomes 750 and
        // 8.6 becomes 860.
        deviceVersions[i] = static_cast<std::uint32_t>(major * 100 + minor * 10);
    }
    // Set last, so that a thread that sees the flag also sees the finished count, names and
    // versions.
    initialised.store(true);
}

std::uint8_t GPUCUDAApi::getDeviceCount()
{
    if (!initialised.load())
        Fail(GPUNoDevice, gekNotInitialized, 0, "getDeviceCount", nullptr);
    return deviceCount;
}

// Answers whether the device can be used at all: it must pass the base class test, have a high
// enough compute capability, and the kernel programs must be part of the build. Driver errors are
// logged and give false; unlike in init, code 700 counts as a failure here.
bool GPUCUDAApi::testDevice(std::uint8_t device, GPULogText& log)
{
    if (!GPUApi::testDevice(device, log))
        return false;
    CUdevice handle = 0;
    CUresult result = cu->DeviceGet(&handle, device);
    if (result != CUDA_SUCCESS) {
        Report(device, gekNativeError, result, "testDevice", "2");
        return false;
    }
    int major = 0;
    int minor = 0;
    result = cu->DeviceComputeCapability(&major, &minor, handle);
    if (result != CUDA_SUCCESS) {
        Report(device, gekNativeError, result, "testDevice", "1");
        return false;
    }
    if (major * 100 + minor * 10 < MinimumCapability) {
        char line[96];
        std::snprintf(line, sizeof line, "Unsupported compute capability: %d.%d\n", major, minor);
        log.Append(line);
        return false;
    }
    if (!CUDAProgramsBuilt()) {
        log.Append("No binary found for this device\n");
        return false;
    }
    return true;
}

// Copies the stored name with its terminator, at most GPUDeviceNameSize bytes, so the caller's
// buffer must have room for that many. The last argument is not used.
void GPUCUDAApi::getDeviceName(std::uint8_t device, char* name, std::uint8_t)
{
    if (!initialised.load())
        Fail(device, gekNotInitialized, 0, "getDeviceName", nullptr);
    if (device >= deviceCount)
        Fail(device, gekInvalidDeviceRequested, 0, "getDeviceName", nullptr);
    std::memcpy(name, deviceNames[device], std::strlen(deviceNames[device]) + 1);
}

int GPUCUDAApi::getDeviceVersion(std::uint8_t device)
{
    if (!initialised.load())
        Fail(device, gekNotInitialized, 0, "getDeviceVersion", nullptr);
    if (device >= deviceCount)
        Fail(device, gekInvalidDeviceRequested, 0, "getDeviceVersion", nullptr);
    return static_cast<int>(deviceVersions[device]);
}

// Gives the version of the device behind the calling thread's context, so it throws on a thread
// without one. Kernel sets call it while their module is being chosen.
int GPUCUDAApi::getDeviceVersion()
{
    return static_cast<int>(deviceVersions[record("getDeviceVersion").deviceIndex]);
}

// The total comes from the device itself, but the driver reports free memory only for the current
// context. The thread's own context is used if it is on this device; otherwise a temporary one is
// made just for the question.
void GPUCUDAApi::getDeviceMemory(std::uint8_t device, std::uint64_t& total, std::uint64_t& free)
{
    static const char* const Method = "getDeviceMemory";
    if (!initialised.load())
        Fail(device, gekNotInitialized, 0, Method, nullptr);
    if (device >= deviceCount)
        Fail(device, gekInvalidDeviceRequested, 0, Method, nullptr);
    CUdevice handle = 0;
    CUresult result = cu->DeviceGet(&handle, device);
    if (!Passes(result))
        FailNative(device, result, Method, "1");
    std::size_t totalBytes = 0;
    result = cu->DeviceTotalMem(&totalBytes, handle);
    if (!Passes(result))
        FailNative(device, result, Method, "2");
    total = totalBytes;

    std::size_t freeBytes = 0;
    std::size_t ignored = 0;
    CUDAContextRecord* own = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        own = findOwned(CurrentTaskID());
    }
    // Having a context is not enough: with one on device 0, a question about device 1 must not be
    // answered with the figures of device 0.
    if (own != nullptr && own->deviceIndex == device) {
        result = cu->MemGetInfo(&freeBytes, &ignored);
        if (!Passes(result))
            FailNative(device, result, Method, "3");
        free = freeBytes;
        return;
    }
    // A context of its own for the question; destroying it leaves the
    // thread's own context, if any, current again.
    CUcontext temporary = nullptr;
    result = cu->CtxCreate(&temporary, 0, handle);
    if (!Passes(result))
        FailNative(device, result, Method, "4");
    result = cu->MemGetInfo(&freeBytes, &ignored);
    // Stricter than the other checks, since after any error freeBytes may not have been filled in.
    // The temporary context is destroyed before the throw, or it would stay current to the thread.
    if (result != CUDA_SUCCESS) {
        cu->CtxDestroy(temporary);
        FailNative(device, result, Method, "5");
    }
    free = freeBytes;
    result = cu->CtxDestroy(temporary);
    if (!Passes(result))
        FailNative(device, result, Method, "6");
}

// ---- contexts ----

CUDAContextRecord* GPUCUDAApi::findOwned(TaskID task)
{
    // The caller must hold the lock, because other threads add and remove entries. At most one
    // record can match, as createContext and acquireContext refuse a thread that already owns one.
    for (int i = 0; i < recordCount; ++i)
        if (records[i]->owner == task)
            return records[i];
    return nullptr;
}

// The usual entry check: throws unless init has run and the calling thread owns a context. The
// reference outlives the lock because records are allocated one by one, so shifting the table does
// not move them, and a thread's record is removed by that thread itself, with the destructor as
// the exception.
CUDAContextRecord& GPUCUDAApi::record(const char* method)
{
    if (!initialised.load())
        Fail(GPUNoDevice, gekNotInitialized, 0, method, nullptr);
    CUDAContextRecord* found = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        found = findOwned(CurrentTaskID());
    }
    if (found == nullptr)
        Fail(GPUNoDevice, gekThreadIsNotInitialized, 0, method, nullptr);
    return *found;
}

// Makes the same checks as record, but logs the error and returns null for a caller that must not
// throw at this point.
CUDAContextRecord* GPUCUDAApi::recordOrReport(const char* method)
{
    if (!initialised.load()) {
        Report(GPUNoDevice, gekNotInitialized, 0, method, nullptr);
        return nullptr;
    }
    CUDAContextRecord* found = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        found = findOwned(CurrentTaskID());
    }
    if (found == nullptr)
        Report(GPUNoDevice, gekThreadIsNotInitialized, 0, method, nullptr);
    return found;
}

void GPUCUDAApi::removeRecord(CUDAContextRecord* rec)
{
    std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < recordCount; ++i) {
        if (records[i] != rec)
            continue;
        // Closes the gap and keeps the order: A, B, C without B becomes A, C and a null slot. The
        // record itself is not deleted here.
        std::copy(records + i + 1, records + recordCount, records + i);
        records[--recordCount] = nullptr;
        break;
    }
}

// Takes down a context whose creation failed halfway. The kernel records go first, as they hold
// functions of the modules, then the modules, the context and the table entry. Driver results are
// ignored, because the caller throws the error that led here.
void GPUCUDAApi::discardRecord(CUDAContextRecord* rec)
{
    for (int j = 0; j < CUDAKernelModuleCount(); ++j)
        CUDAKernelModuleAt(j).releaseThread();
    for (CUmodule& module : rec->modules) {
        if (module != nullptr)
            cu->ModuleUnload(module);
        module = nullptr;
    }
    cu->CtxDestroy(rec->context);
    removeRecord(rec);
    delete rec;
}

// Makes a context on the device, leaves it current to the calling thread and loads every
// registered kernel set into it. A thread can own one context at a time, so a second call without
// a release or destroy in between throws gekAlreadyInitialized.
void GPUCUDAApi::createContext(std::uint8_t device, const char*, std::uint8_t)
{
    static const char* const Method = "createContext";
    if (!initialised.load())
        Fail(device, gekNotInitialized, 0, Method, nullptr);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (findOwned(CurrentTaskID()) != nullptr)
            Fail(device, gekAlreadyInitialized, 0, Method, nullptr);
    }
    if (device >= deviceCount)
        Fail(device, gekInvalidDeviceRequested, 0, Method, nullptr);

    CUdevice handle = 0;
    CUresult result = cu->DeviceGet(&handle, device);
    if (!Passes(result))
        FailNative(device, result, Method, "1");
    int maxThreads = 0;
    result = cu->DeviceGetAttribute(&maxThreads, CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK, handle);
    if (!Passes(result))
        FailNative(device, result, Method, "3");
    {
        // The table holds 32 contexts (two slots for each of 16 devices); a
        // further one is refused before the driver makes it.
        std::lock_guard<std::mutex> hold(lock);
        // The lock is let go before the slow driver call, so this check reserves nothing and the
        // count is tested again when the record is added.
        if (recordCount >= MaxContexts)
            Fail(device, gekNotSupported, 0, Method, nullptr);
    }
    CUcontext context = nullptr;
    result = cu->CtxCreate(&context, 0, handle);
    if (!Passes(result))
        FailNative(device, result, Method, "4");

    auto* rec = new CUDAContextRecord;
    rec->owner = CurrentTaskID();
    rec->context = context;
    rec->deviceIndex = device;
    rec->device = handle;
    rec->maxThreadsPerBlock = maxThreads;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (recordCount >= MaxContexts) {
            // Another thread took the last entry meanwhile.
            cu->CtxDestroy(context);
            delete rec;
            Fail(device, gekNotSupported, 0, Method, nullptr);
        }
        // The record must be in the table before the modules are loaded: the getModule callbacks
        // ask for the version of the calling thread's device, which is found through this record.
        records[recordCount++] = rec;
    }

    // Every registered kernel set loads its module into the new context. A
    // failure takes the whole context down again, so that a failed creation
    // leaves nothing attached to the thread.
    for (int j = 0; j < CUDAKernelModuleCount(); ++j) {
        const CUDAKernelModule& module = CUDAKernelModuleAt(j);
        const void* image = nullptr;
        std::size_t size = 0;
        int kind = gekSuccess;
        const char* step = nullptr;
        // Three separate failures are told apart here: the set offers no module, it offers an
        // empty one, or binding fails after the driver has loaded it. Only a failed load carries a
        // driver result and a step.
        if (!module.getModule(&image, &size)) {
            kind = gekGetModuleFailed;
        } else if (image == nullptr || size == 0) {
            kind = gekNoSourceToLoad;
        } else {
            // Slot j of the record belongs to entry j of the module table. The module table must
            // therefore not change while contexts exist.
            result = cu->ModuleLoadData(&rec->modules[j], image);
            if (!Passes(result)) {
                rec->modules[j] = nullptr;
                kind = gekNativeError;
                step = "5";
            } else if (!module.bindKernels(device, rec->modules[j])) {
                kind = gekInitThreadDataFailed;
            }
        }
        if (kind != gekSuccess) {
            discardRecord(rec);
            Fail(device, kind, kind == gekNativeError ? result : 0, Method, step);
        }
    }
}

// Parks the calling thread's context so that another thread can acquire it by the returned handle.
// The context is popped first; if that fails, the thread remains its owner. Afterwards each kernel
// set parks its own record under the same context, where attach finds it again.
void GPUCUDAApi::releaseContext(GPUContextHandle& handle)
{
    CUDAContextRecord& rec = record("releaseContext");
    CUcontext popped = nullptr;
    CUresult result = cu->CtxPopCurrent(&popped);
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "releaseContext");
    CUcontext context = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        context = rec.context;
        rec.owner = 0;
    }
    handle = context;
    for (int j = 0; j < CUDAKernelModuleCount(); ++j)
        CUDAKernelModuleAt(j).detach(context);
}

// Makes a parked context current to the calling thread, the counterpart of releaseContext. It
// fails if the thread already owns a context, or if the handle is null, unknown or still owned by
// a thread. The error is collected under the lock and thrown after it is released.
void GPUCUDAApi::acquireContext(GPUContextHandle handle)
{
    static const char* const Method = "acquireContext";
    if (!initialised.load())
        Fail(GPUNoDevice, gekNotInitialized, 0, Method, nullptr);
    CUcontext context = static_cast<CUcontext>(handle);
    int failedDevice = -1;
    int kind = gekSuccess;
    CUresult result = CUDA_SUCCESS;
    {
        std::lock_guard<std::mutex> hold(lock);
        const TaskID self = CurrentTaskID();
        if (CUDAContextRecord* own = findOwned(self)) {
            failedDevice = own->deviceIndex;
            kind = gekAlreadyInitialized;
        } else {
            CUDAContextRecord* parked = nullptr;
            for (int i = 0; i < recordCount && parked == nullptr; ++i)
                if (records[i]->owner == 0 && records[i]->context == context && context != nullptr)
                    parked = records[i];
            if (parked == nullptr) {
                failedDevice = GPUNoDevice;
                kind = gekInvalidGPUContext;
            } else {
                // Pushed while the lock is held, so that two threads cannot both claim the same
                // parked context. The owner changes only on success; after a failed push the
                // record stays parked and can be tried again.
                result = cu->CtxPushCurrent(context);
                if (result != CUDA_SUCCESS) {
                    failedDevice = parked->deviceIndex;
                    kind = gekNativeError;
                } else {
                    parked->owner = self;
                }
            }
        }
    }
    if (kind != gekSuccess)
        Fail(failedDevice, kind, result, Method, nullptr);
    for (int j = 0; j < CUDAKernelModuleCount(); ++j)
        CUDAKernelModuleAt(j).attach(context);
}

// Carries on after a failed step, so that everything is given up and the thread ends without a
// record in any case. The first failure is remembered and thrown at the very end.
void GPUCUDAApi::destroyContext()
{
    CUDAContextRecord& rec = record("destroyContext");
    for (int j = 0; j < CUDAKernelModuleCount(); ++j)
        CUDAKernelModuleAt(j).releaseThread();
    CUresult failure = CUDA_SUCCESS;
    const char* step = nullptr;
    for (CUmodule& module : rec.modules) {
        if (module == nullptr)
            continue;
        CUresult result = cu->ModuleUnload(module);
        // Cleared even if the unload failed, so that the module is not unloaded twice.
        module = nullptr;
        if (!Passes(result) && step == nullptr) {
            failure = result;
            step = "1";
        }
    }
    CUresult result = cu->CtxDestroy(rec.context);
    if (!Passes(result) && step == nullptr) {
        failure = result;
        step = "2";
    }
    // Read now, because the record is deleted before the error is thrown.
    const int device = rec.deviceIndex;
    removeRecord(&rec);
    delete &rec;
    if (step != nullptr)
        FailNative(device, failure, "destroyContext", step);
}

// ---- streams, events, synchronisation ----

GPUStreamHandle GPUCUDAApi::createStream()
{
    CUDAContextRecord& rec = record("createStream");
    CUstream stream = nullptr;
    CUresult result = cu->StreamCreate(&stream, 0);
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "createStream");
    return stream;
}

void GPUCUDAApi::destroyStream(GPUStreamHandle stream)
{
    CUDAContextRecord& rec = record("destroyStream");
    CUresult result = cu->StreamDestroy(static_cast<CUstream>(stream));
    // Forgets the stream even when the driver call failed, so that later copies do not use a
    // destroyed handle. Without a current stream they fall back to the synchronous calls.
    if (rec.currentStream == stream)
        rec.currentStream = nullptr;
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "destroyStream");
}

// The choice of stream also decides how copies run: with a stream they are queued on it, with null
// they use the blocking driver calls. Launches and events go to the default stream when it is
// null.
void GPUCUDAApi::setCurrentStream(GPUStreamHandle stream)
{
    record("setCurrentStream").currentStream = static_cast<CUstream>(stream);
}

CUstream GPUCUDAApi::getCurrentStream()
{
    return record("getCurrentStream").currentStream;
}

// For code that queues work through the driver table directly, such as kernel launches, so that
// ensureSynchronized knows there is something to wait for.
void GPUCUDAApi::markAsNotSynchronized()
{
    record("markAsNotSynchronized").synchronised = false;
}

void GPUCUDAApi::synchronize()
{
    CUDAContextRecord& rec = record("synchronize");
    // Waits for all work of the context, not just that of the current stream.
    CUresult result = cu->CtxSynchronize();
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "synchronize");
    rec.synchronised = true;
}

// Saves the wait when nothing was queued since the last one. This holds only as long as every call
// that queues work clears the flag.
void GPUCUDAApi::ensureSynchronized()
{
    if (!record("ensureSynchronized").synchronised)
        synchronize();
}

// Creates an event and records it at once on the current stream, so it completes when the work
// queued there so far is done. Events meant for timeBetweenEvents need `noTiming` to be 0.
GPUEventHandle GPUCUDAApi::createEvent(std::uint8_t noTiming)
{
    CUDAContextRecord& rec = record("createEvent");
    CUevent event = nullptr;
    CUresult result = cu->EventCreate(&event, noTiming ? CU_EVENT_DISABLE_TIMING : 0);
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "createEvent", "EC");
    result = cu->EventRecord(event, rec.currentStream);
    // An event that was not recorded marks no point in the stream, so it is destroyed rather than
    // returned, and here code 700 does not pass.
    if (result != CUDA_SUCCESS) {
        cu->EventDestroy(event);
        FailNative(rec.deviceIndex, result, "createEvent", "ER");
    }
    rec.synchronised = false;
    return event;
}

// It is the current stream that waits for the event, not the calling thread. The event can be
// destroyed right away, since the driver keeps what a pending wait needs. Both calls are made
// before either result is checked, so a failed wait does not leak the event, and the caller's
// handle is null in every case.
void GPUCUDAApi::waitAndDestroyEvent(GPUEventHandle& event)
{
    CUDAContextRecord& rec = record("waitAndDestroyEvent");
    CUevent handle = static_cast<CUevent>(event);
    CUresult waited = cu->StreamWaitEvent(rec.currentStream, handle, 0);
    CUresult destroyed = cu->EventDestroy(handle);
    event = nullptr;
    if (!Passes(waited))
        FailNative(rec.deviceIndex, waited, "waitAndDestroyEvent", "W");
    if (!Passes(destroyed))
        FailNative(rec.deviceIndex, destroyed, "waitAndDestroyEvent", "D");
}

void GPUCUDAApi::destroyEvent(GPUEventHandle event)
{
    CUDAContextRecord& rec = record("destroyEvent");
    CUresult result = cu->EventDestroy(static_cast<CUevent>(event));
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "destroyEvent");
}

std::int64_t GPUCUDAApi::timeBetweenEvents(GPUEventHandle first, GPUEventHandle second)
{
    CUDAContextRecord& rec = record("timeBetweenEvents");
    float milliseconds = 0.0f;
    CUresult result =
        cu->EventElapsedTime(&milliseconds, static_cast<CUevent>(first), static_cast<CUevent>(second));
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "timeBetweenEvents");
    // The driver measures in milliseconds and the result is in whole microseconds, with the
    // fraction cut off: 1.5 ms gives 1500.
    const double microseconds = double(milliseconds) * 1000.0;
    // Written as a negated range test so that NaN, which fails every comparison, gives 0 too.
    // Converting a value outside the 64-bit range would be undefined.
    if (!(microseconds > -9.2e18 && microseconds < 9.2e18))
        return 0;
    return static_cast<std::int64_t>(microseconds);
}

// ---- device memory and copies ----

GPUDeviceHandle GPUCUDAApi::mallocGPU(std::uint64_t size)
{
    // A thread without a context, or a size of 0, gets address 0 and no exception; a failed
    // allocation throws. Callers have to handle both.
    CUDAContextRecord* rec = recordOrReport("mallocGPU");
    if (rec == nullptr || size == 0)
        return 0;
    CUdeviceptr address = 0;
    // Sizes are rounded up to a multiple of 16: 100 becomes 112, and 16 stays 16. The comparison
    // before it keeps the added 15 from wrapping round, which would turn a huge request into a
    // tiny one.
    CUresult result = size > std::numeric_limits<std::size_t>::max() - 15
                          ? CUresult(2)  // no device has that much: out of memory
                          : cu->MemAlloc(&address, (size + 15) & ~std::uint64_t(15));
    if (result != CUDA_SUCCESS) {
        const std::uint32_t code = Code(rec->deviceIndex, gekNativeError, result);
        char text[MaxLogLineLength + 1];
        FormatGPUError(code, text, sizeof text);
        LogError(text, nullptr, -1);
        LogError("GPU failed to allocate the requested amount of memory.\n"
                 "Try to reduce the amount of used GPU memory in Preferences > Performance.",
                 nullptr, -1);
        throw GPUError(code);
    }
    // The statistics get the size as requested, not the rounded one.
    UpdateMallocGPUStats(rec->deviceIndex, Key(rec->context), address, static_cast<std::int64_t>(size));
    return address;
}

void GPUCUDAApi::freeGPU(GPUDeviceHandle buffer)
{
    CUDAContextRecord& rec = record("freeGPU");
    CUresult result = cu->MemFree(buffer);
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, "freeGPU");
    // Reached only when the free passed, so a buffer the driver refused to free stays in the
    // statistics. The -1 stands in place of a size.
    UpdateMallocGPUStats(rec.deviceIndex, Key(rec.context), buffer, -1);
}

// Common end of all copies: updates the synchronised flag, then throws if the result does not
// pass. `settles` is false for copies within the device. A host copy that returns 700 leaves the
// flag as it was, since nothing shows that the earlier work has finished.
void GPUCUDAApi::finishCopy(CUDAContextRecord& rec, CUresult result, bool asynchronous, bool settles,
                            const char* method)
{
    // A synchronous copy to or from the host waits for all earlier work of
    // the context; anything else leaves work queued.
    if (asynchronous || !settles)
        rec.synchronised = false;
    else if (result == CUDA_SUCCESS)
        rec.synchronised = true;
    if (!Passes(result))
        FailNative(rec.deviceIndex, result, method);
}

// The offset is in bytes and applies to the device side only. With a current stream the copy may
// still be running on return, so the source must stay allocated and unchanged until the work has
// been waited for.
void GPUCUDAApi::memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count,
                            std::uint64_t offset)
{
    CUDAContextRecord& rec = record("memcpyHtoD");
    const bool async = rec.currentStream != nullptr;
    CUresult result = async ? cu->MemcpyHtoDAsync(buffer + offset, source, count, rec.currentStream)
                            : cu->MemcpyHtoD(buffer + offset, source, count);
    finishCopy(rec, result, async, true, "memcpyHtoD");
}

// With a current stream the destination may not be filled yet on return; call synchronize or
// ensureSynchronized before reading it.
void GPUCUDAApi::memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count,
                            std::uint64_t offset)
{
    CUDAContextRecord& rec = record("memcpyDtoH");
    const bool async = rec.currentStream != nullptr;
    CUresult result = async ? cu->MemcpyDtoHAsync(destination, buffer + offset, count, rec.currentStream)
                            : cu->MemcpyDtoH(destination, buffer + offset, count);
    finishCopy(rec, result, async, true, "memcpyDtoH");
}

void GPUCUDAApi::memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count)
{
    CUDAContextRecord& rec = record("memcpyDtoD");
    const bool async = rec.currentStream != nullptr;
    CUresult result = async ? cu->MemcpyDtoDAsync(destination, source, count, rec.currentStream)
                            : cu->MemcpyDtoD(destination, source, count);
    // Never marks the context as synchronised, because a copy inside the device can return before
    // it has finished.
    finishCopy(rec, result, async, false, "memcpyDtoD");
}

// Runs a filled descriptor like the linear copies, queued or blocking depending on the current
// stream. The unnamed flag has no effect.
void GPUCUDAApi::copy2D(const CUDA_MEMCPY2D& copy, bool, const char* method)
{
    CUDAContextRecord& rec = record(method);
    const bool async = rec.currentStream != nullptr;
    CUresult result = async ? cu->Memcpy2DAsync(&copy, rec.currentStream) : cu->Memcpy2D(&copy);
    finishCopy(rec, result, async, true, method);
}

void GPUCUDAApi::memcpyHtoDRect(const void* source, std::uint64_t sourceX, std::uint64_t sourceY,
                                std::uint64_t sourcePitch, GPUDeviceHandle destination,
                                std::uint64_t destinationX, std::uint64_t destinationY,
                                std::uint64_t destinationPitch, std::uint64_t width, std::uint64_t height)
{
    // Fields not set below stay zero, among them the array handles. X, width and pitch are in
    // bytes, Y and height in rows, so the copy starts at Y * pitch + X on each side: row 2 with a
    // pitch of 256 and X 16 starts at byte 528.
    CUDA_MEMCPY2D copy = {};
    copy.srcMemoryType = CU_MEMORYTYPE_HOST;
    copy.srcHost = source;
    copy.srcXInBytes = sourceX;
    copy.srcY = sourceY;
    copy.srcPitch = sourcePitch;
    copy.dstMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.dstDevice = destination;
    copy.dstXInBytes = destinationX;
    copy.dstY = destinationY;
    copy.dstPitch = destinationPitch;
    copy.WidthInBytes = width;
    copy.Height = height;
    copy2D(copy, false, "memcpyHtoDRect");
}

void GPUCUDAApi::memcpyDtoHRect(GPUDeviceHandle source, std::uint64_t sourceX, std::uint64_t sourceY,
                                std::uint64_t sourcePitch, void* destination, std::uint64_t destinationX,
                                std::uint64_t destinationY, std::uint64_t destinationPitch,
                                std::uint64_t width, std::uint64_t height)
{
    // The same layout as in memcpyHtoDRect with the memory types swapped: the source is now a
    // device address and the destination a host pointer.
    CUDA_MEMCPY2D copy = {};
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = source;
    copy.srcXInBytes = sourceX;
    copy.srcY = sourceY;
    copy.srcPitch = sourcePitch;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = destination;
    copy.dstXInBytes = destinationX;
    copy.dstY = destinationY;
    copy.dstPitch = destinationPitch;
    copy.WidthInBytes = width;
    copy.Height = height;
    copy2D(copy, true, "memcpyDtoHRect");
}

std::uint64_t GPUCUDAApi::getMaxWorkGroupSize()
{
    // The device's limit, read when the context was created; a single kernel may allow fewer
    // threads.
    return static_cast<std::uint64_t>(record("getMaxWorkGroupSize").maxThreadsPerBlock);
}

std::uint8_t GPUCUDAApi::getCurrentDeviceNumber()
{
    return record("getCurrentDeviceNumber").deviceIndex;
}

const char* GPUCUDAApi::getErrorText(std::int16_t apiError)
{
    return CUDAErrorText(apiError);
}

// ---- page-locked host memory ----

const char* GPUCUDAApi::pushHostContext(CUresult& result, const char* createStep, const char* pushStep)
{
    // Makes the host memory context current, creating it on first use. The caller must hold the
    // lock. Null means success, and the caller then owes one pop, as both ways leave the context
    // pushed. Otherwise the return value names the failed step, `result` holds the driver's code,
    // and there is nothing to pop.
    if (hostMemoryContext != nullptr) {
        result = cu->CtxPushCurrent(hostMemoryContext);
        return result == CUDA_SUCCESS ? nullptr : pushStep;
    }
    CUdevice device = 0;
    result = cu->DeviceGet(&device, hostMemoryDevice);
    if (result != CUDA_SUCCESS)
        return "1";
    CUcontext context = nullptr;
    result = cu->CtxCreate(&context, 0, device);  // made current by its creation
    if (result != CUDA_SUCCESS)
        return createStep;
    hostMemoryContext = context;
    return nullptr;
}

// Needs no context of the calling thread, as it works in the host memory context and restores the
// previous one before returning. The portable flag lets other contexts use the block as
// page-locked memory too. Failures are logged after the lock is released and give null, never an
// exception.
void* GPUCUDAApi::mallocPinned(std::uint64_t size)
{
    if (!initialised.load()) {
        Report(0, gekNotInitialized, 0, "mallocPinned", nullptr);
        return nullptr;
    }
    void* block = nullptr;
    CUresult result = CUDA_SUCCESS;
    const char* step = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        step = pushHostContext(result, "2", "3");
        if (step == nullptr) {
            result = cu->MemHostAlloc(&block, size, CU_MEMHOSTALLOC_PORTABLE);
            if (result != CUDA_SUCCESS) {
                block = nullptr;
                step = "4";
                cu->CtxPopCurrent(nullptr);
            } else {
                CUcontext popped = nullptr;
                result = cu->CtxPopCurrent(&popped);
                if (result != CUDA_SUCCESS) {
                    // If the pop fails the call counts as failed, and the block is freed because
                    // the caller will not learn its address.
                    cu->MemFreeHost(block);
                    block = nullptr;
                    step = "5";
                }
            }
        }
    }
    if (step != nullptr)
        Report(0, gekNativeError, result, "mallocPinned", step);
    return block;
}

// Unlike mallocPinned, this throws on failure. The lack of a host memory context means that no
// block was ever allocated or pinned here, which has its own error kind.
void GPUCUDAApi::freePinned(void* address)
{
    int kind = gekSuccess;
    CUresult result = CUDA_SUCCESS;
    const char* step = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (hostMemoryContext == nullptr || cu == nullptr) {
            kind = gekFreePinnedWithoutAlloc;
        } else if ((result = cu->CtxPushCurrent(hostMemoryContext)) != CUDA_SUCCESS) {
            kind = gekNativeError;
            step = "1";
        } else {
            result = cu->MemFreeHost(address);
            CUcontext popped = nullptr;
            CUresult popResult = cu->CtxPopCurrent(&popped);
            // The pop is done whatever the free returned; its result counts only if the free
            // succeeded, so the first error is the one reported.
            if (result == CUDA_SUCCESS)
                result = popResult;
            if (result != CUDA_SUCCESS) {
                kind = gekNativeError;
                step = "3";
            }
        }
    }
    if (kind != gekSuccess)
        Fail(0, kind, result, "freePinned", step);
}

// Page-locks memory the caller already owns. Apart from a missing init, failures are not logged;
// false tells the caller to go on with ordinary memory.
bool GPUCUDAApi::pinMemory(void* address, std::uint64_t length)
{
    if (!initialised.load()) {
        Report(0, gekNotInitialized, 0, "pinMemory", nullptr);
        return false;
    }
    std::lock_guard<std::mutex> hold(lock);
    CUresult result = CUDA_SUCCESS;
    if (pushHostContext(result, "2", "3") != nullptr)
        return false;
    result = cu->MemHostRegister(address, length, CU_MEMHOSTREGISTER_PORTABLE);
    CUcontext popped = nullptr;
    CUresult popResult = cu->CtxPopCurrent(&popped);
    if (result == CUDA_SUCCESS && popResult != CUDA_SUCCESS) {
        // Undone so that false means the memory is not registered and needs no unpinMemory.
        cu->MemHostUnregister(address);
        return false;
    }
    return result == CUDA_SUCCESS;
}

// Reports nothing, whatever fails. Without a host memory context no registration can exist, so
// there is nothing to do. Call it before the memory is freed, since the driver identifies the
// registration by its address.
void GPUCUDAApi::unpinMemory(void* address)
{
    std::lock_guard<std::mutex> hold(lock);
    if (hostMemoryContext == nullptr || cu == nullptr)
        return;
    if (cu->CtxPushCurrent(hostMemoryContext) != CUDA_SUCCESS)
        return;
    cu->MemHostUnregister(address);
    CUcontext popped = nullptr;
    cu->CtxPopCurrent(&popped);
}
