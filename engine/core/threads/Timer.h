#pragma once

#include <cstdint>

// Measures elapsed time from a stamp of the monotonic microsecond clock.
class Timer {
public:
    Timer();
    void Start();
    // Whole milliseconds since the stamp, truncated toward zero.
    std::int64_t ElapsedMs() const;
    // Milliseconds for a given microsecond span, as ElapsedMs computes them.
    static std::int64_t MicrosecondsToMs(std::uint64_t microseconds);

private:
    std::uint64_t startStamp = 0;
};

// The low 32 bits of the microsecond clock.
std::uint32_t MicrosecondsNow();
