#pragma once

#include <cstdint>
#include <string>

#include "CommandLineOptions.h"

namespace Dovrin {

// What the engine will run on: its thread count, and the GPU devices in use
// with the GPU-only flag of the applied GPU settings.
struct ProcessorUse {
    std::int64_t threads = 1;
    int gpuDevices = 0;
    bool gpuOnly = false;
};

// The engine's current thread count and GPU use: the devices in use and
// the GPU-only flag of the applied GPU settings while the GPU layer runs.
ProcessorUse CurrentProcessorUse();

// "Using 8 CPU cores and 2 GPUs\n", "Using 2 GPUs\n" (GPU only) or
// "Using 21 CPU core\n": a count takes the plural "s" unless it ends in the
// digit 1 but not in 11.
std::string ProcessorLine(const ProcessorUse& use);

// The block of settings printed before a run, for the options' mode,
// ending with the processor line and an empty line.
std::string SettingsSummaryText(const CommandLineOptions& options, const ProcessorUse& use);

// Prints SettingsSummaryText of the current processor use through PrintOut.
void PrintSettingsSummary(const CommandLineOptions& options);

} // namespace Dovrin
