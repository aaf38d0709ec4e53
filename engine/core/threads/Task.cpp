/*
 * Forwards both calls to the platform's thread class.
 */
#include "core/threads/Task.h"

TaskID CurrentTaskID()
{
    return platform::Thread::CurrentId();
}

void Yield()
{
    platform::Thread::Yield();
}
