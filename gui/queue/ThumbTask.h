#pragma once

#include <QList>
#include <QMetaType>

class QueueTask;

// A thumbnail a view wants now: higher weights are served first.
struct ThumbTask {
    QueueTask* task = nullptr;
    int priority = 0;
    int weight = 0;
};
