/*
 * Holds one OpenCL device for the whole test process, so that GPU steps can be launched straight
 * from the test thread. Start builds the manager, switches device 0 on and acquires a slot; Api,
 * Config and Alloc rely on that having succeeded. The parts share file-level state: the back-end
 * object raises the counters that Copies returns, and Alloc records the handles that FreeAll later
 * releases.
 */
#include "gpu/support/GPUStepRig.h"

#include <atomic>

#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/support/OCLTestManager.h"

namespace {

std::atomic<bool> rectangles{false};
GPUStepRig::CopyCounts counts;

// The OpenCL back-end with optional rectangle copies made of one plain copy
// per row (OpenCL contexts of this system report none of their own).
class RowRectOCLApi : public GPUOCLApi {
public:
    // The flag is read on every call, so SetRectangleCopies takes effect on the running back-end
    // without a restart.
    bool isHtoDRectSupported() override { return rectangles.load(); }
    bool isDtoHRectSupported() override { return rectangles.load(); }

    void memcpyHtoD(const void* source, GPUDeviceHandle buffer, std::uint64_t count, std::uint64_t offset) override
    {
        ++counts.htod;
        GPUOCLApi::memcpyHtoD(source, buffer, count, offset);
    }
    void memcpyDtoH(GPUDeviceHandle buffer, void* destination, std::uint64_t count, std::uint64_t offset) override
    {
        ++counts.dtoh;
        GPUOCLApi::memcpyDtoH(buffer, destination, count, offset);
    }
    void memcpyHtoDRect(const void* source, std::uint64_t sourceX, std::uint64_t sourceY, std::uint64_t sourcePitch,
                        GPUDeviceHandle destination, std::uint64_t destinationX, std::uint64_t destinationY,
                        std::uint64_t destinationPitch, std::uint64_t width, std::uint64_t height) override
    {
        ++counts.htodRect;
        const unsigned char* s = static_cast<const unsigned char*>(source);
        // Row r starts at byte (y + r) * pitch + x: with x 8, y 2 and pitch 64, row 0 is read at
        // 136 and row 1 at 200. The qualified base call skips the counting override, so a
        // rectangle adds one to htodRect and nothing to htod.
        for (std::uint64_t r = 0; r < height; ++r)
            GPUOCLApi::memcpyHtoD(s + (sourceY + r) * sourcePitch + sourceX, destination, width,
                                  (destinationY + r) * destinationPitch + destinationX);
    }
    void memcpyDtoHRect(GPUDeviceHandle source, std::uint64_t sourceX, std::uint64_t sourceY, std::uint64_t sourcePitch,
                        void* destination, std::uint64_t destinationX, std::uint64_t destinationY,
                        std::uint64_t destinationPitch, std::uint64_t width, std::uint64_t height) override
    {
        ++counts.dtohRect;
        unsigned char* d = static_cast<unsigned char*>(destination);
        // Only `width` bytes of each row are written; host bytes between the rows keep their
        // values.
        for (std::uint64_t r = 0; r < height; ++r)
            GPUOCLApi::memcpyDtoH(source, d + (destinationY + r) * destinationPitch + destinationX, width,
                                  (sourceY + r) * sourcePitch + sourceX);
    }
};

void* ProvideConfig(int backend)
{
    return MakeGPULaunchConfig(backend);
}

GPUManager* manager = nullptr;
bool started = false;
GPULaunchConfig original;
std::vector<GPUDeviceHandle> buffers;

}  // namespace

namespace GPUStepRig {

bool Start()
{
    // Only the first call tries to start. Stop sets `manager` to null, so after a failed start
    // later calls keep returning false.
    if (started)
        return manager != nullptr;
    started = true;
    manager = OCLTestManager::Start([] { return static_cast<GPUApi*>(new RowRectOCLApi()); }, &ProvideConfig, &Stop);
    if (ActiveGPUSettings.deviceCount == 0) {
        Stop();
        return false;
    }
    GPUSettings s = ActiveGPUSettings;
    s.useDevice[0] = 1;
    s.devicesInUse = 1;
    manager->ApplySettings(s, 1);
    GrowingMemoryStack* stack = nullptr;
    int backend = -1;
    if (!manager->AcquireDevice(&stack, &backend, 0, 1) || backend != 1) {
        Stop();
        return false;
    }
    original = *CurrentGPULaunchConfig();
    return true;
}

void Stop()
{
    // The exit handler also runs after a failed Start has already stopped the layer; the null
    // check makes that second call do nothing.
    if (manager == nullptr)
        return;
    // The buffers go first because freeing them needs the back-end, which is reached through the
    // manager's running layer.
    FreeAll();
    manager->ReleaseDevice(1);
    OCLTestManager::Stop(manager);
}

GPUApi& Api()
{
    return *GPUBackends[1].load();
}

GPULaunchConfig& Config()
{
    return *CurrentGPULaunchConfig();
}

void RestoreConfig()
{
    if (manager != nullptr && CurrentGPULaunchConfig() != nullptr)
        Config() = original;
}

void SetRectangleCopies(bool on)
{
    rectangles = on;
}

CopyCounts Copies()
{
    return counts;
}

void ResetCopies()
{
    counts = CopyCounts();
}

GPUDeviceHandle Alloc(std::uint64_t bytes)
{
    // Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32, and 0 stays 0.
    const GPUDeviceHandle h = Api().mallocGPU((bytes + 15) & ~std::uint64_t(15));
    buffers.push_back(h);
    return h;
}

void FreeAll()
{
    for (GPUDeviceHandle h : buffers)
        Api().freeGPU(h);
    buffers.clear();
}

}  // namespace GPUStepRig
