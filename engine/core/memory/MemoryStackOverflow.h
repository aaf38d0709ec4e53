#pragma once

#include <new>

// A scratch-stack request that cannot be served because the stack's block or
// frame table is full (or a frame was popped that was never pushed). The
// alert has been shown by then; the exception ends the processing step that
// asked, and the thread entry or the engine call catches it like any other
// failed allocation.
class MemoryStackOverflow : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Memory stack overflow!"; }
};
