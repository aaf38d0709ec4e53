#include "app/GPUStartup.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"

// Until the engine's kernel sets are available to the application, the GPU
// layer starts only when GPU use is on: a manager without kernel sets still
// lists the devices (for the preferences) while every filter call takes its
// CPU path. With zero devices this is a normal CPU run.
void StartGPULayer()
{
    if (TheGPUManager.load() || !ActiveGPUSettings.enabled)
        return;
    TheGPUManager.store(new GPUManager(nullptr, nullptr));
}

void StopGPULayer()
{
    delete TheGPUManager.exchange(nullptr);
}

bool GPULayerRunning()
{
    return TheGPUManager.load() != nullptr;
}

void ApplyGPUSettings(const GPUSettings& settings)
{
    if (GPUManager* manager = TheGPUManager.load())
        manager->ApplySettings(settings, 1);
}

void SetGPUTempFolder(const std::string& folder)
{
    if (GPUManager* manager = TheGPUManager.load())
        manager->SetTempFolder(folder);
}

std::string GPUDevicesText(const GPUSettings& settings)
{
    return GPUManager::DeviceSettingsToText(settings);
}

void GPUDevicesFromText(const std::string& text, GPUSettings& settings, const int defaultShares[GPUSettings::MaxDevices])
{
    GPUManager::DeviceSettingsFromText(text, settings, defaultShares);
}
