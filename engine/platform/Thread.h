#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

// Identifier of a running thread: unique within the process, never 0 and
// never handed out twice, so a stale owner field can never match a new thread.
using TaskId = std::uint64_t;

// One operating-system thread with a caller-chosen stack size. The thread is
// started once and joined once; destroying a started thread that was not
// joined joins it first, so a worker can never outlive its object.
class Thread {
public:
    using Entry = void (*)(void* argument);

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `entry(argument)` on a new thread with a stack of `stackBytes`
    // (raised to the system minimum when smaller). False when the system
    // refuses the thread or when this object was already started.
    bool Start(Entry entry, void* argument, std::size_t stackBytes);

    // Waits until the thread has ended. Returns at once when the thread was
    // never started or was already joined; safe to call from several threads.
    void Join();

    bool Started() const { return started.load(std::memory_order_acquire); }

    // The started thread's identifier (0 before Start succeeds).
    TaskId Id() const { return id.load(std::memory_order_acquire); }

    // The calling thread's identifier; the main thread and threads created
    // outside this class get one on first use.
    static TaskId CurrentId();

    // Gives up the rest of the calling thread's time slice.
    static void Yield();

private:
    struct Launch;
    static void* Trampoline(void* launch);

    std::atomic<bool> started{false};
    std::atomic<TaskId> id{0};
    std::mutex joinLock;  // one joiner at a time; later callers see `joined`
    bool joined = false;
    unsigned long handle = 0;  // pthread_t, kept opaque here
};

} // namespace platform
