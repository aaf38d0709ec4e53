#pragma once
// The tasks of the batch queue in model order, with the accounting behind
// the queue's progress and time estimate. Made by the controller, read and
// changed by the model.

#include <QList>
#include <cstdint>

class QueueTask;

struct QueueTaskList {
    QList<QueueTask*> tasks;
    float throughput = 0.0f;
    int64_t removedVolume = 0;
    int64_t processedVolume = 0;
    float processedSeconds = 0.0f;
    float elapsedSeconds = 0.0f;
    bool ranDry = false;
};
