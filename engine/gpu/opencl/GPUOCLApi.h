#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/threads/CriticalRegion.h"
#include "core/threads/Task.h"
#include "gpu/GPUApi.h"
#include "gpu/opencl/OCLKernelLibrary.h"
#include "gpu/opencl/OpenCLLibrary.h"

// One OpenCL context of a device slot with its single in-order queue; the
// queue's handle is the context's token.
struct OCLContextRecord {
    TaskID owner = 0;  // 0 while parked
    std::uint8_t deviceNumber = 0;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_device_id device = nullptr;
    std::uint64_t maxWorkGroupSize = 0;
    bool byteAddressableStore = false;
    cl_program programs[MaxOCLKernelLibraries] = {};
    int builtCount = 0;
    bool synchronised = true;
};

// The OpenCL back-end (GPUApi index 1). Devices are the GPUs and
// accelerators of the first platform that has an accepted device (and
// processors when allowed, see OpenCLCPUDevicesAllowed); at most 16.
// Every OpenCL call on the back-end's objects is made under its queue lock,
// the kernel launchers' included (EnterQueueLock / LeaveQueueLock).
class GPUOCLApi : public GPUApi {
public:
    static constexpr int MaxDevices = 16;
    static constexpr int MaxContexts = 32;

    GPUOCLApi();
    ~GPUOCLApi() override;

    int getApiKind() override { return 1; }
    std::uint8_t getDeviceCount() override;
    bool testDevice(std::uint8_t device, GPULogText& log) override;
    void getDeviceName(std::uint8_t device, char* name, std::uint8_t selector) override;
    void getDeviceMemory(std::uint8_t device, std::uint64_t& total, std::uint64_t& free) override;
    int getDeviceVersion(std::uint8_t device) override;
    int getDeviceVersion() override;
    void init() override;
    void createContext(std::uint8_t device, const char* tempFolder, std::uint8_t profiling) override;
    void acquireContext(GPUContextHandle handle) override;
    void destroyContext() override;
    void releaseContext(GPUContextHandle& handle) override;
    GPUStreamHandle createStream() override { return nullptr; }
    void destroyStream(GPUStreamHandle) override {}
    void setCurrentStream(GPUStreamHandle) override {}
    void waitAndDestroyEvent(GPUEventHandle&) override {}
    bool getByteAddressableStoreSupported() override;
    void synchronize() override;
    void ensureSynchronized() override;
    GPUDeviceHandle mallocGPU(std::uint64_t size) override;
    void freeGPU(GPUDeviceHandle buffer) override;
    void* mallocPinned(std::uint64_t size) override;
    void freePinned(void* address) override;
    bool pinMemory(void*, std::uint64_t) override { return false; }
    void unpinMemory(void*) override {}
    bool isHtoDRectSupported() override { return false; }
    bool isDtoHRectSupported() override { return false; }
    void memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count, std::uint64_t offset) override;
    void memcpyHtoDRect(const void*, std::uint64_t, std::uint64_t, std::uint64_t, GPUDeviceHandle, std::uint64_t,
                        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override
    {
    }
    void memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count, std::uint64_t offset) override;
    void memcpyDtoHRect(GPUDeviceHandle, std::uint64_t, std::uint64_t, std::uint64_t, void*, std::uint64_t,
                        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override
    {
    }
    void memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count) override;
    std::uint64_t getMaxWorkGroupSize() override;
    std::uint8_t getCurrentDeviceNumber() override;
    const char* getErrorText(std::int16_t apiError) override;
    GPUEventHandle createEvent(std::uint8_t noTiming) override;
    void destroyEvent(GPUEventHandle event) override;
    std::int64_t timeBetweenEvents(GPUEventHandle first, GPUEventHandle second) override;

    // For the kernel sets, on the calling thread's context.
    cl_command_queue queue();
    cl_context context();
    void markAsNotSynchronized();
    bool isGCNDevice();

    // The queue lock, recursive; the held flag tells a path that leaves it
    // whether it still holds it.
    void EnterQueueLock();
    void LeaveQueueLock();

    // The OpenCL calls of this back-end.
    const OpenCLFunctions* Functions() const { return cl; }

private:
    // The calling thread's record; throws gekNotInitialized or
    // gekThreadIsNotInitialized (reported under `method`).
    OCLContextRecord* Record(const char* method);
    [[noreturn]] void Fail(const char* method, int device, int kind, cl_int result = 0, const char* step = nullptr);
    void FailIfNative(cl_int result, const char* method, int device, const char* step = nullptr);
    void ForgetDevices();
    void RemoveRecord(OCLContextRecord* record);

    const OpenCLFunctions* cl = nullptr;
    bool initialised = false;
    cl_context_properties contextProperties[3] = {};
    cl_platform_id platform = nullptr;
    OCLContextRecord* records[MaxContexts] = {};
    int recordCount = 0;
    CriticalRegion recordsLock = nullptr;
    CriticalRegion queueLock = nullptr;
    bool queueLockHeld = false;
    std::uint8_t deviceCount = 0;
    std::vector<cl_device_id> devices;
    std::string deviceNames[MaxDevices];
    int deviceGenerations[MaxDevices] = {};
    int deviceVersions[MaxDevices] = {};
};
