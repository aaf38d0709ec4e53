#pragma once
// A scriptable GPU back-end for the GPU manager's tests: named devices,
// contexts tracked per thread like a real back-end, and failures on demand.
// The manager owns and deletes the back-end, so what the tests look at
// afterwards lives in a shared record.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/threads/Task.h"
#include "gpu/GPUBackendFactory.h"
#include "support/NullGPUApi.h"

struct FakeGPURecord {
    std::atomic<int> creates{0};
    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
    std::atomic<int> destroys{0};
    std::atomic<int> frees{0};
    std::atomic<bool> deleted{false};
    std::vector<std::uint8_t> createdOnDevice;  // device numbers, in order
    std::mutex lock;
};

class FakeGPUBackend : public NullGPUApi {
public:
    FakeGPUBackend(int kind, std::vector<std::string> names, std::shared_ptr<FakeGPURecord> record)
        : kind(kind), names(std::move(names)), record(std::move(record))
    {
        passes.assign(this->names.size(), true);
    }
    ~FakeGPUBackend() override { record->deleted = true; }

    int getApiKind() override { return kind; }
    std::uint8_t getDeviceCount() override { return std::uint8_t(names.size()); }
    bool testDevice(std::uint8_t device, GPULogText& log) override;
    void getDeviceName(std::uint8_t device, char* name, std::uint8_t) override;
    void getDeviceMemory(std::uint8_t, std::uint64_t& total, std::uint64_t& free) override
    {
        total = totalMemory;
        free = freeMemory;
    }
    void init() override;
    void createContext(std::uint8_t device, const char* folder, std::uint8_t profiling) override;
    void acquireContext(GPUContextHandle handle) override;
    void destroyContext() override;
    void releaseContext(GPUContextHandle& handle) override;
    GPUDeviceHandle mallocGPU(std::uint64_t size) override;
    void freeGPU(GPUDeviceHandle buffer) override;
    const char* getErrorText(std::int16_t) override { return "FAKE_ERROR"; }

    // The context the calling thread holds, null when none.
    GPUContextHandle AttachedContext();

    int kind;
    std::vector<std::string> names;
    std::vector<bool> passes;
    std::shared_ptr<FakeGPURecord> record;
    std::uint64_t totalMemory = 4000000000ull;
    std::uint64_t freeMemory = ~std::uint64_t(0);
    bool failInit = false;
    std::atomic<bool> failCreate{false};
    std::atomic<bool> failRelease{false};

private:
    [[noreturn]] void Fail(const char* method, int kind, int device = 127);

    std::mutex lock;
    std::map<TaskID, GPUContextHandle> attached;
    std::set<GPUContextHandle> parked;
    std::uintptr_t nextHandle = 0x1000;
};

// A factory whose start-up check passes and whose back-end is a
// FakeGPUBackend made by `make`.
GPUBackendFactory FakeFactory(std::function<FakeGPUBackend*()> make);
