#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <limits.h>
#include <new>
#include <type_traits>

namespace platform {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the opaque handle");

namespace {

// Identifiers start at 1 and only grow, so none is 0 and none comes back.
std::atomic<TaskId> nextTaskId{1};

thread_local TaskId currentTaskId = 0;

TaskId NewTaskId()
{
    return nextTaskId.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Handed to the new thread: it adopts the identifier chosen by Start before
// running the entry, so Id() is valid as soon as Start returns.
struct Thread::Launch {
    Entry entry;
    void* argument;
    TaskId id;
};

void* Thread::Trampoline(void* raw)
{
    Launch launch = *static_cast<Launch*>(raw);
    delete static_cast<Launch*>(raw);
    currentTaskId = launch.id;
    launch.entry(launch.argument);
    return nullptr;
}

Thread::~Thread()
{
    Join();
}

bool Thread::Start(Entry entry, void* argument, std::size_t stackBytes)
{
    if (entry == nullptr || started.load(std::memory_order_acquire))
        return false;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    std::size_t stack = stackBytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)
                            ? static_cast<std::size_t>(PTHREAD_STACK_MIN)
                            : stackBytes;
    if (pthread_attr_setstacksize(&attributes, stack) != 0) {
        pthread_attr_destroy(&attributes);
        return false;
    }

    Launch* launch = new (std::nothrow) Launch{entry, argument, NewTaskId()};
    if (launch == nullptr) {
        pthread_attr_destroy(&attributes);
        return false;
    }
    TaskId newId = launch->id;
    pthread_t created;
    int result = pthread_create(&created, &attributes, &Thread::Trampoline, launch);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete launch;
        return false;
    }
    handle = static_cast<unsigned long>(created);
    id.store(newId, std::memory_order_release);
    started.store(true, std::memory_order_release);
    return true;
}

void Thread::Join()
{
    if (!started.load(std::memory_order_acquire))
        return;
    // A thread cannot wait for itself (its object being destroyed from its
    // own entry); joining would deadlock.
    if (CurrentId() == id.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(joinLock);
    if (joined)
        return;
    pthread_join(static_cast<pthread_t>(handle), nullptr);
    joined = true;
}

TaskId Thread::CurrentId()
{
    if (currentTaskId == 0)
        currentTaskId = NewTaskId();
    return currentTaskId;
}

void Thread::Yield()
{
    sched_yield();
}

} // namespace platform
