/*
 * Rates a device by generation: a name found in the fixed table decides at once, and any other
 * device is judged by its reported abilities.
 */
#include "gpu/opencl/SupportedOCLDevices.h"

#include <cstring>

namespace {

struct DeviceRow {
    const char* nameText;
    int generation;
};

// Rows are searched from the top and the first match wins, so a text contained in another row's
// text has to come after it if their generations differ.
const DeviceRow SupportedOCLDevices[] = {
    {"Juniper", 1},    {"Broadway XT", 1}, {"HD 5750", 1},      {"HD 5770", 1},  {"Cypress", 1},
    {"HD 5870", 1},    {"HD 6750M", 2},    {"HD 6770M", 2},     {"Barts", 2},    {"Blackcomb LP", 2},
    {"HD 6950M", 2},   {"HD 6970M", 2},    {"Cayman", 2},       {"HD 7950", 3},  {"D700", 3},
    {"D500", 3},       {"D300", 3},        {"W600", 3},         {"W5000", 3},    {"W7000", 3},
    {"W8000", 3},      {"W9000", 3},       {"S7000", 3},        {"S9000", 3},    {"S10000", 3},
    {"R5000", 3},      {"Sky 500", 3},     {"Sky 700", 3},      {"Sky 900", 3},  {"Pitcairn", 3},
    {"Tahiti", 3},     {"Hawaii", 5},      {"Tonga", 5},
};

}  // namespace

int SupportedOCLDeviceGeneration(const char* name)
{
    if (name == nullptr)
        return 0;
    for (const DeviceRow& row : SupportedOCLDevices)
        if (std::strstr(name, row.nameText) != nullptr)
            return row.generation;
    return 0;
}

int OCLDeviceGeneration(const OCLDeviceTraits& traits)
{
    const int known = SupportedOCLDeviceGeneration(traits.name.c_str());
    if (known != 0)
        return known;
    // At version 102 with a compiler, work-groups of 256 give 2 or 3, while 128 give 0.
    if (traits.versionCode >= 100 && traits.compilerAvailable && traits.maxWorkGroupSize >= 256)
        return traits.byteAddressableStore ? 3 : 2;
    return 0;
}
