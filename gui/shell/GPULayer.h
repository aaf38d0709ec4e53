#pragma once

#include "gpu/GPUSettings.h"

#include <string>

// The GPU layer as the desktop application uses it. This header and its
// source include no Qt: the GPU manager's header has a member named like a
// Qt keyword macro.

// Start-up and shut-down call only these two.
void StartGPULayer();
void StopGPULayer();

// Whether the GPU manager runs.
bool GPULayerRunning();
// GPUManager::ApplySettings (errors swallowed) when it runs.
void ApplyGPUSettings(const GPUSettings& settings);
// GPUManager::SetTempFolder when it runs.
void SetGPUTempFolder(const std::string& folder);
// The "GPUDevices" text forms.
std::string GPUDevicesText(const GPUSettings& settings);
void GPUDevicesFromText(const std::string& text, GPUSettings& settings, const int defaultShares[GPUSettings::MaxDevices]);
