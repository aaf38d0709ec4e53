#pragma once

#include <cstdint>

namespace platform {

// Microseconds of a monotonic clock (never goes back, unaffected by changes
// of the wall-clock time); only differences are meaningful.
std::uint64_t MonotonicMicroseconds();

} // namespace platform
