#pragma once

class GPULogText;

// The OpenCL start-up check: appends "Looking for OpenCL-capable
// devices...\n", then either "OpenCL initialized successfully.\n" (true) or
// why OpenCL cannot be used (false): the library is missing, no platform
// passes the profile and version rules, or none has an accepted device of
// the wanted types. A null log only gives the result. Keeps no state.
bool InitOpenCL(GPULogText* log);

// The texts of the check.
extern const char OpenCLLookingText[];
extern const char OpenCLFrameworkFailedText[];
extern const char OpenCLFailedText[];
extern const char OpenCLNoDeviceText[];
extern const char OpenCLSuccessText[];
