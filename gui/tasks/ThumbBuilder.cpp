/*
 * Runs at most one thumbnail thread and announces when the next may start. start() creates the
 * thread, and its queued finished signal leads to threadFinished(), which deletes it, reports the
 * task and posts an event that becomes readyToCalculateThumb. `busy` marks the stretches in which
 * a thread is being replaced or stopped, so that slots called meanwhile start nothing.
 */
#include "tasks/ThumbBuilder.h"

#include <QCoreApplication>
#include <QEvent>

#include "tasks/DNThread.h"
#include "tasks/ThumbThread.h"
#include "widgets/GuiHelpers.h"

int ThumbBuilderEventType()
{
    static int type = 0;
    RegisterEventTypeOnce(type);
    return type;
}

ThumbBuilder::ThumbBuilder(QObject* parent) : QObject(parent)
{
    ThumbBuilderEventType();
}

ThumbBuilder::~ThumbBuilder()
{
    if (thread != nullptr) {
        // Keeps threadFinished() from posting a restart event to an object that is going away.
        busy = true;
        stopThread();
    }
}

void ThumbBuilder::stopThread()
{
    thread->cancel(true);
    TerminateThreadAndWait(&thread, this);
    if (thread != nullptr) {
        // The finish slot could not be delivered (no event loop): dispose here.
        thread->wait();
        delete thread;
        thread = nullptr;
    }
}

void ThumbBuilder::requestCalculation()
{
    // While a thread exists nothing is emitted; its end brings the signal instead.
    if (thread == nullptr)
        emit readyToCalculateThumb();
}

void ThumbBuilder::start(QueueTask* t, int priority)
{
    if (busy)
        return;
    busy = true;
    if (thread != nullptr)
        stopThread();
    task = t;
    thread = new ThumbThread(t, this);
    // Queued, so the slot that deletes the thread runs in the builder's thread and not in the one
    // that is ending.
    connect(thread, &QThread::finished, this, &ThumbBuilder::threadFinished, Qt::QueuedConnection);
    thread->start(QThread::Priority(priority));
    busy = false;
}

void ThumbBuilder::calculateNow(QueueTask* t, int priority)
{
    // A thread already working for this task is kept and waited for, unless it was cancelled hard
    // and may end without a result.
    if (thread != nullptr && (thread->task() != t || thread->cancelledHard())) {
        busy = true;
        stopThread();
        busy = false;
    } else if (thread != nullptr && thread->isRunning()) {
        thread->setPriority(QThread::Priority(priority));
    }
    if (thread == nullptr)
        start(t, priority);
    // Only joins the thread; threadFinished() deletes it later. The pointer can still be null when
    // start() refused because of `busy`.
    if (thread != nullptr)
        thread->wait();
}

void ThumbBuilder::cancelTask(QueueTask* t, bool wait)
{
    if (thread == nullptr || thread->task() != t)
        return;
    thread->cancel(true);
    if (wait) {
        // Saved and restored because this call may come while an outer one has already set it.
        const bool wasBusy = busy;
        busy = true;
        stopThread();
        busy = wasBusy;
    }
}

void ThumbBuilder::threadFinished()
{
    if (thread == nullptr)
        return;
    // The finished signal is sent shortly before the thread really ends, and a running QThread
    // must not be deleted.
    thread->wait();
    QueueTask* done = thread->task();
    delete thread;
    thread = nullptr;
    // The pointer is already null, so a receiver may start the next thread at once.
    emit thumbCalculated(done);
    if (!busy)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(ThumbBuilderEventType())));
}

bool ThumbBuilder::event(QEvent* e)
{
    if (e->type() == QEvent::Type(ThumbBuilderEventType())) {
        // Checked again, since the state may have changed between posting and delivery.
        if (!busy)
            emit readyToCalculateThumb();
        return true;
    }
    return QObject::event(e);
}
