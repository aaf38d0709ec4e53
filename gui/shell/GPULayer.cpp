#include "shell/GPULayer.h"

#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUStartup.h"

// The engine's own start-up: the kernel sets, then the manager, only while
// GPU use is on. With zero devices this is a normal CPU run.
void StartGPULayer()
{
    InitGPU();
}

void StopGPULayer()
{
    DoneGPU();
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
