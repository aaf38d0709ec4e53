/*
 * Answers GPU calls with constants and keeps no state, so calls give the same results in any
 * order. Creation and allocation calls hand back null or zero handles, and the matching release
 * calls accept them without effect. No bytes move: a copy to the device followed by a copy back
 * leaves the host buffer as it was. A double that needs contents, distinct handles or timings has
 * to override each operation involved.
 */
#pragma once
// A GPU back-end that does nothing and refuses nothing, for test doubles of
// programs that link the GPU layer: a double derives from it and overrides
// the operations its test watches. Header-only, so the engine-free support
// library does not depend on the engine.

#include <cstdint>

#include "gpu/GPUApi.h"

class NullGPUApi : public GPUApi {
public:
    int getApiKind() override { return 0; }
    std::uint8_t getDeviceCount() override { return 0; }
    // Writes just the terminator and ignores the length, so the caller's buffer must hold at least
    // one byte.
    void getDeviceName(std::uint8_t, char* name, std::uint8_t) override { name[0] = '\0'; }
    void getDeviceMemory(std::uint8_t, std::uint64_t& total, std::uint64_t& free) override
    {
        total = 0;
        // All bits set gives 2^64 - 1, so a test that a request fits in free memory passes for any
        // size, even though the total is 0.
        free = ~std::uint64_t(0);
    }
    int getDeviceVersion(std::uint8_t) override { return 0; }
    int getDeviceVersion() override { return 0; }
    void init() override {}
    void createContext(std::uint8_t, const char*, std::uint8_t) override {}
    void acquireContext(GPUContextHandle) override {}
    void destroyContext() override {}
    // Clears the caller's own variable through the reference; waitAndDestroyEvent also takes a
    // reference but leaves the handle unchanged.
    void releaseContext(GPUContextHandle& handle) override { handle = nullptr; }
    GPUStreamHandle createStream() override { return nullptr; }
    void destroyStream(GPUStreamHandle) override {}
    void setCurrentStream(GPUStreamHandle) override {}
    void waitAndDestroyEvent(GPUEventHandle&) override {}
    bool getByteAddressableStoreSupported() override { return true; }
    void synchronize() override {}
    void ensureSynchronized() override {}
    // Every size yields handle 0, so two allocations cannot be told apart by handle.
    GPUDeviceHandle mallocGPU(std::uint64_t) override { return 0; }
    void freeGPU(GPUDeviceHandle) override {}
    void* mallocPinned(std::uint64_t) override { return nullptr; }
    void freePinned(void*) override {}
    bool pinMemory(void*, std::uint64_t) override { return false; }
    void unpinMemory(void*) override {}
    bool isHtoDRectSupported() override { return false; }
    bool isDtoHRectSupported() override { return false; }
    void memcpyHtoD(const void*, GPUDeviceHandle, std::uint64_t, std::uint64_t) override {}
    void memcpyHtoDRect(const void*, std::uint64_t, std::uint64_t, std::uint64_t, GPUDeviceHandle, std::uint64_t,
                        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override
    {
    }
    // The host destination is not written, so a caller that reads it afterwards must have
    // initialised it.
    void memcpyDtoH(GPUDeviceHandle, void*, std::uint64_t, std::uint64_t) override {}
    void memcpyDtoHRect(GPUDeviceHandle, std::uint64_t, std::uint64_t, std::uint64_t, void*, std::uint64_t,
                        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override
    {
    }
    void memcpyDtoD(GPUDeviceHandle, GPUDeviceHandle, std::uint64_t) override {}
    std::uint64_t getMaxWorkGroupSize() override { return 0; }
    std::uint8_t getCurrentDeviceNumber() override { return 0; }
    const char* getErrorText(std::int16_t) override { return "Unknown error"; }
    GPUEventHandle createEvent(std::uint8_t) override { return nullptr; }
    void destroyEvent(GPUEventHandle) override {}
    std::int64_t timeBetweenEvents(GPUEventHandle, GPUEventHandle) override { return 0; }
};
