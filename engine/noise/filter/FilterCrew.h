#pragma once
// The worker threads of one fan-out call, kept in the engine's `workers`
// while they run. Whatever way the call leaves, every worker is joined and
// deleted before the crew is gone, so no thread outlives the stack objects
// (splitter, scratch stacks, images) it works on.

#include <cstdint>
#include <exception>

class FilterEngine;
class FilterWorker;

class FilterCrew {
 public:
  explicit FilterCrew(FilterEngine& engine) : engine(engine) {}
  ~FilterCrew() { WaitAll(); }
  FilterCrew(const FilterCrew&) = delete;
  FilterCrew& operator=(const FilterCrew&) = delete;

  // A new worker in the next free entry of the engine's `workers`; the
  // caller fills in its mode and fields, then calls Start. Null when all
  // entries are in use or no memory was left for it.
  FilterWorker* Add();
  // Starts the worker added last.
  void Start(FilterWorker* worker);
  // Waits for the workers in creation order and deletes them. Returns the
  // AND of their success flags; a worker the system refused to start
  // counts for nothing, since the others took its share of the items.
  bool WaitAll();
  // Runs the calling thread's own share of the items (`share` returns its
  // success), then WaitAll; the AND of both. An exception from the share
  // goes on only once every worker, which still uses the caller's splitter
  // and images, is joined.
  template <class Share>
  bool RunShareAndWait(Share&& share) {
    bool result = false;
    std::exception_ptr failure;
    try {
      result = share();
    } catch (...) {
      failure = std::current_exception();
    }
    result = WaitAll() && result;
    if (failure) std::rethrow_exception(failure);
    return result;
  }

 private:
  FilterEngine& engine;
  int64_t count = 0;
  bool started[32] = {};
};

// Threads of one call, the caller included: the engine's thread count.
int64_t CallThreadCount();

// Threads of one tile call that may hold a GPU slot (G): devices in use x
// threads per device of the active settings, 0 without a GPU manager.
int64_t GPUThreadCount();
