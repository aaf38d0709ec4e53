#pragma once

#include <string>
#include <vector>

#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/opencl/SupportedOCLDevices.h"

// Small helpers over the OpenCL information queries. Each returns the
// OpenCL result; the output is only valid on CL_SUCCESS.

cl_int QueryPlatformText(const OpenCLFunctions& cl, cl_platform_id platform, cl_platform_info what,
                         std::string& text);
// The device's text in a buffer of the size the device reports, cut at
// its terminator.
cl_int QueryDeviceText(const OpenCLFunctions& cl, cl_device_id device, cl_device_info what, std::string& text);
// The platform's devices of the wanted types; CL_DEVICE_NOT_FOUND counts as
// success with none.
cl_int QueryDevices(const OpenCLFunctions& cl, cl_platform_id platform, cl_device_type types,
                    std::vector<cl_device_id>& devices);
cl_int QueryPlatforms(const OpenCLFunctions& cl, std::vector<cl_platform_id>& platforms);

// Name (first 127 characters), version, compiler, work-group size and
// byte-store support of a device; a failing query leaves the trait at its
// "not supported" value.
OCLDeviceTraits QueryDeviceTraits(const OpenCLFunctions& cl, cl_device_id device);

// Why a platform was not taken, or that it was.
enum class OCLPlatformVerdict { Chosen, NoPlatform, Refused, NoDevice };

// The first platform with the full profile, an accepted version of 1.0 or
// later and at least one device of the wanted types that the back-end
// accepts. `Refused` when no platform passed the profile and version
// rules, `NoDevice` when some did but none had an accepted device.
OCLPlatformVerdict ChooseOpenCLPlatform(const OpenCLFunctions& cl, cl_device_type types, cl_platform_id& chosen);
