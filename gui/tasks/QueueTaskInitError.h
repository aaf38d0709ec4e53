#pragma once
// A problem met while setting a queue task up: the file, the messages and
// whether the task was kept despite it.

#include <QString>

struct QueueTaskInitError {
    bool added = true;
    QString file;
    QString message;
};
