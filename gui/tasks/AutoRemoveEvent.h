#pragma once
// Asks the queue controller to remove a finished task. It names the task by
// its serial number as well, so that a task deleted meanwhile, whose address
// a new task may have taken, is never removed by mistake.

#include <QEvent>

class QueueTask;

class AutoRemoveEvent : public QEvent {
public:
    AutoRemoveEvent(QueueTask* task, int serial);
    static QEvent::Type eventType();

    QueueTask* task;
    int serial;
};
