#pragma once

#include <cstdint>

// The queue's state as the title bar and the queue form show it.
struct QueueStatus {
    bool running = false;
    bool problem = false;
    float remainingSeconds = 0.0f;
    int64_t pendingTasks = 0;
    int64_t doneTasks = 0;
    float elapsedSeconds = 0.0f;
    float progress = 0.0f;
    // A task is being processed or a process-next event is pending.
    bool busy = false;
};
