#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/GPULogText.h"

// The report of the device checks, shown by the preferences as the GPU
// detection log. The GPU manager empties it and makes it the destination of
// LogGPUError while its constructor runs.
extern GPULogText GPUCheckLog;

// Where LogGPUError writes: the given log (each line followed by "\n"), or
// the error log when null. Returns the previous destination.
GPULogText* SetGPUErrorDestination(GPULogText* destination);

// The device and error part of a report line:
//   "GPU error at <device> (<d>): <API text> (<API error>)" for native errors,
//   "Internal GPU error at <device> (<d>): <kind name> (<kind>)" otherwise,
// where <device> is "?" for device 127, the back-end's device name when the
// back-end runs and knows the device, else "'CUDA device #<d>'" or
// "'OpenCL device #<d>'". Written into `buffer` (cut to its size).
void FormatGPUError(std::uint32_t code, char* buffer, std::size_t size);

// Logs one failure: the FormatGPUError text, " in <method>(.)" and, with a
// detail, " [<first 50 characters, line feeds as blanks>...]" ("..." only
// when the detail is longer). Never throws; the caller throws GPUError(code)
// right after unless its operation only reports.
void LogGPUError(std::uint32_t code, const char* method, const char* detail);
