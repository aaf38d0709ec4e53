#pragma once

#include <cstdint>

// The name of an OpenCL result ("CL_INVALID_VALUE" for -30); results that
// OpenCL 1.0 does not define give "Unknown OpenCL error".
const char* OpenCLErrorText(std::int16_t result);
