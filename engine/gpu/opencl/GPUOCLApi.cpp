/*
 * Implements the GPU back-end on OpenCL: it finds the devices, keeps one context with one command
 * queue per attached thread, and passes memory, copy and timing calls to that queue. init must run
 * first; a thread then calls createContext, or acquireContext for a parked one, and the later
 * methods find its record by task ID through Record. Two locks guard the shared state: recordsLock
 * covers the table of records, queueLock covers the OpenCL calls, and the methods take them one
 * after the other, not nested. Each record carries a synchronised flag that blocking calls set and
 * queued work clears, so ensureSynchronized can skip a needless wait. Most failures go through
 * Fail, which logs the error and throws a GPUError.
 */
#include "gpu/opencl/GPUOCLApi.h"

#include <cstring>

#include "core/errors/ErrorLog.h"
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPULogText.h"
#include "gpu/opencl/OpenCLErrorText.h"
#include "gpu/opencl/OpenCLQueries.h"
#include "gpu/opencl/OpenCLVersion.h"

namespace {

// Longer names are cut to this many characters in init, before they are used to choose the device
// generation.
constexpr std::size_t DeviceNameLength = 127;
// The buffer starts zero-filled and the query is given one byte less, so the version text stays
// terminated. A driver string that does not fit makes the query fail, and init with it.
constexpr std::size_t VersionTextSize = 1000;
// Characters of the build log that become the step text of a failed build.
constexpr std::size_t BuildLogStepLength = 51;

// Every program starts with this line: without it an OpenCL compiler may fuse
// multiply-adds, and the GPU results would no longer equal the processor's.
const char ContractOffPragma[] = "#pragma OPENCL FP_CONTRACT OFF\n";

const char OutOfMemoryText[] =
    "GPU failed to allocate the requested amount of memory.\n"
    "Try to reduce the amount of used GPU memory in Preferences > Performance.";

// Holds a critical region for one scope. Leave can be called early, for instance before an error
// is logged and thrown; the held flag then turns the destructor into a no-op, so the region is not
// exited twice.
class RegionHold {
public:
    explicit RegionHold(CriticalRegion region) : region(region) { EnterCriticalRegion(region); }
    ~RegionHold() { Leave(); }
    void Leave()
    {
        if (held) {
            held = false;
            ExitCriticalRegion(region);
        }
    }
    RegionHold(const RegionHold&) = delete;
    RegionHold& operator=(const RegionHold&) = delete;

private:
    CriticalRegion region;
    bool held = true;
};

}  // namespace

// Holds the back-end's queue lock for one scope; Leave and Enter let a path
// step out in between.
class QueueHold {
public:
    explicit QueueHold(GPUOCLApi& api) : api(api) { Enter(); }
    ~QueueHold() { Leave(); }
    void Enter()
    {
        // The flag makes Enter and Leave idempotent, so a path that has already stepped out, or
        // back in, may end the scope in either state.
        if (!held) {
            api.EnterQueueLock();
            held = true;
        }
    }
    void Leave()
    {
        if (held) {
            held = false;
            api.LeaveQueueLock();
        }
    }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

private:
    GPUOCLApi& api;
    bool held = false;
};

GPUOCLApi::GPUOCLApi()
{
    CreateCriticalRegion(&recordsLock);
    CreateCriticalRegion(&queueLock);
    // A missing OpenCL library is no error here: cl stays null and init reports that no device was
    // found.
    cl = LoadOpenCL();
}

GPUOCLApi::~GPUOCLApi()
{
    // Parked contexts are attached to this thread once more and destroyed;
    // contexts still attached to a thread are left to it.
    for (int i = recordCount - 1; i >= 0; --i) {
        // The loop runs from the last entry down because destroyContext removes the record and
        // moves later entries forward; going down, no parked entry is skipped. The bound is tested
        // again under the lock since the table may have shrunk meanwhile.
        OCLContextRecord* record = nullptr;
        {
            RegionHold hold(recordsLock);
            if (i < recordCount && records[i]->owner == 0 && records[i]->queue != nullptr)
                record = records[i];
        }
        if (record == nullptr)
            continue;
        try {
            // destroyContext works on the calling thread's own record, so the parked context has
            // to be attached first. The lock is already left here, as both calls take it
            // themselves.
            acquireContext(record->queue);
            destroyContext();
        } catch (const GPUError&) {
            // Reported where it was raised.
        }
    }
    ForgetDevices();
    DeleteCriticalRegion(&queueLock);
    DeleteCriticalRegion(&recordsLock);
}

void GPUOCLApi::EnterQueueLock()
{
    EnterCriticalRegion(queueLock);
    // The flag is written only while the lock is owned. LeaveQueueLock clears it before the exit;
    // clearing it afterwards could overwrite the true of the next thread to enter.
    queueLockHeld = true;
}

void GPUOCLApi::LeaveQueueLock()
{
    queueLockHeld = false;
    ExitCriticalRegion(queueLock);
}

// Packs device, kind and native result into one code, logs it with the method and step, and
// throws. It does not return, which is why Record can end on a call to it without a return value.
// The step tells apart several OpenCL calls within one method.
void GPUOCLApi::Fail(const char* method, int device, int kind, cl_int result, const char* step)
{
    const std::uint32_t code = GPUError::MakeCode(device, 1, kind, result);
    LogGPUError(code, method, step);
    throw GPUError(code);
}

void GPUOCLApi::FailIfNative(cl_int result, const char* method, int device, const char* step)
{
    if (result != CL_SUCCESS)
        Fail(method, device, gekNativeError, result, step);
}

// Puts the device tables back to their state before init. The generations and versions go to 0,
// and testDevice refuses a device with either value.
void GPUOCLApi::ForgetDevices()
{
    devices.clear();
    for (std::string& name : deviceNames)
        name.clear();
    for (int i = 0; i < MaxDevices; ++i)
        deviceGenerations[i] = deviceVersions[i] = 0;
    deviceCount = 0;
}

// Finds the context attached to the calling thread, and throws if there is none or init has not
// succeeded. The pointer may be used after the lock is left, because a record is deleted by the
// thread that owns it, in destroyContext.
OCLContextRecord* GPUOCLApi::Record(const char* method)
{
    if (!initialised)
        Fail(method, GPUNoDevice, gekNotInitialized);
    const TaskID self = CurrentTaskID();
    {
        RegionHold hold(recordsLock);
        for (int i = 0; i < recordCount; ++i)
            if (records[i]->owner == self)
                return records[i];
    }
    Fail(method, GPUNoDevice, gekThreadIsNotInitialized);
}

void GPUOCLApi::RemoveRecord(OCLContextRecord* record)
{
    RegionHold hold(recordsLock);
    for (int i = 0; i < recordCount; ++i) {
        if (records[i] == record) {
            // Closes the gap and keeps the order of the rest: removing B from A, B, C leaves A, C
            // and a null last slot.
            for (int j = i + 1; j < recordCount; ++j)
                records[j - 1] = records[j];
            records[--recordCount] = nullptr;
            return;
        }
    }
}

std::uint8_t GPUOCLApi::getDeviceCount()
{
    if (!initialised)
        Fail("getDeviceCount", GPUNoDevice, gekNotInitialized);
    return deviceCount;
}

// Picks a platform, lists its devices and stores name, version and generation for each.
// initialised is set as the last step, so after a failure the other methods still refuse to run
// and init may be called again.
void GPUOCLApi::init()
{
    if (initialised)
        Fail("init", GPUNoDevice, gekAlreadyInitialized);
    QueueHold hold(*this);
    // Every failure leaves the back-end without devices.
    auto fail = [&](int kind, cl_int result, const char* step) {
        // The tables are emptied while the queue lock is still held; the lock is then left so that
        // logging and throwing happen outside it.
        ForgetDevices();
        hold.Leave();
        Fail("init", GPUNoDevice, kind, result, step);
    };
    if (cl == nullptr)
        fail(gekNoDeviceFound, 0, "1");
    cl_uint platformCount = 0;
    // The usual two-step OpenCL query: the first call asks for the count alone, the second fills
    // an array of that size. The device list and the device names below are read the same way.
    cl_int result = cl->clGetPlatformIDs(0, nullptr, &platformCount);
    if (result != CL_SUCCESS)
        fail(gekNativeError, result, "1");
    if (platformCount == 0)
        fail(gekNoDeviceFound, 0, "2");
    std::vector<cl_platform_id> platforms(platformCount);
    result = cl->clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    if (result != CL_SUCCESS)
        fail(gekNativeError, result, "3");
    const cl_device_type types = OpenCLDeviceTypes();
    if (ChooseOpenCLPlatform(*cl, types, platform) != OCLPlatformVerdict::Chosen)
        fail(gekNoDeviceFound, 0, "5");
    // A list of name and value pairs that OpenCL requires to end with 0. It is a member because
    // createContext passes it on for each new context.
    contextProperties[0] = CL_CONTEXT_PLATFORM;
    contextProperties[1] = reinterpret_cast<cl_context_properties>(platform);
    contextProperties[2] = 0;

    cl_uint count = 0;
    result = cl->clGetDeviceIDs(platform, types, 0, nullptr, &count);
    if (result != CL_SUCCESS)
        fail(gekNativeError, result, "B");
    std::vector<cl_device_id> all(count);
    result = cl->clGetDeviceIDs(platform, types, count, all.data(), nullptr);
    if (result != CL_SUCCESS)
        fail(gekNativeError, result, "C");
    // The rest of the system handles 16 devices: the first 16 are kept.
    if (all.size() > std::size_t(MaxDevices))
        all.resize(MaxDevices);
    devices = all;
    deviceCount = std::uint8_t(devices.size());
    for (int n = 0; n < deviceCount; ++n) {
        size_t length = 0;
        result = cl->clGetDeviceInfo(devices[n], CL_DEVICE_NAME, 0, nullptr, &length);
        if (result != CL_SUCCESS)
            fail(gekNativeError, result, "D");
        // One zero byte more than the reported length, so the text is terminated even if the
        // driver does not count or write a terminator.
        std::vector<char> name(length + 1, '\0');
        result = cl->clGetDeviceInfo(devices[n], CL_DEVICE_NAME, length, name.data(), nullptr);
        if (result != CL_SUCCESS)
            fail(gekNativeError, result, "E");
        deviceNames[n] = name.data();
        if (deviceNames[n].size() > DeviceNameLength)
            deviceNames[n].resize(DeviceNameLength);
        char version[VersionTextSize] = {};
        result = cl->clGetDeviceInfo(devices[n], CL_DEVICE_VERSION, sizeof version - 1, version, nullptr);
        if (result != CL_SUCCESS)
            fail(gekNativeError, result, "G");
        deviceVersions[n] = int(ParseOpenCLVersion(version).Code());
        OCLDeviceTraits traits = QueryDeviceTraits(*cl, devices[n]);
        // Name and version code are added by hand before the generation is derived, so that
        // OCLDeviceGeneration sees the same shortened name and version that are stored here.
        traits.name = deviceNames[n];
        traits.versionCode = deviceVersions[n];
        deviceGenerations[n] = OCLDeviceGeneration(traits);
    }
    hold.Leave();
    initialised = true;
}

// Runs the base class's test first, then three checks of its own, each of which writes its reason
// to the log before returning false: the OpenCL version, support by each registered kernel set,
// and a known generation.
bool GPUOCLApi::testDevice(std::uint8_t device, GPULogText& log)
{
    if (!GPUApi::testDevice(device, log))
        return false;
    if (deviceVersions[device] < 100) {
        log.Append("This device does not support OpenCL 1.0\n");
        return false;
    }
    for (int j = 0; j < OCLKernelLibraryCount(); ++j) {
        if (!OCLKernelLibraryAt(j).supports(device)) {
            log.Append("No binary found for this device\n");
            return false;
        }
    }
    if (deviceGenerations[device] == 0) {
        log.Append("This device is not supported\n");
        return false;
    }
    return true;
}

void GPUOCLApi::getDeviceName(std::uint8_t device, char* name, std::uint8_t)
{
    if (!initialised)
        Fail("getDeviceName", device, gekNotInitialized);
    if (device >= deviceCount)
        Fail("getDeviceName", device, gekInvalidDeviceRequested);
    // strncpy writes no terminator when the source fills the limit, hence the explicit zero in the
    // last byte. It also pads short names with zeros, so the caller's buffer must hold the full
    // GPUDeviceNameSize bytes whatever the name's length.
    std::strncpy(name, deviceNames[device].c_str(), GPUDeviceNameSize - 1);
    name[GPUDeviceNameSize - 1] = '\0';
}

void GPUOCLApi::getDeviceMemory(std::uint8_t device, std::uint64_t& total, std::uint64_t& free)
{
    if (!initialised)
        Fail("getDeviceMemory", device, gekNotInitialized);
    QueueHold hold(*this);
    const cl_device_type types = OpenCLDeviceTypes();
    cl_uint count = 0;
    FailIfNative(cl->clGetDeviceIDs(platform, types, 0, nullptr, &count), "getDeviceMemory", device, "1");
    // The list is queried afresh here and not cut to 16, so the index is checked against both the
    // new count and the limit that init applied.
    if (device >= count || device >= MaxDevices)
        Fail("getDeviceMemory", device, gekInvalidDeviceRequested);
    std::vector<cl_device_id> list(count);
    FailIfNative(cl->clGetDeviceIDs(platform, types, count, list.data(), nullptr), "getDeviceMemory", device, "2");
    cl_ulong size = 0;
    FailIfNative(cl->clGetDeviceInfo(list[device], CL_DEVICE_GLOBAL_MEM_SIZE, sizeof size, &size, nullptr),
                 "getDeviceMemory", device, "3");
    total = size;
    // Core OpenCL has no query for free memory. The caller gets the largest 64-bit value, 2^64 -
    // 1, which must not be read as a measured amount.
    free = ~std::uint64_t(0);
}

int GPUOCLApi::getDeviceVersion(std::uint8_t device)
{
    if (!initialised)
        Fail("getDeviceVersion", GPUNoDevice, gekNotInitialized);
    if (device >= deviceCount)
        Fail("getDeviceVersion", device, gekInvalidDeviceRequested);
    // The result is the device generation worked out in init, not the OpenCL version; that one is
    // kept in deviceVersions. A generation of 0 stands for an unsupported device.
    return deviceGenerations[device];
}

int GPUOCLApi::getDeviceVersion()
{
    return deviceGenerations[Record("getDeviceVersion")->deviceNumber];
}

// Creates context and queue on device n, enters them in the table as owned by the calling thread,
// then builds the kernel sets. A thread may have one context at a time, and the table holds at
// most MaxContexts, parked ones included. A failed build undoes the whole context before the error
// is thrown.
void GPUOCLApi::createContext(std::uint8_t n, const char* tempFolder, std::uint8_t profiling)
{
    (void)tempFolder;  // programs are built from source: no files of our own
    const char* method = "createContext";
    if (!initialised)
        Fail(method, n, gekNotInitialized);
    const TaskID self = CurrentTaskID();
    {
        RegionHold hold(recordsLock);
        for (int i = 0; i < recordCount; ++i)
            if (records[i]->owner == self) {
                hold.Leave();
                Fail(method, n, gekAlreadyInitialized);
            }
        if (recordCount >= MaxContexts) {
            hold.Leave();
            Fail(method, n, gekNotSupported);
        }
    }
    if (n >= deviceCount)
        Fail(method, n, gekInvalidDeviceRequested);

    QueueHold hold(*this);
    const cl_device_id d = devices[n];
    size_t maxWorkGroup = 0;
    FailIfNative(cl->clGetDeviceInfo(d, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof maxWorkGroup, &maxWorkGroup, nullptr),
                 method, n, "1");
    size_t length = 0;
    FailIfNative(cl->clGetDeviceInfo(d, CL_DEVICE_EXTENSIONS, 0, nullptr, &length), method, n, "2");
    std::vector<char> extensions(length + 1, '\0');
    FailIfNative(cl->clGetDeviceInfo(d, CL_DEVICE_EXTENSIONS, length, extensions.data(), nullptr), method, n, "3");
    const bool byteStores = std::strstr(extensions.data(), "cl_khr_byte_addressable_store") != nullptr;
    // Exact division and square root where the device offers them, as on the
    // processor path.
    cl_device_fp_config fp = 0;
    // A failed query counts as not supported instead of ending the creation; the build then simply
    // goes without the exact-division option.
    const bool exactDivide =
        cl->clGetDeviceInfo(d, CL_DEVICE_SINGLE_FP_CONFIG, sizeof fp, &fp, nullptr) == CL_SUCCESS &&
        (fp & CL_FP_CORRECTLY_ROUNDED_DIVIDE_SQRT) != 0;

    cl_int result = CL_SUCCESS;
    cl_context context = cl->clCreateContext(contextProperties, 1, &d, nullptr, nullptr, &result);
    if (result != CL_SUCCESS || context == nullptr)
        Fail(method, n, gekNativeError, result, "C");
    cl_command_queue queue =
        cl->clCreateCommandQueue(context, d, profiling ? CL_QUEUE_PROFILING_ENABLE : 0, &result);
    if (result != CL_SUCCESS || queue == nullptr) {
        // There is no record yet for destroyContext to clean up, so the context must be released
        // by hand.
        cl->clReleaseContext(context);
        Fail(method, n, gekNativeError, result, "4");
    }
    // The queue lock is left before the records lock is taken, which keeps the two from nesting.
    hold.Leave();

    OCLContextRecord* record = new OCLContextRecord();
    record->owner = self;
    record->deviceNumber = n;
    record->context = context;
    record->queue = queue;
    record->device = d;
    record->maxWorkGroupSize = maxWorkGroup;
    record->byteAddressableStore = byteStores;
    {
        // Another thread may have taken the last entry since the check above.
        RegionHold lock(recordsLock);
        if (recordCount >= MaxContexts) {
            lock.Leave();
            // The record never entered the table, so destroyContext could not find it: record,
            // queue and context are released here directly.
            delete record;
            hold.Enter();
            cl->clReleaseCommandQueue(queue);
            cl->clReleaseContext(context);
            hold.Leave();
            Fail(method, n, gekNotSupported);
        }
        records[recordCount++] = record;
    }

    // Build every registered set's program into the context.
    hold.Enter();
    int failedKind = gekSuccess;
    cl_int failedResult = CL_SUCCESS;
    std::string step;
    const int libraryCount = OCLKernelLibraryCount();
    int built = 0;
    // With exact division the options read "-cl-std=CL1.2 -cl-fp32-correctly-rounded-divide-sqrt".
    // That flag may only be given to devices that report the capability, otherwise the build
    // fails.
    const std::string options =
        std::string("-cl-std=CL1.2") + (exactDivide ? " -cl-fp32-correctly-rounded-divide-sqrt" : "");
    for (int j = 0; j < libraryCount; ++j) {
        const OCLKernelLibrary& library = OCLKernelLibraryAt(j);
        const unsigned char* bytes = nullptr;
        std::uint64_t size = 0;
        if (!library.getProgram(&bytes, &size) || bytes == nullptr) {
            failedKind = gekGetModuleFailed;
            break;
        }
        const char* sources[2] = {ContractOffPragma, reinterpret_cast<const char*>(bytes)};
        const size_t lengths[2] = {sizeof ContractOffPragma - 1, size_t(size)};
        cl_program program = cl->clCreateProgramWithSource(context, 2, sources, lengths, &result);
        if (result != CL_SUCCESS || program == nullptr) {
            failedKind = gekNativeError;
            failedResult = result;
            break;
        }
        // Stored before the build so that destroyContext releases the program even if building it
        // or creating its kernels fails.
        record->programs[j] = program;
        result = cl->clBuildProgram(program, 1, &d, options.c_str(), nullptr, nullptr);
        if (result != CL_SUCCESS) {
            failedKind = gekNativeError;
            failedResult = result;
            size_t logLength = 0;
            if (cl->clGetProgramBuildInfo(program, d, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logLength) == CL_SUCCESS &&
                logLength >= 2) {
                std::vector<char> log(logLength + 1, '\0');
                if (cl->clGetProgramBuildInfo(program, d, CL_PROGRAM_BUILD_LOG, logLength, log.data(), nullptr) ==
                    CL_SUCCESS)
                    step.assign(log.data(), std::min(std::strlen(log.data()), BuildLogStepLength));
            }
            break;
        }
        if (!library.createKernels(n, d, program)) {
            failedKind = gekInitThreadDataFailed;
            break;
        }
        // Counts only sets whose kernels were created. destroyContext calls releaseThread for
        // exactly that many; if the third set fails, built is 2 and just the first two are told.
        ++built;
    }
    hold.Leave();
    record->builtCount = built;
    if (failedKind != gekSuccess) {
        // Nothing of the context stays: with a built count below the table
        // count the clean-up reports nothing of its own.
        try {
            destroyContext();
        } catch (const GPUError&) {
        }
        Fail(method, n, failedKind, failedResult, step.c_str());
    }
}

// Attaches a parked context to the calling thread. The token is the command queue that
// releaseContext handed out, and it matches only a record whose owner is 0. A thread that already
// has a context is refused.
void GPUOCLApi::acquireContext(GPUContextHandle token)
{
    if (!initialised)
        Fail("acquireContext", GPUNoDevice, gekNotInitialized);
    const TaskID self = CurrentTaskID();
    {
        RegionHold hold(recordsLock);
        OCLContextRecord* found = nullptr;
        for (int i = 0; i < recordCount; ++i) {
            if (records[i]->owner == self) {
                const int device = records[i]->deviceNumber;
                hold.Leave();
                Fail("acquireContext", device, gekAlreadyInitialized);
            }
        }
        for (int i = 0; i < recordCount && found == nullptr; ++i)
            if (records[i]->owner == 0 && records[i]->queue == token && token != nullptr)
                found = records[i];
        if (found == nullptr) {
            hold.Leave();
            Fail("acquireContext", GPUNoDevice, gekInvalidGPUContext);
        }
        // Ownership is taken under the same lock as the search, so two threads cannot both claim
        // one parked context.
        found->owner = self;
    }
    for (int j = 0; j < OCLKernelLibraryCount(); ++j)
        OCLKernelLibraryAt(j).attach(token);
}

// Parks the calling thread's context: owner 0 marks it as free for acquireContext, and token
// receives the queue that identifies it. Context, queue and programs stay alive.
void GPUOCLApi::releaseContext(GPUContextHandle& token)
{
    OCLContextRecord* record = Record("releaseContext");
    {
        RegionHold hold(recordsLock);
        token = record->queue;
        record->owner = 0;
    }
    for (int j = 0; j < OCLKernelLibraryCount(); ++j)
        OCLKernelLibraryAt(j).detach(token);
}

// Releases all that the calling thread's context holds and removes its record. Errors do not stop
// the clean-up: the first one is remembered and thrown at the end, when the record is already
// gone, so a failed call must not be repeated.
void GPUOCLApi::destroyContext()
{
    OCLContextRecord* record = Record("destroyContext");
    cl_int failure = CL_SUCCESS;
    const char* step = nullptr;
    auto remember = [&](cl_int result, const char* where) {
        if (result != CL_SUCCESS && failure == CL_SUCCESS) {
            failure = result;
            step = where;
        }
    };
    const int libraryCount = OCLKernelLibraryCount();
    {
        QueueHold hold(*this);
        for (int j = 0; j < record->builtCount && j < libraryCount; ++j)
            OCLKernelLibraryAt(j).releaseThread();
        // Goes through the whole array and not just builtCount entries, since a program that
        // failed to build is stored too but not counted.
        for (int j = 0; j < MaxOCLKernelLibraries; ++j)
            if (record->programs[j] != nullptr)
                remember(cl->clReleaseProgram(record->programs[j]), "1");
        remember(cl->clReleaseCommandQueue(record->queue), "2");
        remember(cl->clReleaseContext(record->context), "C");
    }
    RemoveRecord(record);
    // The values needed for the final report are copied out before the record is deleted.
    const int device = record->deviceNumber;
    const bool complete = record->builtCount == libraryCount;
    delete record;
    if (failure != CL_SUCCESS && complete)
        Fail("destroyContext", device, gekNativeError, failure, step);
}

bool GPUOCLApi::getByteAddressableStoreSupported()
{
    return Record("getByteAddressableStoreSupported")->byteAddressableStore;
}

void GPUOCLApi::synchronize()
{
    OCLContextRecord* record = Record("synchronize");
    QueueHold hold(*this);
    // clFinish blocks until the queue is empty. The queue lock is held during the wait, so other
    // threads' OpenCL calls through this back-end wait as well.
    FailIfNative(cl->clFinish(record->queue), "synchronize", record->deviceNumber);
    record->synchronised = true;
}

void GPUOCLApi::ensureSynchronized()
{
    if (!Record("ensureSynchronized")->synchronised)
        synchronize();
}

// Returns a new device buffer for the calling thread's context. It searches the table itself
// because Record would throw: without init or a context the result is 0, whereas a failed
// allocation does throw.
GPUDeviceHandle GPUOCLApi::mallocGPU(std::uint64_t size)
{
    // Refusals here only report: the caller gets no buffer.
    if (!initialised) {
        LogGPUError(GPUError::MakeCode(GPUNoDevice, 1, gekNotInitialized), "mallocGPU", nullptr);
        return 0;
    }
    OCLContextRecord* record = nullptr;
    {
        const TaskID self = CurrentTaskID();
        RegionHold hold(recordsLock);
        for (int i = 0; i < recordCount && record == nullptr; ++i)
            if (records[i]->owner == self)
                record = records[i];
    }
    if (record == nullptr) {
        LogGPUError(GPUError::MakeCode(GPUNoDevice, 1, gekThreadIsNotInitialized), "mallocGPU", nullptr);
        return 0;
    }
    // Buffers are whole multiples of 16 bytes; a size of 0 is refused by
    // OpenCL itself.
    const std::uint64_t rounded = size > ~std::uint64_t(0) - 15 ? size : (size + 15) & ~std::uint64_t(15);
    cl_int result = CL_SUCCESS;
    cl_mem buffer = nullptr;
    {
        QueueHold hold(*this);
        buffer = cl->clCreateBuffer(record->context, CL_MEM_READ_WRITE, size_t(rounded), nullptr, &result);
    }
    if (result != CL_SUCCESS || buffer == nullptr) {
        const std::uint32_t code = GPUError::MakeCode(record->deviceNumber, 1, gekNativeError,
                                                      result != CL_SUCCESS ? result : CL_OUT_OF_RESOURCES);
        char text[512];
        FormatGPUError(code, text, sizeof text);
        LogError(text, nullptr, -1);
        LogError(OutOfMemoryText, nullptr, -1);
        throw GPUError(code);
    }
    // The statistics count the size asked for, not the rounded one: 100 in the example above.
    UpdateMallocGPUStats(record->deviceNumber, reinterpret_cast<std::uint64_t>(record->queue),
                         reinterpret_cast<std::uint64_t>(buffer), std::int64_t(size));
    return reinterpret_cast<GPUDeviceHandle>(buffer);
}

void GPUOCLApi::freeGPU(GPUDeviceHandle buffer)
{
    OCLContextRecord* record = Record("freeGPU");
    {
        QueueHold hold(*this);
        FailIfNative(cl->clReleaseMemObject(reinterpret_cast<cl_mem>(buffer)), "freeGPU", record->deviceNumber);
    }
    // The buffer's size is not known here, so -1 is passed in its place and the handle identifies
    // the allocation.
    UpdateMallocGPUStats(record->deviceNumber, reinterpret_cast<std::uint64_t>(record->queue), buffer, -1);
}

// Pinned memory is not offered: this call logs the refusal and returns null, while freePinned
// throws.
void* GPUOCLApi::mallocPinned(std::uint64_t)
{
    LogGPUError(GPUError::MakeCode(GPUNoDevice, 1, gekNotSupported), "mallocPinned", nullptr);
    return nullptr;
}

void GPUOCLApi::freePinned(void*)
{
    Fail("freePinned", GPUNoDevice, gekNotSupported);
}

// Copies count bytes into the buffer, starting offset bytes into it. CL_TRUE makes the call wait,
// so the source may be reused as soon as it returns.
void GPUOCLApi::memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count, std::uint64_t offset)
{
    OCLContextRecord* record = Record("memcpyHtoD");
    QueueHold hold(*this);
    FailIfNative(cl->clEnqueueWriteBuffer(record->queue, reinterpret_cast<cl_mem>(buffer), CL_TRUE, size_t(offset),
                                          size_t(count), source, 0, nullptr, nullptr),
                 "memcpyHtoD", record->deviceNumber, "3");
    // A blocking copy on the in-order queue: everything before it is done.
    record->synchronised = true;
}

void GPUOCLApi::memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count, std::uint64_t offset)
{
    OCLContextRecord* record = Record("memcpyDtoH");
    QueueHold hold(*this);
    FailIfNative(cl->clEnqueueReadBuffer(record->queue, reinterpret_cast<cl_mem>(buffer), CL_TRUE, size_t(offset),
                                         size_t(count), destination, 0, nullptr, nullptr),
                 "memcpyDtoH", record->deviceNumber);
    record->synchronised = true;
}

void GPUOCLApi::memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count)
{
    OCLContextRecord* record = Record("memcpyDtoD");
    QueueHold hold(*this);
    FailIfNative(cl->clEnqueueCopyBuffer(record->queue, reinterpret_cast<cl_mem>(source),
                                         reinterpret_cast<cl_mem>(destination), 0, 0, size_t(count), 0, nullptr,
                                         nullptr),
                 "memcpyDtoD", record->deviceNumber);
    // The copy is only queued, so it may still be running on return; the next ensureSynchronized
    // has to wait for it.
    record->synchronised = false;
}

std::uint64_t GPUOCLApi::getMaxWorkGroupSize()
{
    return Record("getMaxWorkGroupSize")->maxWorkGroupSize & 0xFFFFFFFFu;
}

std::uint8_t GPUOCLApi::getCurrentDeviceNumber()
{
    return Record("getCurrentDeviceNumber")->deviceNumber;
}

const char* GPUOCLApi::getErrorText(std::int16_t apiError)
{
    return OpenCLErrorText(apiError);
}

// Queues a marker, which completes once the commands queued before it have finished. The caller
// owns the event and gives it back through destroyEvent.
GPUEventHandle GPUOCLApi::createEvent(std::uint8_t)
{
    OCLContextRecord* record = Record("createEvent");
    QueueHold hold(*this);
    cl_event event = nullptr;
    FailIfNative(cl->clEnqueueMarker(record->queue, &event), "createEvent", record->deviceNumber);
    record->synchronised = false;
    return event;
}

void GPUOCLApi::destroyEvent(GPUEventHandle event)
{
    OCLContextRecord* record = Record("destroyEvent");
    QueueHold hold(*this);
    FailIfNative(cl->clReleaseEvent(static_cast<cl_event>(event)), "destroyEvent", record->deviceNumber);
}

// Subtracts the end time of the first event from that of the second, in nanoseconds: ends of 5000
// and 12000 give 7000. Both events must have completed, and the context must have been created
// with profiling on, or the query fails and this throws.
std::int64_t GPUOCLApi::timeBetweenEvents(GPUEventHandle first, GPUEventHandle second)
{
    OCLContextRecord* record = Record("timeBetweenEvents");
    QueueHold hold(*this);
    cl_ulong start = 0;
    cl_ulong end = 0;
    FailIfNative(cl->clGetEventProfilingInfo(static_cast<cl_event>(first), CL_PROFILING_COMMAND_END, sizeof start,
                                             &start, nullptr),
                 "timeBetweenEvents", record->deviceNumber, "PIS");
    FailIfNative(cl->clGetEventProfilingInfo(static_cast<cl_event>(second), CL_PROFILING_COMMAND_END, sizeof end,
                                             &end, nullptr),
                 "timeBetweenEvents", record->deviceNumber, "PIF");
    // The unsigned difference is turned into a signed one, so a second event that ended earlier
    // gives a negative time.
    return std::int64_t(end - start);
}

cl_command_queue GPUOCLApi::queue()
{
    return Record("queue")->queue;
}

cl_context GPUOCLApi::context()
{
    return Record("context")->context;
}

// For work put on the queue other than through the methods here: clearing the flag makes the next
// ensureSynchronized wait instead of returning at once.
void GPUOCLApi::markAsNotSynchronized()
{
    Record("markAsNotSynchronized")->synchronised = false;
}

bool GPUOCLApi::isGCNDevice()
{
    // Decided by the generation number from init: 3 and above count, while 0, 1 and 2 do not.
    return deviceGenerations[Record("isGCNDevice")->deviceNumber] > 2;
}
