#pragma once
// Runs a benchmark on a thread of its own and reports through signals that
// reach receivers on the UI thread as queued calls. Several runners may
// serve one benchmark; each gets every log piece of its runs through the
// benchmark registry.

#include <QString>

#include "shell/BenchmarkRegistry.h"

class Benchmark;
class BenchmarkThread;

class BenchmarkRunner : public BenchmarkRunnerBase {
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

    // The log callback handed to the benchmark: hands the piece to every
    // runner registered for it, each of which emits logMessage on its own
    // thread.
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
    void onMessageLogged(const QString& message);

    Benchmark* bench;
    BenchmarkThread* thread = nullptr;
};
