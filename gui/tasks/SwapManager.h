#pragma once
// Keeps the images of idle queue tasks on disk. It counts the locks of each
// image; its worker thread writes an image out when the last lock goes and
// reads it back when someone locks it. At most one source and one output
// are read ahead for the next task.
//
// Lock order: the manager's mutex may be held while the worker's mutex is
// taken, never the reverse.

#include <QMap>
#include <QMutex>
#include <QObject>

#include "tasks/SwapUnswapTask.h"

class QueueTask;
class SwapUnswapThread;

class SwapManager : public QObject {
    Q_OBJECT
public:
    // Lets a release from the thumbnail thread overtake its lock.
    struct Token {
        bool locked = false;
        bool released = false;
    };

    static constexpr int64_t PrefetchPixelLimit = int64_t(20) * 1048576;

    explicit SwapManager(QObject* parent);
    ~SwapManager() override;

    // True when the image is now locked by this call (it stays until the
    // matching release); false for a removed task or a token already
    // released, which lock nothing. A true result says nothing of a failed
    // read-back: callers check hasError() as well.
    bool lock(QueueTask* task, bool source, int waitPriority, Token* token);
    void release(QueueTask* task, bool source, Token* token);
    void prefetch(QueueTask* task, bool source);
    bool isInMemory(QueueTask* task, bool source);
    bool hasError();
    void clearError();
    int lockCount(QueueTask* task, bool source);
    bool isResident(QueueTask* task, bool source);
    SwapUnswapThread* worker() const { return thread; }

signals:
    void errorDetected(const QString& fileName, bool clipboardSource, bool source, bool unswap);
    void inProgressChanged(bool inProgress, bool unswap);
    void readyToPrefetch(bool source);

public slots:
    void taskDeleted(QueueTask* task);

private slots:
    void onSwapUnswapCompleted();

private:
    bool canPrefetchLocked(bool source);

    QMutex mutex;
    SwapUnswapThread* thread = nullptr;
    QMap<SwapUnswapTask, int> uses;
    QMap<bool, SwapUnswapTask> resident;
};

// The one swap manager (made by the queue controller); null before and after.
extern SwapManager* gSwapManager;
