#pragma once
// Applies the filter to the whole image of the edited task when the
// settings change, restarting on a further change; while the queue is
// filtering the task it waits for that run instead.

#include <QObject>

#include "widgets/Bool.h"

class DVTask;

class DVAutoApply : public QObject {
    Q_OBJECT
public:
    explicit DVAutoApply(QObject* parent = nullptr);

    void requestApply();
    void startApply(DVTask* task);
    void stop(bool wait);
    bool isRunning() const;
    bool isWaitingForQueue() const { return waitingForQueue; }
    bool isRestartPending() const { return restartPending; }

public slots:
    void onFinishFilter(DVTask* task, Bool success);
    void onFinishFilterAll(DVTask* task, Bool success);

signals:
    void readyToStartApply();
    void finishedApply(Bool success, Bool fromQueue);

private:
    bool restartPending = false;
    bool waitingForQueue = false;
    DVTask* task = nullptr;
};
