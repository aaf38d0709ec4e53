#pragma once
// Runs a benchmark on a thread of its own and reports through signals that
// reach receivers on the UI thread as queued calls. Several runners may
// serve one benchmark; each gets every log piece of its runs.

#include <QObject>
#include <QString>

class Benchmark;
class BenchmarkThread;

class BenchmarkRunner : public QObject {
    Q_OBJECT

public:
    BenchmarkRunner(QObject* parent, Benchmark* benchmark);
    // Stops a run and waits for its thread.
    ~BenchmarkRunner() override;

    Benchmark* benchmark() const { return bench; }
    // Nothing while a run lasts.
    void startDetection();
    void startMeasure();
    // Asks the run to end; with `wait`, returns only after its thread ended
    // and stopped() was emitted.
    void stop(bool wait);
    bool isRunning() const { return thread != nullptr; }

    // The log callback handed to the benchmark: emits logMessage on every
    // runner registered for it (on the benchmark's thread).
    static void LogToRunners(Benchmark* benchmark, const std::string& text, bool endCurrentLine);

signals:
    void bestParametersDetected(bool gpuErrorOccurred);
    void measured(bool gpuErrorOccurred);
    void stopped();
    void logMessage(const QString& message, bool endCurrentLine);

public slots:
    void onThreadFinished();

private:
    void start(int kind);

    Benchmark* bench;
    BenchmarkThread* thread = nullptr;
};
