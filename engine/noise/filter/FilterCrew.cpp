/*
 * Keeps the workers of one call in the engine's table: Add fills the next entry, Start launches
 * it, and WaitAll joins and deletes them all.
 */
#include "noise/filter/FilterCrew.h"

#include <new>

#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"

FilterWorker* FilterCrew::Add() {
  if (count >= FilterEngine::kMaxWorkers) return nullptr;
  FilterWorker* worker = new (std::nothrow) FilterWorker();
  if (worker == nullptr) return nullptr;
  engine.workers[count] = worker;
  started[count] = false;
  ++count;
  return worker;
}

void FilterCrew::Start(FilterWorker* worker) {
  for (int64_t k = 0; k < count; ++k) {
    if (engine.workers[k] == worker) started[k] = worker->Start();
  }
}

bool FilterCrew::WaitAll() {
  bool result = true;
  for (int64_t k = 0; k < count; ++k) {
    FilterWorker* worker = engine.workers[k];
    worker->Wait();
    // A worker that never ran has no result to judge, so its flag is ignored.
    if (started[k] && worker->succeeded == 0) result = false;
    delete worker;
    engine.workers[k] = nullptr;
  }
  // An empty count makes the destructor's later WaitAll do nothing.
  count = 0;
  return result;
}

int64_t CallThreadCount() { return ClampProcessorCount(WorkerThreadCount.load()); }
