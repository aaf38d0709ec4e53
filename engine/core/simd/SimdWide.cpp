#include "core/simd/SimdWide.h"

namespace SimdWide {

namespace {

bool Detect()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

} // namespace

// Dynamic initialisation: until it has run, the flag is false and the
// baseline loops run, which is always safe.
std::atomic<bool> enabled{Detect()};

bool Supported()
{
    static const bool supported = Detect();
    return supported;
}

void Enable(bool on)
{
    enabled.store(on && Supported(), std::memory_order_relaxed);
}

} // namespace SimdWide
