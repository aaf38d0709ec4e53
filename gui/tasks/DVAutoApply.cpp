/*
 * Keeps one whole-image filter run going for the task being edited, or follows the queue's run
 * when the task is already busy. requestApply either signals readyToStartApply at once or marks a
 * restart, and startApply begins the run. The finish slots forget the task, report the result and
 * then signal a marked restart.
 */
#include "tasks/DVAutoApply.h"

#include "tasks/DVTask.h"
#include "tasks/JobOptions.h"

DVAutoApply::DVAutoApply(QObject* parent) : QObject(parent) {}

bool DVAutoApply::isRunning() const
{
    if (task == nullptr || task->IsIdle() || !task->HasThread())
        return false;
    return task->ThreadFunc() == (waitingForQueue ? DNThread::FilterAll : DNThread::Filter);
}

void DVAutoApply::requestApply()
{
    if (!isRunning()) {
        emit readyToStartApply();
        return;
    }
    // The queue's own run is left to finish; only a run started here is asked to stop, without
    // blocking.
    if (!waitingForQueue)
        task->TerminateThread(false);
    restartPending = true;
}

void DVAutoApply::startApply(DVTask* newTask)
{
    if (task != nullptr) {
        if (waitingForQueue)
            return;
        task->TerminateThread(true);
    }
    task = newTask;
    if (task == nullptr)
        return;
    if (task->IsIdle()) {
        connect(task, &DVTask::finishedFilter, this, &DVAutoApply::onFinishFilter);
        task->setThreadPriority(TaskThreadPriority(true));
        task->StartFilter(false);
    } else {
        waitingForQueue = true;
        connect(task, &DVTask::finishedFilterAll, this, &DVAutoApply::onFinishFilterAll);
    }
}

void DVAutoApply::stop(bool wait)
{
    if (task == nullptr || waitingForQueue)
        return;
    // Without waiting, a run whose output already has a result is left to end by itself.
    if (!wait && task->outputImage()->hasResult())
        return;
    task->TerminateThread(wait);
}

void DVAutoApply::onFinishFilter(DVTask* finished, Bool success)
{
    finished->setThreadPriority(QThread::NormalPriority);
    disconnect(finished, &DVTask::finishedFilter, this, &DVAutoApply::onFinishFilter);
    // Cleared before the signals, so that a startApply called by a receiver does not find the
    // finished task and terminate it again.
    if (task == finished)
        task = nullptr;
    emit finishedApply(success, false);
    if (restartPending) {
        restartPending = false;
        emit readyToStartApply();
    }
}

void DVAutoApply::onFinishFilterAll(DVTask* finished, Bool success)
{
    disconnect(finished, &DVTask::finishedFilterAll, this, &DVAutoApply::onFinishFilterAll);
    waitingForQueue = false;
    if (task == finished)
        task = nullptr;
    emit finishedApply(success, true);
    if (restartPending) {
        restartPending = false;
        emit readyToStartApply();
    }
}
