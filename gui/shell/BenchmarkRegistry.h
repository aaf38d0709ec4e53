#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

// Routes the messages a benchmark logs (on its worker threads) to the
// runners that show it, without the benchmark knowing them. A runner joins
// under its benchmark when it is made and leaves when it is destroyed; a
// delivery holds the registry's critical region until every runner of the
// benchmark has the message, so a runner leaving meanwhile waits for it.
// Delivery only posts: the runner gets the text on its own (GUI) thread.
class BenchmarkRunnerBase;

namespace BenchmarkRegistry {
// Posts `message` to every runner registered for `benchmark`; returns how
// many got it.
int Deliver(const void* benchmark, const QString& message);
// Runners registered for the benchmark.
int RunnerCount(const void* benchmark);
} // namespace BenchmarkRegistry

// A runner of a benchmark; the dialogs that show one derive from it or own one.
class BenchmarkRunnerBase : public QObject {
    Q_OBJECT

public:
    explicit BenchmarkRunnerBase(const void* benchmark, QObject* parent = nullptr);
    ~BenchmarkRunnerBase() override;

    const void* benchmark() const { return bench; }

signals:
    // On the runner's thread, once per delivered message.
    void messageLogged(QString message);

protected:
    bool event(QEvent* event) override;

private:
    const void* bench;
};

// The event that carries one message to a runner.
class BenchmarkMessageEvent : public QEvent {
public:
    explicit BenchmarkMessageEvent(const QString& text);
    static QEvent::Type eventType();
    QString text;
};
