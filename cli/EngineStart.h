#pragma once

#include <cstdint>

namespace Dovrin {

class BaseRegistryReader;

// The thread count the engine takes from the stored "NumThreads" value: at
// least 1, at most the logical processor count and never above 32.
std::int64_t ThreadCountFromSetting(std::int64_t stored, std::int64_t processors);

// Prepares the engine for a run: counts the processors, creates the
// process's profile matcher with an empty cache, then takes the thread
// count from the preferences when they can be read (their absence keeps the
// processor count without a message). This build has no GPU
// layer, so the GPU settings of the preferences are not consulted.
void StartEngine(BaseRegistryReader& reader);

} // namespace Dovrin
