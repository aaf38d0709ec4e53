#include "core/threads/DVThread.h"

#include <cxxabi.h>

#include <exception>

DVThread::DVThread() = default;

DVThread::~DVThread()
{
    // The owner waits before deleting; joining here too means a forgotten
    // Wait costs a block, never a thread running on freed memory.
    thread.Join();
}

bool DVThread::Start()
{
    // A thread is started once; a second call must not touch the state the
    // running thread writes.
    if (thread.Started())
        return false;
    failed.store(false);
    failureText.clear();
    finished.store(false, std::memory_order_release);
    if (!thread.Start(&DVThread::Entry, this, StackSize)) {
        failureText = "the system refused to create a thread";
        failed.store(true, std::memory_order_release);
        finished.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

void DVThread::Wait()
{
    thread.Join();
}

void DVThread::Entry(void* raw)
{
    DVThread* self = static_cast<DVThread*>(raw);
    self->finished.store(false, std::memory_order_release);
    try {
        self->run();
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must unwind to the end
    } catch (const std::exception& error) {
        self->failureText = error.what();
        self->failed.store(true, std::memory_order_release);
    } catch (...) {
        self->failureText = "unknown exception";
        self->failed.store(true, std::memory_order_release);
    }
    self->finished.store(true, std::memory_order_release);
}
