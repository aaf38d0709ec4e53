/*
 * Decides which task images must be in memory and hands the resulting disk work to the worker
 * thread. `uses` maps an image to its number of locks, and `resident` holds one read-ahead slot
 * per kind, source or output; the mutex guards both. The first lock of an image queues its read
 * and waits, the last release queues its write-out, and a finished job may lead to the signal that
 * invites a prefetch. A filled slot is emptied by the next first lock of its kind, whichever task
 * that lock is for.
 */
#include "tasks/SwapManager.h"

#include "core/imagefiles/ImageIO.h"
#include "tasks/OutputImage.h"
#include "tasks/QueueTask.h"
#include "tasks/SwapUnswapThread.h"
#include "tasks/JobOptions.h"

SwapManager* gSwapManager = nullptr;

namespace {

// `unswap` is fixed at true because the map orders by all three fields and an image must have a
// single lock count.
SwapUnswapTask Key(QueueTask* task, bool source)
{
    return SwapUnswapTask{task, source, true};
}

QThread::Priority WorkerPriority()
{
    switch (JobOptions().priority) {
    case 1: return QThread::LowestPriority;
    case 3: return QThread::NormalPriority;
    default: return QThread::LowPriority;
    }
}

}  // namespace

SwapManager::SwapManager(QObject* parent) : QObject(parent)
{
    resident.insert(true, SwapUnswapTask{nullptr, true, true});
    resident.insert(false, SwapUnswapTask{nullptr, false, true});
    thread = new SwapUnswapThread(this);
    connect(thread, &SwapUnswapThread::errorDetected, this, &SwapManager::errorDetected);
    connect(thread, &SwapUnswapThread::inProgressChanged, this, &SwapManager::inProgressChanged);
    connect(thread, &SwapUnswapThread::swapUnswapCompleted, this, &SwapManager::onSwapUnswapCompleted);
    // Started after the connections are made, so no signal of the worker is missed.
    thread->start(WorkerPriority());
}

SwapManager::~SwapManager()
{
    // Joins the worker while the manager is still whole; jobs still queued are dropped, not
    // finished.
    thread->stop();
    thread->wait();
}

bool SwapManager::lock(QueueTask* task, bool source, int waitPriority, Token* token)
{
    if (task == nullptr || task->removed())
        return false;
    // 3 is QThread::NormalPriority: such a caller lifts the worker's priority while it waits, and
    // each path out of here must undo that once.
    if (waitPriority == 3)
        thread->addWaiter();
    {
        QMutexLocker locker(&mutex);
        // The release overtook this lock, so a lock taken now would have nobody left to give it
        // back.
        if (token != nullptr && token->released) {
            locker.unlock();
            if (waitPriority == 3)
                thread->removeWaiter();
            return false;
        }
        const SwapUnswapTask key = Key(task, source);
        auto it = uses.find(key);
        if (it == uses.end()) {
            uses.insert(key, 1);
            SwapUnswapTask& res = resident[source];
            if (res.task != nullptr) {
                if (res.task != task) {
                    // The read-ahead guessed another task: its pending read is withdrawn and its
                    // write-out queued before this task's read. If the guess was right, nothing is
                    // queued, as the read was already asked for.
                    thread->cancel(res.task, source, true);
                    thread->enqueue(res.task, source, false);
                    thread->cancel(task, source, false);
                    thread->enqueue(task, source, true);
                }
                // From here on the lock count keeps the image in memory, not the slot.
                res.task = nullptr;
            } else {
                thread->cancel(task, source, false);
                thread->enqueue(task, source, true);
            }
        } else {
            ++it.value();
        }
        if (token != nullptr)
            token->locked = true;
    }
    // Waits without the manager's mutex, so other threads can still lock and release meanwhile.
    // Also needed when the count was already above 0, since the first locker's read may still be
    // running.
    thread->waitFor(task, source, false);
    if (waitPriority == 3)
        thread->removeWaiter();
    return true;
}

void SwapManager::release(QueueTask* task, bool source, Token* token)
{
    if (task == nullptr || task->removed())
        return;
    QMutexLocker locker(&mutex);
    if (token != nullptr) {
        // A token gives its lock back once: a job cancelled from outside and
        // ending on its own releases twice, and a second decrement would take
        // away a lock another job still holds.
        const bool wasLocked = token->locked;
        token->locked = false;
        // Set even when no lock was taken yet, which makes a later lock() with this token return
        // false.
        token->released = true;
        if (!wasLocked)
            return;
    }
    const SwapUnswapTask key = Key(task, source);
    auto it = uses.find(key);
    if (it == uses.end())
        return;
    // With two locks, the first release leaves 1 and returns; the second reaches 0 and sends the
    // image to disk.
    if (--it.value() > 0)
        return;
    uses.erase(it);
    thread->cancel(task, source, true);
    thread->enqueue(task, source, false);
}

bool SwapManager::canPrefetchLocked(bool source)
{
    int locked = 0;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        if (it.key().source == source)
            ++locked;
    // Counts locked images, not locks: one image locked three times counts as 1. The caller must
    // hold the mutex.
    return locked <= 2 && resident.value(source).task == nullptr && thread->isIdle();
}

void SwapManager::prefetch(QueueTask* task, bool source)
{
    if (task == nullptr || task->removed())
        return;
    QMutexLocker locker(&mutex);
    if (!canPrefetchLocked(source) || uses.contains(Key(task, source)))
        return;
    int64_t pixels = 0;
    if (source) {
        const Image* image = task->source();
        pixels = int64_t(image->width) * int64_t(image->height);
    } else {
        OutputImage* out = task->outputImage();
        // Does not wait for a busy output, because the manager's mutex is held here; the prefetch
        // is simply skipped.
        if (out->tryLockForRead()) {
            const Image* image = out->image();
            pixels = image != nullptr ? int64_t(image->width) * int64_t(image->height) : 0;
            out->unlockRead();
        } else {
            return;
        }
    }
    // The limit is 20971520 pixels: 5000 x 4000 is read ahead, 6000 x 4000 is not.
    if (pixels > PrefetchPixelLimit)
        return;
    resident[source] = SwapUnswapTask{task, source, true};
    thread->enqueue(task, source, true);
}

bool SwapManager::isInMemory(QueueTask* task, bool source)
{
    QMutexLocker locker(&mutex);
    // True from the moment the image is asked for, even if its read is still queued; lock() is
    // what waits for the pixels.
    return uses.contains(Key(task, source)) || resident.value(source).task == task;
}

int SwapManager::lockCount(QueueTask* task, bool source)
{
    QMutexLocker locker(&mutex);
    return uses.value(Key(task, source), 0);
}

bool SwapManager::isResident(QueueTask* task, bool source)
{
    QMutexLocker locker(&mutex);
    return resident.value(source).task == task;
}

bool SwapManager::hasError()
{
    return thread->hasError();
}

void SwapManager::clearError()
{
    thread->clearError();
}

void SwapManager::taskDeleted(QueueTask* task)
{
    QMutexLocker locker(&mutex);
    for (bool kind : {true, false})
        if (resident[kind].task == task)
            resident[kind].task = nullptr;
    // Withdraws the reads and write-outs of both images first, so the waits below have at most a
    // running job to sit out.
    for (bool kind : {true, false})
        for (bool unswap : {true, false})
            thread->cancel(task, kind, unswap);
    thread->waitFor(task, true, true);
    thread->waitFor(task, false, true);
    uses.remove(Key(task, true));
    uses.remove(Key(task, false));
}

void SwapManager::onSwapUnswapCompleted()
{
    for (bool kind : {true, false}) {
        bool possible = false;
        {
            QMutexLocker locker(&mutex);
            possible = canPrefetchLocked(kind);
        }
        // Emitted with the mutex free, since a receiver that calls prefetch() directly would
        // otherwise block on it. A source prefetch started this way makes the worker busy, so the
        // output is then passed over.
        if (possible)
            emit readyToPrefetch(kind);
    }
}
