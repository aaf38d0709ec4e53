#pragma once
// The swap manager's worker: writes images out and reads them back, one job
// at a time, in the order asked. After a failed job it keeps that job and
// does nothing more until the error is cleared (then it retries) or the job
// is cancelled.

#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include "tasks/SwapUnswapTask.h"

class SwapUnswapThread : public QThread {
    Q_OBJECT
public:
    explicit SwapUnswapThread(QObject* parent);
    ~SwapUnswapThread() override;

    void enqueue(QueueTask* task, bool source, bool unswap);
    void cancel(QueueTask* task, bool source, bool unswap);
    void waitFor(QueueTask* task, bool source, bool clearOnError);
    bool isIdle();
    bool hasError();
    void clearError();
    void addWaiter();
    void removeWaiter();
    void stop();

signals:
    void errorDetected(const QString& fileName, bool clipboardSource, bool source, bool unswap);
    void inProgressChanged(bool inProgress, bool unswap);
    void swapUnswapCompleted();

protected:
    void run() override;

private:
    QMutex mutex;
    // Wakes the worker and the waiters early; both still look every 100 ms.
    QWaitCondition changed;
    QQueue<SwapUnswapTask> jobs;
    bool stopping = false;
    bool error = false;
    SwapUnswapTask current{nullptr, true, false};
    bool idle = true;
    bool cancelled = false;
    int waiters = 0;
};
