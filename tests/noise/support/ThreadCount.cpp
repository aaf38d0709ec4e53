/*
 * Saves the global WorkerThreadCount before overwriting it, and writes it back on destruction.
 */
#include "noise/support/ThreadCount.h"

#include "core/threads/ProcessorCount.h"

namespace filterimages {

ThreadCount::ThreadCount(int64_t n) : saved(WorkerThreadCount.load()) { WorkerThreadCount = n; }

ThreadCount::~ThreadCount() { WorkerThreadCount = saved; }

}  // namespace filterimages
