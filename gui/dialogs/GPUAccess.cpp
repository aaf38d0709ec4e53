/*
 * Forwards the dialogs' questions to the GPU manager, its settings and its check log, and lets
 * another instance take its place. Callers that go through current() see an installed instance
 * from their next call on.
 */
#include "dialogs/GPUAccess.h"

#include <atomic>

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"

namespace {
std::atomic<GPUAccess*> installedAccess{nullptr};
}

GPUAccess::~GPUAccess() = default;

bool GPUAccess::managerExists()
{
    return TheGPUManager.load() != nullptr;
}

GPUSettings GPUAccess::currentSettings()
{
    return ActiveGPUSettings;
}

bool GPUAccess::applySettings(const GPUSettings& settings)
{
    GPUManager* manager = TheGPUManager.load();
    // Without a manager there is nothing to apply, which counts as success; deviceMemory throws in
    // that case.
    return manager == nullptr || manager->ApplySettings(settings, 1);
}

std::string GPUAccess::deviceDisplayName(int deviceIndex)
{
    return GPUManager::DeviceDisplayName(deviceIndex);
}

std::uint64_t GPUAccess::deviceMemory(int deviceIndex)
{
    GPUManager* manager = TheGPUManager.load();
    if (manager == nullptr)
        throw GPUError(deviceIndex, 0, gekNotInitialized);
    return manager->DeviceMemory(deviceIndex);
}

std::string GPUAccess::checkLog()
{
    return GPUCheckLog.Text();
}

GPUAccess* GPUAccess::current()
{
    static GPUAccess systemAccess;
    GPUAccess* installed = installedAccess.load();
    return installed != nullptr ? installed : &systemAccess;
}

void GPUAccess::install(GPUAccess* access)
{
    // Only the pointer is kept, so the object must outlive its installation.
    installedAccess.store(access);
}
