/*
 * Runs the device check shared by the back-ends: it logs a heading and the device name, then
 * queries the memory. The heading is appended before the device is asked, so it stays in the log
 * on failure.
 */
#include "gpu/GPUApi.h"

#include <cstdio>

#include "gpu/GPULogText.h"

bool GPUApi::testDevice(std::uint8_t device, GPULogText& log)
{
    try {
        char line[GPUDeviceNameSize + 64];
        std::snprintf(line, sizeof line, "Checking %s GPU #%d:\n", getApiKind() == 0 ? "CUDA" : "OpenCL",
                      int(device) + 1);
        log.Append(line);
        char name[GPUDeviceNameSize] = {};
        getDeviceName(device, name, 0);
        name[GPUDeviceNameSize - 1] = '\0';
        std::snprintf(line, sizeof line, "GPU device name is: %s\n", name);
        log.Append(line);
        std::uint64_t total = 0;
        std::uint64_t free = 0;
        // The figures are dropped; the call matters because an exception from it makes the check
        // fail.
        getDeviceMemory(device, total, free);
        return true;
    } catch (...) {
        return false;
    }
}
