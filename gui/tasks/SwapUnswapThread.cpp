/*
 * Runs the queued swap jobs one by one on its own thread. Callers change the queue and flags under
 * the mutex and wake the loop in run(), which copies the job, performs it unlocked and then
 * records the outcome. `idle` is false from taking a job until it succeeds or is cancelled, so a
 * failed job stays in `current` and blocks the next one. waitFor() watches the same fields, which
 * is why changes to them are followed by a wake-up.
 */
#include "tasks/SwapUnswapThread.h"

#include "core/imagefiles/ImageIO.h"
#include "tasks/OutputImage.h"
#include "tasks/QueueTask.h"
#include "tasks/JobOptions.h"
#include "tasks/TestLatch.h"

SwapUnswapThread::SwapUnswapThread(QObject* parent) : QThread(parent) {}

SwapUnswapThread::~SwapUnswapThread()
{
    stop();
    wait();
}

void SwapUnswapThread::stop()
{
    QMutexLocker locker(&mutex);
    jobs.clear();
    stopping = true;
    cancelled = true;
    // A source read is the one kind of job that is told to break off; the others run to their end
    // before the thread stops.
    if (current.task != nullptr && current.source && current.unswap)
        current.task->source()->Cancel();
    changed.wakeAll();
}

void SwapUnswapThread::enqueue(QueueTask* task, bool source, bool unswap)
{
    QMutexLocker locker(&mutex);
    const SwapUnswapTask job{task, source, unswap};
    if (jobs.contains(job))
        return;
    // A running or failed job is not queued twice, but one already cancelled must be, because its
    // result no longer counts.
    if (!idle && current == job && !cancelled)
        return;
    jobs.enqueue(job);
    changed.wakeAll();
}

void SwapUnswapThread::cancel(QueueTask* task, bool source, bool unswap)
{
    QMutexLocker locker(&mutex);
    const SwapUnswapTask job{task, source, unswap};
    if (current == job && current.task != nullptr) {
        // A job in hand is only marked; run() then treats it as done, whatever its result. This
        // also frees a failed job that was being kept for a retry.
        cancelled = true;
        if (source && unswap && !idle)
            task->source()->Cancel();
        changed.wakeAll();
    } else {
        jobs.removeAll(job);
    }
}

void SwapUnswapThread::waitFor(QueueTask* task, bool source, bool clearOnError)
{
    QMutexLocker locker(&mutex);
    for (;;) {
        if (stopping)
            return;
        if (error) {
            if (clearOnError) {
                current.task = nullptr;
                idle = true;
            }
            return;
        }
        // Ignores the direction: a write-out still under way must end too before the image can be
        // used.
        const bool currentBusy = current.task == task && current.source == source && !idle;
        const bool queued = jobs.contains(SwapUnswapTask{task, source, true}) ||
                            jobs.contains(SwapUnswapTask{task, source, false});
        if (!currentBusy && !queued)
            return;
        // Gives up the mutex while sleeping, so the worker can finish the job waited for.
        changed.wait(&mutex, 100);
    }
}

bool SwapUnswapThread::isIdle()
{
    QMutexLocker locker(&mutex);
    return jobs.isEmpty() && idle;
}

bool SwapUnswapThread::hasError()
{
    QMutexLocker locker(&mutex);
    return error;
}

void SwapUnswapThread::clearError()
{
    QMutexLocker locker(&mutex);
    // The failed job is still in `current` with `idle` false, so the next round of run() performs
    // it again.
    error = false;
    changed.wakeAll();
}

void SwapUnswapThread::addWaiter()
{
    QMutexLocker locker(&mutex);
    // Only the first waiter raises the priority and only the last one lowers it, so overlapping
    // waits don't undo each other.
    if (waiters++ == 0 && isRunning())
        setPriority(QThread::NormalPriority);
}

void SwapUnswapThread::removeWaiter()
{
    QMutexLocker locker(&mutex);
    if (waiters > 0 && --waiters == 0 && isRunning())
        setPriority(TaskThreadPriority(false));
}

void SwapUnswapThread::run()
{
    for (;;) {
        SwapUnswapTask job;
        bool perform = false;
        bool jobCancelled = false;
        {
            QMutexLocker locker(&mutex);
            // Jobs are taken only when idle, so a failed one is not overwritten by its successor.
            if (!stopping && idle && !jobs.isEmpty()) {
                current = jobs.dequeue();
                idle = false;
                cancelled = false;
            }
            // After an error only a cancelled job gets through, and it is then closed below
            // without being performed.
            if ((!error || cancelled) && !idle && current.task != nullptr) {
                perform = true;
                // A copy, since the job runs without the mutex while other threads may look at the
                // fields or cancel it.
                job = current;
                jobCancelled = cancelled;
            }
            if (stopping)
                return;
        }
        if (perform) {
            bool done = true;
            if (!jobCancelled) {
                emit inProgressChanged(true, job.unswap);
                TestLatch::Point("SwapUnswapThread::job");
                if (job.source && !job.unswap) {
                    done = job.task->SwapOutSource();
                } else if (!job.source && !job.unswap) {
                    done = job.task->outputImage()->swapOut();
                } else if (job.source) {
                    // Only the result 2 counts as a failed read; other values pass as done.
                    done = job.task->SwapInSource() != 2;
                } else {
                    done = job.task->outputImage()->swapIn();
                }
                emit inProgressChanged(false, job.unswap);
            }
            QString name;
            bool clipboard = false;
            {
                QMutexLocker locker(&mutex);
                // A job broken off by cancel() may report failure, which must not be shown as a
                // disk error.
                if (cancelled)
                    done = true;
                if (done) {
                    idle = true;
                    current.task = nullptr;
                } else {
                    error = true;
                    // Collected under the mutex while the job is still current; the signal below
                    // then needs no access to the task.
                    name = job.source ? job.task->sourcePath() : job.task->outputImage()->fileName();
                    clipboard = job.task->fromClipboard();
                }
                changed.wakeAll();
            }
            if (done)
                emit swapUnswapCompleted();
            else
                emit errorDetected(name, clipboard, job.source, job.unswap);
        }
        QMutexLocker locker(&mutex);
        if (stopping)
            return;
        // With more jobs queued and no error the loop goes straight on. The mutex is held from the
        // test to the sleep, so a wake-up cannot slip in between.
        if (jobs.isEmpty() || error)
            changed.wait(&mutex, 100);
    }
}
