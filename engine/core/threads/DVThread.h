#pragma once

#include "core/threads/Task.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstddef>
#include <string>

// Base of the engine's worker threads. A subclass implements run(); the
// owner calls Start once, does its own share of the work, then Wait, and
// deletes the object. An exception that leaves run() (std::bad_alloc from a
// memory request nobody could satisfy, or any other) ends the thread and is
// recorded as its failure instead of ending the process.
class DVThread {
public:
    static constexpr std::size_t StackSize = 0x120000;

    DVThread();
    virtual ~DVThread();
    DVThread(const DVThread&) = delete;
    DVThread& operator=(const DVThread&) = delete;

    virtual void run() = 0;

    // Starts the thread with a 0x120000-byte stack. When the system refuses
    // the thread, returns false, marks it finished and failed, so Wait
    // returns at once. A second call returns false and changes nothing.
    bool Start();

    // Returns when the thread has ended (at once when it never started).
    void Wait();

    // Set once run() has returned or thrown (or the start failed).
    bool Finished() const { return finished.load(std::memory_order_acquire); }

    // After Wait: whether run() threw (or the thread never started), and the
    // exception's text.
    bool Failed() const { return failed.load(std::memory_order_acquire); }
    const std::string& FailureText() const { return failureText; }

    // The thread's identifier, 0 before Start.
    TaskID taskID() const { return thread.Id(); }

private:
    static void Entry(void* self);

    platform::Thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    std::string failureText;  // written by the thread before `finished` is released
};
