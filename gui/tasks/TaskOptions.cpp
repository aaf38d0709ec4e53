/*
 * Holds the process's one options record, made on first use, and turns its priority setting into
 * thread priorities; interactive jobs never rank below queue jobs.
 */
#include "tasks/TaskOptions.h"

TaskOptions& TaskOptionsNow()
{
    static TaskOptions options;
    return options;
}

QThread::Priority TaskThreadPriority(bool interactive)
{
    switch (TaskOptionsNow().priority) {
    case 2: return interactive ? QThread::LowPriority : QThread::LowestPriority;
    case 3: return QThread::NormalPriority;
    default: return interactive ? QThread::LowestPriority : QThread::IdlePriority;
    }
}
