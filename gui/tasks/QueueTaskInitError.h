#pragma once
// A problem met while setting a queue task up: the file, the messages and
// whether the task was kept despite it (then the problems are warnings).

#include <QString>

struct QueueTaskInitError {
    bool warning = true;
    QString file;
    QString message;
};
