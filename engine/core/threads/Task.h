#pragma once

#include "platform/Thread.h"

// The calling thread's identity as the engine sees it: non-zero, unique in
// the process, never reused.
using TaskID = platform::TaskId;

TaskID CurrentTaskID();

// Gives up the rest of the calling thread's time slice.
void Yield();
