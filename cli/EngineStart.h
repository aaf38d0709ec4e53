#pragma once

#include <cstdint>

namespace Dovrin {

class BaseRegistryReader;

// The thread count the engine takes from the stored "NumThreads" value: at
// least 1, at most the logical processor count and never above 32.
std::int64_t ThreadCountFromSetting(std::int64_t stored, std::int64_t processors);

// Prepares the engine for a run: counts the processors, starts the GPU
// layer, creates the process's profile matcher with an empty cache, then
// takes the thread count and the GPU choices ("GPUDevices", "UseOnlyGPU")
// from the preferences when they can be read (their absence keeps the
// processor count and the built-in GPU settings without a message).
void StartEngine(BaseRegistryReader& reader);

// Stops the GPU layer; after StartEngine, on every way out.
void StopEngine();

} // namespace Dovrin
