#pragma once
// Test hook: a named point in a job where a test can hold the thread that
// reaches it, so cancel and lock tests see a fixed state instead of relying
// on timing. With nothing armed a point costs one atomic load.

#include <atomic>

namespace TestLatch {

// The next thread that passes `step` waits there until Release(step) or,
// when it gave a stop flag, until that flag is set and Wake() is called.
// One-shot: later threads pass freely.
void Arm(const char* step);
// Waits (up to timeoutMs) until a thread is held at `step`.
bool WaitHeld(const char* step, int timeoutMs = 20000);
// Lets the held thread pass `step` (or disarms it when none came yet).
void Release(const char* step);
// Called by the code under test.
void Point(const char* step, const std::atomic<bool>* stop = nullptr);
// Re-checks the stop flags of held threads (called when a stop is asked).
void Wake();

}  // namespace TestLatch
