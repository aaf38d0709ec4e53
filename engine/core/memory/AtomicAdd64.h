#pragma once

#include <atomic>
#include <cstdint>

// Adds `delta` to a counter shared between threads and returns the value it
// had before (sequentially consistent).
inline std::int64_t AtomicAdd64(std::atomic<std::int64_t>* counter, std::int64_t delta)
{
    return counter->fetch_add(delta, std::memory_order_seq_cst);
}
