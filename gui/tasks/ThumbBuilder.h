#pragma once
// Makes the thumbnails of queue tasks whose source is not in memory, one
// task at a time, in a ThumbThread.

#include <QObject>

#include "tasks/QueueTask.h"

class QueueTask;
class ThumbThread;

class ThumbBuilder : public QObject {
    Q_OBJECT
public:
    explicit ThumbBuilder(QObject* parent = nullptr);
    ~ThumbBuilder() override;

    void requestCalculation();
    void start(QueueTask* task, int priority);
    void calculateNow(QueueTask* task, int priority);
    void cancelTask(QueueTask* task, bool wait);
    bool isRunning() const { return thread != nullptr; }
    QueueTask* currentTask() const { return task; }

    bool event(QEvent* e) override;

public slots:
    void threadFinished();

signals:
    void readyToCalculateThumb();
    void thumbCalculated(QueueTask* task);

private:
    void stopThread();

    ThumbThread* thread = nullptr;
    bool busy = false;
    QueueTask* task = nullptr;
};

// The custom event type of the thumbnail builders.
int ThumbBuilderEventType();
