/*
 * Keeps one microsecond stamp and reports the time since then in milliseconds.
 */
#include "core/threads/Timer.h"

#include "platform/Clock.h"

Timer::Timer()
{
    Start();
}

void Timer::Start()
{
    startStamp = platform::MonotonicMicroseconds();
}

std::int64_t Timer::MicrosecondsToMs(std::uint64_t microseconds)
{
    // The cast drops the fraction: 1999 microseconds give 1.
    return static_cast<std::int64_t>(static_cast<double>(microseconds) / 1000.0);
}

std::int64_t Timer::ElapsedMs() const
{
    return MicrosecondsToMs(platform::MonotonicMicroseconds() - startStamp);
}

std::uint32_t MicrosecondsNow()
{
    // Wraps to zero about every 71.6 minutes; unsigned subtraction of two readings stays right for
    // shorter spans.
    return static_cast<std::uint32_t>(platform::MonotonicMicroseconds());
}
