#pragma once
// Test hook: a named point in a job where a test can hold the thread that
// reaches it, so cancel and lock tests see a fixed state instead of relying
// on timing. With nothing armed a point costs one atomic load.

namespace TestLatch {

// The next thread that passes `step` waits there until Release(step).
void Arm(const char* step);
// Waits (up to timeoutMs) until a thread is held at `step`.
bool WaitHeld(const char* step, int timeoutMs = 20000);
// Lets the held thread (and any later one) pass `step`; disarms it.
void Release(const char* step);
// Called by the code under test.
void Point(const char* step);

}  // namespace TestLatch
