#pragma once

#include <cstdint>

// Which GPU devices the engine may use and how; copied as a whole.
// Device indexes (0 to deviceCount - 1) are positions in the GPU manager's
// list: the CUDA devices that passed their checks, then the OpenCL ones.
struct GPUSettings {
    static constexpr int MaxDevices = 16;
    static constexpr std::int64_t MinSharePercent = 5;
    static constexpr std::int64_t MaxSharePercent = 100;

    // The defaults; deviceNumbers are left as they are.
    GPUSettings();

    // Equal in enabled, deviceCount, useOnlyGPU, devicesInUse,
    // threadsPerDevice, freeMemoryOnRelease and, below deviceCount, in
    // useDevice and memorySharePercent. The back-end counts, deviceNumbers
    // and entries beyond deviceCount are not compared.
    bool operator==(const GPUSettings& other) const;
    bool operator!=(const GPUSettings& other) const { return !(*this == other); }

    std::uint8_t enabled;            // GPU use as a whole
    std::uint8_t deviceCount;        // usable devices (at most 16)
    std::uint8_t cudaDeviceCount;    // the first of them are CUDA devices
    std::uint8_t openclDeviceCount;  // the OpenCL devices follow
    std::uint8_t deviceNumbers[MaxDevices];  // per index: number within its back-end
    std::uint8_t useDevice[MaxDevices];      // per index: 1 = the engine may use it
    std::int64_t memorySharePercent[MaxDevices];  // per index: 5..100 % of the available memory
    std::uint8_t devicesInUse;       // how many useDevice entries are set
    std::int64_t threadsPerDevice;   // threads that may hold a slot of one device at once
    std::uint8_t freeMemoryOnRelease;  // free a slot's unused GPU memory when it is given back
    std::uint8_t useOnlyGPU;         // filter with GPU threads only
};

// The settings in force. Its device list is written by the GPU manager when
// it starts; the rest is replaced when settings are applied. Read without a
// lock; replaced only while no device slot is held.
extern GPUSettings ActiveGPUSettings;
