#include "dialogs/BenchmarkThread.h"

#include "dialogs/Benchmark.h"
#include "dialogs/BenchmarkRunner.h"

BenchmarkThread::BenchmarkThread(BenchmarkRunner* owner, int runKind)
    : QThread(owner), runner(owner), kind(runKind)
{
    setStackSize(StackSize);
}

void BenchmarkThread::run()
{
    Benchmark* benchmark = runner->benchmark();
    // The runner cleared the flags before starting, so that a stop that
    // comes before this line is kept.
    if (kind == Detection) {
        benchmark->detectBest(&BenchmarkRunner::LogToRunners, false);
        if (!benchmark->stopRequested())
            emit runner->bestParametersDetected(benchmark->gpuErrorOccurred());
    } else {
        benchmark->measure(false);
        if (!benchmark->stopRequested())
            emit runner->measured(benchmark->gpuErrorOccurred());
    }
}
