#pragma once

// Whether the vector routines run their bulk eight floats at a time on AVX2
// lanes instead of four on SSE2. SSE2 is the baseline every x86-64 CPU has;
// the AVX2 loops are compiled for that instruction set alone (no fused
// multiply-add) and used only on a CPU that reports it, decided once at
// start-up. Each wide loop does, lane by lane, exactly the IEEE operations of
// the four-lane loop it replaces, so the two paths give the same bits and the
// choice never shows in a result.

#include <atomic>

namespace SimdWide {

extern std::atomic<bool> enabled;

// True when the AVX2 loops run.
inline bool Enabled() { return enabled.load(std::memory_order_relaxed); }

// Whether this CPU has AVX2.
bool Supported();

// Turns the wide loops off, or on again where the CPU has them, so that tests
// can compare the two paths. Not to be called while routines run on other
// threads.
void Enable(bool on);

} // namespace SimdWide
