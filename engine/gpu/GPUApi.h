#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"
#include "core/memory/GPUMemoryHooks.h"

class GPULogText;

// A context parked by releaseContext and taken back by acquireContext (CUDA:
// the context; OpenCL: the context's command queue). Also the key of a
// context's allocations in the allocation table.
using GPUContextHandle = void*;
// A stream of a context (OpenCL: always null) and an event on it.
using GPUStreamHandle = void*;
using GPUEventHandle = void*;

// Device names are at most 127 characters; callers pass a buffer of this size.
constexpr int GPUDeviceNameSize = 128;

// One GPU back-end: 0 CUDA (GPUCUDAApi), 1 OpenCL (GPUOCLApi). The GPU manager
// creates at most one of each and keeps them in GPUBackends.
//
// Operations that work on "the context" use the calling thread's context:
// the one it created or acquired and has not released. Unless an operation
// says otherwise, a failure is logged with LogGPUError under the operation's
// own name and then thrown as a GPUError holding the same code.
//
// The memory manager in core reaches the four memory operations (mallocGPU,
// freeGPU, pinMemory, unpinMemory) through GPUMemoryBackend.
class GPUApi : public GPUMemoryBackend {
public:
    GPUApi() = default;
    virtual ~GPUApi() = default;
    GPUApi(const GPUApi&) = delete;
    GPUApi& operator=(const GPUApi&) = delete;

    // 0 CUDA, 1 OpenCL: the back-end's index in GPUBackends and of its
    // kernel sets.
    virtual int getApiKind() = 0;
    // Devices found by init.
    virtual std::uint8_t getDeviceCount() = 0;
    // Whether the layer can use the device; appends a report to the log.
    // This base check writes "Checking <CUDA|OpenCL> GPU #<d+1>:\n" and
    // "GPU device name is: <name>\n" and asks the device memory; any
    // exception makes it false. The back-ends call it first, then add their
    // own checks.
    virtual bool testDevice(std::uint8_t device, GPULogText& log);
    // Copies the device's name (at most 127 characters and a terminator)
    // into a buffer of GPUDeviceNameSize bytes. Callers pass selector 0.
    virtual void getDeviceName(std::uint8_t device, char* name, std::uint8_t selector) = 0;
    // Total memory of the device; free memory, or all bits set when the
    // back-end cannot tell.
    virtual void getDeviceMemory(std::uint8_t device, std::uint64_t& total, std::uint64_t& free) = 0;
    // The device's version code (CUDA: compute capability major x 100 +
    // minor x 10; OpenCL: the device's architecture generation).
    virtual int getDeviceVersion(std::uint8_t device) = 0;
    // The same for the device of the calling thread's context.
    virtual int getDeviceVersion() = 0;
    // Finds the back-end's devices; errors are reported under "init".
    virtual void init() = 0;
    // Creates a context on the device for the calling thread and loads every
    // registered kernel set's program into it. The folder is where a
    // back-end may keep files of its own; with `profiling` set, events of the
    // context carry timings.
    virtual void createContext(std::uint8_t device, const char* tempFolder, std::uint8_t profiling) = 0;
    // Attaches a context that releaseContext parked to the calling thread.
    virtual void acquireContext(GPUContextHandle handle) = 0;
    // Releases the kernel sets' data, the programs and the calling thread's
    // context.
    virtual void destroyContext() = 0;
    // Detaches the calling thread's context without destroying it.
    virtual void releaseContext(GPUContextHandle& handle) = 0;
    virtual GPUStreamHandle createStream() = 0;
    virtual void destroyStream(GPUStreamHandle stream) = 0;
    virtual void setCurrentStream(GPUStreamHandle stream) = 0;
    // Makes the current stream wait for the event, destroys it and clears
    // the handle.
    virtual void waitAndDestroyEvent(GPUEventHandle& event) = 0;
    // Whether kernels may write single bytes.
    virtual bool getByteAddressableStoreSupported() = 0;
    // Waits until the context's queued work is done.
    virtual void synchronize() = 0;
    // synchronize, but only when work was queued since the last wait.
    virtual void ensureSynchronized() = 0;
    // Device memory in the calling thread's context, recorded in the
    // allocation table. Without an initialised back-end or a context it logs
    // and returns 0; an allocation the device refuses is logged with the
    // out-of-memory message and thrown.
    virtual GPUDeviceHandle mallocGPU(std::uint64_t size) = 0;
    virtual void freeGPU(GPUDeviceHandle buffer) = 0;
    virtual void* mallocPinned(std::uint64_t size) = 0;
    virtual void freePinned(void* address) = 0;
    // Page-locks `length` bytes (a multiple of 4096) at a page-aligned host
    // address. False when it cannot; a failure of the pinning itself is
    // neither logged nor thrown.
    virtual bool pinMemory(void* address, std::uint64_t length) = 0;
    // Undoes pinMemory; failures are neither logged nor thrown.
    virtual void unpinMemory(void* address) = 0;
    virtual bool isHtoDRectSupported() = 0;
    virtual bool isDtoHRectSupported() = 0;
    // Host to device: `count` bytes into the buffer at byte `offset`.
    virtual void memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count,
                            std::uint64_t offset) = 0;
    virtual void memcpyHtoDRect(const void* source, std::uint64_t sourceX, std::uint64_t sourceY,
                                std::uint64_t sourcePitch, GPUDeviceHandle destination, std::uint64_t destinationX,
                                std::uint64_t destinationY, std::uint64_t destinationPitch, std::uint64_t width,
                                std::uint64_t height) = 0;
    // Device to host: `count` bytes of the buffer from byte `offset`.
    virtual void memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count,
                            std::uint64_t offset) = 0;
    virtual void memcpyDtoHRect(GPUDeviceHandle source, std::uint64_t sourceX, std::uint64_t sourceY,
                                std::uint64_t sourcePitch, void* destination, std::uint64_t destinationX,
                                std::uint64_t destinationY, std::uint64_t destinationPitch, std::uint64_t width,
                                std::uint64_t height) = 0;
    // Device to device, from the start of the source to the start of the
    // destination.
    virtual void memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count) = 0;
    virtual std::uint64_t getMaxWorkGroupSize() = 0;
    virtual std::uint8_t getCurrentDeviceNumber() = 0;
    // The back-end's text of a driver or framework result; never null.
    virtual const char* getErrorText(std::int16_t apiError) = 0;
    virtual GPUEventHandle createEvent(std::uint8_t noTiming) = 0;
    virtual void destroyEvent(GPUEventHandle event) = 0;
    // CUDA: microseconds; OpenCL: difference of the end times in
    // nanoseconds.
    virtual std::int64_t timeBetweenEvents(GPUEventHandle first, GPUEventHandle second) = 0;
};
