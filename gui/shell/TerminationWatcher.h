#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM (and SIGINT) into a call on the main thread: the signal
// handler only writes one byte into a pipe; the event loop reads it and runs
// the handler given here, which closes the main window through its normal
// close protocol. One watcher per process; the previous signal handlers are
// put back when it is destroyed.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // Whether the pipe and the handlers are in place.
    bool active() const { return notifier != nullptr; }

private:
    void readSignal();

    std::function<void()> handler;
    QSocketNotifier* notifier = nullptr;
};
