#pragma once

#include "core/threads/Task.h"
#include "gpu/GPUApi.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/CUDAKernelModules.h"

#include <cstdint>
#include <atomic>
#include <mutex>

// One CUDA context of a GPU slot: attached to the thread that holds the
// slot, parked (owner 0) between holders.
struct CUDAContextRecord {
    TaskID owner = 0;
    CUcontext context = nullptr;
    std::uint8_t deviceIndex = 0;
    CUdevice device = 0;
    int maxThreadsPerBlock = 0;
    CUmodule modules[CUDAMaxKernelModules] = {};
    bool synchronised = true;
    CUstream currentStream = nullptr;
};

// The GPU back-end over the NVIDIA driver (loaded at run time, CUDADriver).
// Made by the GPU manager after InitCUDA succeeded; at most one exists.
class GPUCUDAApi : public GPUApi {
public:
    static constexpr int MaxDevices = 16;
    static constexpr int MaxContexts = 32;
    // The oldest compute capability the embedded programs run on (7.5).
    static constexpr int MinimumCapability = 750;

    GPUCUDAApi();
    ~GPUCUDAApi() override;

    int getApiKind() override { return 0; }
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
    GPUStreamHandle createStream() override;
    void destroyStream(GPUStreamHandle stream) override;
    void setCurrentStream(GPUStreamHandle stream) override;
    void waitAndDestroyEvent(GPUEventHandle& event) override;
    bool getByteAddressableStoreSupported() override { return true; }
    void synchronize() override;
    void ensureSynchronized() override;
    GPUDeviceHandle mallocGPU(std::uint64_t size) override;
    void freeGPU(GPUDeviceHandle buffer) override;
    void* mallocPinned(std::uint64_t size) override;
    void freePinned(void* address) override;
    bool pinMemory(void* address, std::uint64_t length) override;
    void unpinMemory(void* address) override;
    bool isHtoDRectSupported() override { return true; }
    bool isDtoHRectSupported() override { return true; }
    void memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count,
                    std::uint64_t offset) override;
    void memcpyHtoDRect(const void* source, std::uint64_t sourceX, std::uint64_t sourceY,
                        std::uint64_t sourcePitch, GPUDeviceHandle destination, std::uint64_t destinationX,
                        std::uint64_t destinationY, std::uint64_t destinationPitch, std::uint64_t width,
                        std::uint64_t height) override;
    void memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count,
                    std::uint64_t offset) override;
    void memcpyDtoHRect(GPUDeviceHandle source, std::uint64_t sourceX, std::uint64_t sourceY,
                        std::uint64_t sourcePitch, void* destination, std::uint64_t destinationX,
                        std::uint64_t destinationY, std::uint64_t destinationPitch, std::uint64_t width,
                        std::uint64_t height) override;
    void memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count) override;
    std::uint64_t getMaxWorkGroupSize() override;
    std::uint8_t getCurrentDeviceNumber() override;
    const char* getErrorText(std::int16_t apiError) override;
    GPUEventHandle createEvent(std::uint8_t noTiming) override;
    void destroyEvent(GPUEventHandle event) override;
    std::int64_t timeBetweenEvents(GPUEventHandle first, GPUEventHandle second) override;

    // For the kernel launchers: work was queued on the calling thread's
    // context, and the stream it goes to (null: the default stream).
    void markAsNotSynchronized();
    CUstream getCurrentStream();

    // The bound driver (null when it could not be loaded).
    const CUDADriver* driver() const { return cu; }

private:
    // The calling thread's record; throws when the back-end is not
    // initialised or the thread has none.
    CUDAContextRecord& record(const char* method);
    // The same without throwing: null after reporting the refusal.
    CUDAContextRecord* recordOrReport(const char* method);
    CUDAContextRecord* findOwned(TaskID task);
    void removeRecord(CUDAContextRecord* record);
    // Undoes a context creation that failed part-way (kernel records,
    // modules, the context and the record); results are not checked.
    void discardRecord(CUDAContextRecord* record);
    // Makes the host-memory context current (creating it on first use);
    // the step of the failing call, or null on success. Under the lock.
    const char* pushHostContext(CUresult& result, const char* createStep, const char* pushStep);
    void copy2D(const CUDA_MEMCPY2D& copy, bool toHost, const char* method);
    void finishCopy(CUDAContextRecord& rec, CUresult result, bool asynchronous, bool settles,
                    const char* method);

    const CUDADriver* cu;
    std::uint8_t hostMemoryDevice = 0;
    CUDAContextRecord* records[MaxContexts] = {};
    int recordCount = 0;
    std::uint8_t deviceCount = 0;
    std::atomic<bool> initialised{false};
    std::mutex lock;
    CUcontext hostMemoryContext = nullptr;
    char deviceNames[MaxDevices][GPUDeviceNameSize] = {};
    std::uint32_t deviceVersions[MaxDevices] = {};
};
