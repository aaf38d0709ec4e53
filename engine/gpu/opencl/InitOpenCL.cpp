/*
 * Checks whether OpenCL can be used by loading its library and then choosing a platform, and
 * appends the outcome to the caller's log. The first stage that fails decides the text, so without
 * the library no platform is asked for.
 */
#include "gpu/opencl/InitOpenCL.h"

#include "gpu/GPULogText.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/opencl/OpenCLQueries.h"

// The header's extern declarations give these const arrays external linkage; without that include
// they would be private to this file.
const char OpenCLLookingText[] = "Looking for OpenCL-capable devices...\n";
const char OpenCLFrameworkFailedText[] =
    "Failed to initialize OpenCL framework.\n"
    "If you use an OpenCL device, please make sure that its OpenCL driver is installed.";
const char OpenCLFailedText[] =
    "Failed to initialize OpenCL.\n"
    "If you use an OpenCL device, please make sure that its OpenCL driver is installed.";
const char OpenCLNoDeviceText[] =
    "Failed to find OpenCL devices.\n"
    "If you use an OpenCL device, please make sure that its OpenCL driver is installed.";
const char OpenCLSuccessText[] = "OpenCL initialized successfully.\n";

namespace {

// Hands back the given result, so that a caller can log and return in one statement.
bool Report(GPULogText* log, const char* text, bool result)
{
    if (log != nullptr)
        log->Append(text);
    return result;
}

}  // namespace

bool InitOpenCL(GPULogText* log)
{
    Report(log, OpenCLLookingText, true);
    const OpenCLFunctions* cl = LoadOpenCL();
    if (cl == nullptr)
        return Report(log, OpenCLFrameworkFailedText, false);
    cl_platform_id platform = nullptr;
    switch (ChooseOpenCLPlatform(*cl, OpenCLDeviceTypes(), platform)) {
    case OCLPlatformVerdict::Chosen:
        return Report(log, OpenCLSuccessText, true);
    case OCLPlatformVerdict::NoDevice:
        return Report(log, OpenCLNoDeviceText, false);
    case OCLPlatformVerdict::NoPlatform:
    case OCLPlatformVerdict::Refused:
        break;
    }
    return Report(log, OpenCLFailedText, false);
}
