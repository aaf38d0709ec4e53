#pragma once

#include <atomic>
#include <cstdint>

// How many threads one engine call may use, the caller included: 1..32.
// Starts at 1; DetectProcessorCount sets it to the logical processor count,
// and the programs' settings may lower it afterwards.
extern std::atomic<std::int64_t> WorkerThreadCount;

// Physical cores (1..32): the default of the thread-count setting. Starts at 1.
extern std::atomic<std::int64_t> PhysicalCoreCount;

// The most threads that take part in one engine call.
constexpr std::int64_t MaxWorkerThreads = 32;

// A processor count as the engine uses it: below 1 gives 1, 32 and above give 32.
std::int64_t ClampProcessorCount(std::int64_t count);

// Fills WorkerThreadCount and PhysicalCoreCount from the processors this
// process may run on.
void DetectProcessorCount();

// Hooks the benchmark calls around a run; they do nothing.
void BeginBenchmarkRun();
void EndBenchmarkRun();
