#pragma once
// Makes the thumbnail of one queue task: from a reduced-size decode of its
// JPEG file, or from its source held in memory by the swap manager.

#include <QMutex>
#include <QThread>

#include "tasks/SwapManager.h"

class QueueTask;
namespace Dovrin {
class ImageIO;
}

class ThumbThread : public QThread {
    Q_OBJECT
public:
    explicit ThumbThread(QueueTask* task, QObject* parent = nullptr);
    ~ThumbThread() override;

    // From either thread: ignored while the result is being stored.
    void cancel(bool hard);
    bool cancelledHard();
    QueueTask* task() const { return queueTask; }

protected:
    void run() override;

private:
    QueueTask* queueTask;
    Dovrin::ImageIO* loader;
    bool cancelRequested = false;
    bool storing = false;
    QMutex mutex;
    bool hard = false;
    SwapManager::Token token;
};
