/*
 * Holds the two process-wide thread counts and fills them from the platform's figures. Both pass
 * through ClampProcessorCount, so a count of zero or less from the platform still leaves one
 * thread to work with.
 */
#include "core/threads/ProcessorCount.h"

#include "platform/Processors.h"

std::atomic<std::int64_t> WorkerThreadCount{1};
std::atomic<std::int64_t> PhysicalCoreCount{1};

std::int64_t ClampProcessorCount(std::int64_t count)
{
    if (count < 1)
        return 1;
    return count >= MaxWorkerThreads ? MaxWorkerThreads : count;
}

void DetectProcessorCount()
{
    WorkerThreadCount.store(ClampProcessorCount(platform::LogicalProcessorCount()));
    PhysicalCoreCount.store(ClampProcessorCount(platform::PhysicalProcessorCount()));
}

void BeginBenchmarkRun()
{
}

void EndBenchmarkRun()
{
}
