/*
 * Decides whether the installed CUDA driver can be used, in three steps that each depend on the
 * one before: load the library, initialise the driver, compare its version with the required one.
 * The first step that fails ends the check with false and leaves its reason in the optional log.
 * Two build-time macros supply the required version and whether programs were embedded; the
 * start-up check reads only the version.
 */
#include "gpu/cuda/InitCUDA.h"

#include "gpu/GPULogText.h"
#include "gpu/cuda/CUDADriver.h"

#include <cstdio>
#include <string>

#ifndef DOVRIN_CUDA_DRIVER_VERSION
// Fallback when the build passes no value. An override must keep the same encoding, 1000 * major +
// 10 * minor, since it is compared directly with the driver's number and decoded that way for the
// message.
#define DOVRIN_CUDA_DRIVER_VERSION 13000
#endif

#ifndef DOVRIN_CUDA_PROGRAMS_BUILT
// Left undefined by the build, this counts as no embedded programs.
#define DOVRIN_CUDA_PROGRAMS_BUILT 0
#endif

namespace {

const char* const InstallAdvice =
    "If you use an NVIDIA card, please install the latest CUDA driver from NVIDIA.\n";

// Takes the null test away from the callers, which can report each step without checking for a
// log.
void Append(GPULogText* log, const std::string& text)
{
    if (log != nullptr)
        log->Append(text);
}

}  // namespace

int RequiredCUDADriverVersion()
{
    return DOVRIN_CUDA_DRIVER_VERSION;
}

// Any nonzero definition counts as built. InitCUDA does not consult this, so its success alone
// does not mean that there are programs to run.
bool CUDAProgramsBuilt()
{
    return DOVRIN_CUDA_PROGRAMS_BUILT != 0;
}

bool InitCUDA(GPULogText* log)
{
    Append(log, "Looking for NVIDIA CUDA-capable devices...\n");
    const CUDADriver* driver = LoadCUDADriver();
    // A null driver is mapped to the same code that Init may return itself, so both cases end in
    // the "failed to load" message below. Init must come before other driver calls, and CUDA
    // requires its flags argument to be 0.
    CUresult started = driver != nullptr ? driver->Init(0) : CUDA_RESULT_DRIVER_NOT_LOADED;
    if (started == CUDA_RESULT_DRIVER_NOT_LOADED) {
        Append(log, std::string("Failed to load CUDA driver (\"") + CUDADriverLibraryName + "\")\n" +
                        InstallAdvice);
        return false;
    }
    if (started != CUDA_SUCCESS) {
        Append(log, std::string("Failed to initialize CUDA driver.\n") + InstallAdvice);
        return false;
    }
    int version = 0;
    // A failed query becomes version 0, which is below the default requirement of 13000, so it is
    // refused as too old and shown as 0.0.
    if (driver->DriverGetVersion(&version) != CUDA_SUCCESS)
        version = 0;
    int required = RequiredCUDADriverVersion();
    if (version >= required) {
        Append(log, "NVIDIA CUDA initialized successfully.\n");
        return true;
    }
    char text[256];
    // Decodes the numbers for display: 12040 gives 12040 / 1000 = 12 and (12040 % 100) / 10 = 4,
    // shown as 12.4, while 13000 gives 13.0. The size limit makes snprintf cut an overlong text
    // instead of writing past the buffer.
    std::snprintf(text, sizeof text,
                  "CUDA driver is too old: installed version %d.%d, required version: %d.%d or higher. \n%s",
                  version / 1000, (version % 100) / 10, required / 1000, (required % 100) / 10,
                  InstallAdvice);
    Append(log, text);
    return false;
}
