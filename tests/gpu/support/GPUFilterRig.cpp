/*
 * Runs the filter tests on a real OpenCL back-end whose three copy methods first pass through
 * Before, which counts the copy and may run a hook or throw. Tests script this through FailCopy
 * and HookCopy and read it back through Copies and UploadSizes. Start must have returned true
 * before UseGPU or SlotFree is called, since both use the manager without a check. The counters
 * and scripts are shared between threads under one mutex.
 */
#include "gpu/support/GPUFilterRig.h"

#include <atomic>
#include <mutex>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPULaunchConfig.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/support/OCLTestManager.h"

namespace {

std::mutex lock;
int counts[3] = {0, 0, 0};
int failAt[3] = {0, 0, 0};
int failCount[3] = {0, 0, 0};
int hookAt[3] = {0, 0, 0};
std::function<void()> hooks[3];
std::vector<std::uint64_t> uploads;

// Counts the copy and answers with the injected failure or hook.
void Before(GPUFilterRig::CopyKind kind, std::uint64_t bytes)
{
    // The hook is copied under the lock but run after it is released, so it may call Copies or
    // FailCopy itself without a deadlock.
    std::function<void()> hook;
    bool fail = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        const int n = ++counts[kind];
        if (kind == GPUFilterRig::HtoD)
            uploads.push_back(bytes);
        // With failAt 2 and failCount 3, copies 2, 3 and 4 fail; failAt 0 turns failing off. This
        // is settled before the hook runs, so a FailCopy made in the hook first affects a later
        // copy.
        fail = failAt[kind] > 0 && n >= failAt[kind] && n < failAt[kind] + failCount[kind];
        if (hookAt[kind] == n)
            hook = hooks[kind];
    }
    if (hook)
        hook();
    if (fail)
        throw GPUError(0, 1, gekNativeError, -5);
}

class CountingOCLApi : public GPUOCLApi {
public:
    void memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count, std::uint64_t offset) override
    {
        // Before comes first, so a failing copy is counted, and its size recorded, but moves no
        // data.
        Before(GPUFilterRig::HtoD, count);
        GPUOCLApi::memcpyHtoD(source, buffer, count, offset);
    }
    void memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count, std::uint64_t offset) override
    {
        Before(GPUFilterRig::DtoH, count);
        GPUOCLApi::memcpyDtoH(buffer, destination, count, offset);
    }
    void memcpyDtoD(GPUDeviceHandle source, GPUDeviceHandle destination, std::uint64_t count) override
    {
        Before(GPUFilterRig::DtoD, count);
        GPUOCLApi::memcpyDtoD(source, destination, count);
    }
};

std::atomic<std::uint64_t> motionMinLevelBlocks{0};

void* ProvideConfig(int backend)
{
    GPULaunchConfig* config = MakeGPULaunchConfig(backend);
    // A null configuration is passed on as it is, and 0 leaves the device's own value in place.
    if (config != nullptr && motionMinLevelBlocks.load() != 0)
        config->motionMinLevelBlocks = motionMinLevelBlocks.load();
    return config;
}

GPUManager* manager = nullptr;
bool started = false;

}  // namespace

namespace GPUFilterRig {

bool Start()
{
    // One attempt per process: after a failed start, later calls return at once without trying
    // again.
    if (started)
        return manager != nullptr;
    started = true;
    manager = OCLTestManager::Start([] { return static_cast<GPUApi*>(new CountingOCLApi()); }, &ProvideConfig, &Stop);
    // No device was found, so the manager is taken down here and the caller can skip its tests.
    if (ActiveGPUSettings.deviceCount == 0) {
        Stop();
        return false;
    }
    UseGPU(true);
    return true;
}

void Stop()
{
    if (manager == nullptr)
        return;
    OCLTestManager::Stop(manager);
}

void UseGPU(bool on, int threadsPerDevice)
{
    // Works on a copy of the current settings, so the other fields keep their values. Only device
    // 0 is switched.
    GPUSettings s = ActiveGPUSettings;
    s.useDevice[0] = on ? 1 : 0;
    s.devicesInUse = on ? 1 : 0;
    s.threadsPerDevice = threadsPerDevice;
    manager->ApplySettings(s, 1);
}

int Copies(CopyKind kind)
{
    std::lock_guard<std::mutex> hold(lock);
    return counts[kind];
}

std::vector<std::uint64_t> UploadSizes()
{
    std::lock_guard<std::mutex> hold(lock);
    return uploads;
}

// Restarts the numbering that FailCopy and HookCopy refer to. The motion search threshold is left
// as it is.
void Reset()
{
    std::lock_guard<std::mutex> hold(lock);
    for (int k = 0; k < 3; ++k) {
        counts[k] = failAt[k] = failCount[k] = hookAt[k] = 0;
        hooks[k] = nullptr;
    }
    uploads.clear();
}

void FailCopy(CopyKind kind, int n, int count)
{
    std::lock_guard<std::mutex> hold(lock);
    // The number is compared with the count since the last Reset, which is not cleared here: after
    // five copies, the next one is n = 6.
    failAt[kind] = n;
    failCount[kind] = count;
}

void HookCopy(CopyKind kind, int n, std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(lock);
    hookAt[kind] = n;
    hooks[kind] = std::move(hook);
}

void SetMotionMinLevelBlocks(std::uint64_t blocks)
{
    motionMinLevelBlocks.store(blocks);
}

bool SlotFree()
{
    GrowingMemoryStack* stack = nullptr;
    int backend = 0;
    // A successful acquire is undone at once, so the check itself leaves the slot free for the
    // next filter call.
    if (!manager->AcquireDevice(&stack, &backend, 0, 1))
        return false;
    manager->ReleaseDevice(1);
    return true;
}

}  // namespace GPUFilterRig
