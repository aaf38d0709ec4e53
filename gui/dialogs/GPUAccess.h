#pragma once
// The GPU layer as the benchmark and the performance page see it: whether a
// GPU manager runs, the settings in force, applying new ones, the devices'
// names and memory and the device-check log. The process-wide instance talks
// to the real GPU manager; a test installs its own to script devices and
// refusals. No toolkit header may be included here: the GPU manager's header
// has a member named like a toolkit keyword macro, so only GPUAccess.cpp sees it.

#include <cstdint>
#include <string>

#include "gpu/GPUSettings.h"

class GPUAccess {
public:
    GPUAccess() = default;
    virtual ~GPUAccess();
    GPUAccess(const GPUAccess&) = delete;
    GPUAccess& operator=(const GPUAccess&) = delete;

    // A GPU manager runs (GPU use was on at start-up).
    virtual bool managerExists();
    // The settings in force (their device count is 0 without usable devices).
    virtual GPUSettings currentSettings();
    // GPUManager::ApplySettings with errors caught; false while GPU slots are
    // held (the settings then stay pending). True without a manager.
    virtual bool applySettings(const GPUSettings& settings);
    // The distinct display name of a device.
    virtual std::string deviceDisplayName(int deviceIndex);
    // The device's memory in bytes; throws GPUError when it cannot be read.
    virtual std::uint64_t deviceMemory(int deviceIndex);
    // The device-check log written at start-up (UTF-8).
    virtual std::string checkLog();

    // The instance in use: the one installed, else the one of the real layer.
    static GPUAccess* current();
    // Installs an instance (not owned); null goes back to the real layer.
    static void install(GPUAccess* access);
};
