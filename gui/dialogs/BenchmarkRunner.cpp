#include "dialogs/BenchmarkRunner.h"

#include <QCoreApplication>

#include <map>
#include <mutex>

#include "dialogs/Benchmark.h"
#include "dialogs/BenchmarkThread.h"

namespace {

// Which runners serve which benchmark; every access holds the mutex, so a
// runner that goes away waits for a log piece being delivered to it.
struct RunnerRegistry {
    std::mutex mutex;
    std::multimap<const Benchmark*, BenchmarkRunner*> runners;
};

RunnerRegistry& Registry()
{
    static RunnerRegistry registry;
    return registry;
}

// Made before main so that it outlives every runner.
RunnerRegistry& registryAtStart = Registry();

} // namespace

BenchmarkRunner::BenchmarkRunner(QObject* parent, Benchmark* benchmark)
    : QObject(parent), bench(benchmark)
{
    std::lock_guard<std::mutex> lock(Registry().mutex);
    Registry().runners.emplace(bench, this);
}

BenchmarkRunner::~BenchmarkRunner()
{
    stop(true);
    if (thread != nullptr) {
        // No event loop delivered the finish: end it here.
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    std::lock_guard<std::mutex> lock(Registry().mutex);
    auto range = Registry().runners.equal_range(bench);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == this) {
            Registry().runners.erase(it);
            break;
        }
}

void BenchmarkRunner::LogToRunners(Benchmark* benchmark, const std::string& text, bool endCurrentLine)
{
    const QString message = QString::fromUtf8(text.c_str());
    std::lock_guard<std::mutex> lock(Registry().mutex);
    auto range = Registry().runners.equal_range(benchmark);
    for (auto it = range.first; it != range.second; ++it)
        emit it->second->logMessage(message, endCurrentLine);
}

void BenchmarkRunner::startDetection()
{
    start(BenchmarkThread::Detection);
}

void BenchmarkRunner::startMeasure()
{
    start(BenchmarkThread::Measurement);
}

void BenchmarkRunner::start(int kind)
{
    if (thread != nullptr || bench == nullptr || bench->state() != Benchmark::Idle)
        return;
    bench->resetFlags();
    thread = new BenchmarkThread(this, kind);
    connect(thread, &QThread::finished, this, &BenchmarkRunner::onThreadFinished, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

void BenchmarkRunner::stop(bool wait)
{
    if (thread == nullptr)
        return;
    bench->stop();
    if (!wait)
        return;
    thread->wait();
    // Run the queued calls the thread left (its log, its finish) now, so
    // that stopped() has been emitted when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (thread != nullptr)
        onThreadFinished();
}

void BenchmarkRunner::onThreadFinished()
{
    if (thread == nullptr)
        return;
    thread->wait();
    delete thread;
    thread = nullptr;
    emit stopped();
}
