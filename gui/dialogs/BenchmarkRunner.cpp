#include "dialogs/BenchmarkRunner.h"

#include <QCoreApplication>

#include "dialogs/Benchmark.h"
#include "dialogs/BenchmarkThread.h"

namespace {

// A piece that ends its log line travels with a trailing line feed; no piece
// of the log holds one otherwise.
const QChar LineEnd = QLatin1Char('\n');

} // namespace

BenchmarkRunner::BenchmarkRunner(QObject* parent, Benchmark* benchmark)
    : BenchmarkRunnerBase(benchmark, parent), bench(benchmark)
{
    connect(this, &BenchmarkRunnerBase::messageLogged, this, &BenchmarkRunner::onMessageLogged);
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
}

void BenchmarkRunner::LogToRunners(Benchmark* benchmark, const std::string& text, bool endCurrentLine)
{
    QString message = QString::fromUtf8(text.c_str());
    if (endCurrentLine)
        message += LineEnd;
    BenchmarkRegistry::Deliver(benchmark, message);
}

void BenchmarkRunner::onMessageLogged(const QString& message)
{
    if (message.endsWith(LineEnd))
        emit logMessage(message.chopped(1), true);
    else
        emit logMessage(message, false);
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
    // Deliver what the thread left (its log pieces, its result, its finish)
    // now, so that stopped() has been emitted when this returns.
    QCoreApplication::sendPostedEvents(this, BenchmarkMessageEvent::eventType());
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
