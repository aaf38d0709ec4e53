#pragma once

#include <string>

// The generation that the table of known devices gives a device name: the
// first row whose name text occurs in the name (case-sensitive); 0 when
// none does. Generations above 2 are the GCN architecture.
int SupportedOCLDeviceGeneration(const char* name);

// What the back-end knows of a device when it decides on its generation.
struct OCLDeviceTraits {
    std::string name;
    long versionCode = 0;          // major x 100 + minor, 0 when not accepted
    bool compilerAvailable = false;
    unsigned long long maxWorkGroupSize = 0;
    bool byteAddressableStore = false;
};

// The table's generation for a known device; any other device with OpenCL
// 1.0 or later, a compiler and work-groups of 256 or more is accepted as
// generation 3 when it can store single bytes, else 2; 0 means not
// supported.
int OCLDeviceGeneration(const OCLDeviceTraits& traits);
