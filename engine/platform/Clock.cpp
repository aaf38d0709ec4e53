/*
 * Converts the system's monotonic clock to whole microseconds, dropping the remainder: 1999 ns
 * counts as 1.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {

std::uint64_t MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace platform
