/*
 * Defines the settings in force, the defaults of a new record and the equality test between
 * records.
 */
#include "gpu/GPUSettings.h"

// Zero-initialised before its constructor runs, so its deviceNumbers are 0.
GPUSettings ActiveGPUSettings;

GPUSettings::GPUSettings()
    : enabled(1),
      deviceCount(0),
      cudaDeviceCount(0),
      openclDeviceCount(0),
      devicesInUse(0),
      threadsPerDevice(1),
      freeMemoryOnRelease(1),
      useOnlyGPU(0)
{
    // Fills all 16 entries, since deviceCount is still 0 here and may be raised later.
    for (int i = 0; i < MaxDevices; ++i) {
        useDevice[i] = 0;
        memorySharePercent[i] = 100;
    }
}

bool GPUSettings::operator==(const GPUSettings& other) const
{
    if (enabled != other.enabled || deviceCount != other.deviceCount || useOnlyGPU != other.useOnlyGPU ||
        devicesInUse != other.devicesInUse || threadsPerDevice != other.threadsPerDevice ||
        freeMemoryOnRelease != other.freeMemoryOnRelease)
        return false;
    // Both counts are equal by now, so one bound fits both records; a count of 20 would be cut to
    // 16, the array length.
    const int count = deviceCount < MaxDevices ? deviceCount : MaxDevices;
    for (int i = 0; i < count; ++i)
        if (useDevice[i] != other.useDevice[i] || memorySharePercent[i] != other.memorySharePercent[i])
            return false;
    return true;
}
