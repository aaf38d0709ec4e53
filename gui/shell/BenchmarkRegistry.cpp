/*
 * Keeps a multimap from a benchmark's address to its runners, guarded by one critical region.
 * Runners add and remove themselves in their constructor and destructor, and Deliver posts an
 * event to each match. The runner's event override then turns that event into the messageLogged
 * signal.
 */
#include "shell/BenchmarkRegistry.h"

#include "core/threads/CriticalRegion.h"

#include <QCoreApplication>

#include <map>

namespace {

// Made before main and gone after it; every access holds the region.
struct Registry {
    Registry() { CreateCriticalRegion(&region); }
    ~Registry() { DeleteCriticalRegion(&region); }
    CriticalRegion region = nullptr;
    std::multimap<const void*, BenchmarkRunnerBase*> runners;
};

Registry& TheRegistry()
{
    // A local static is built on first use, so a static object in another file that calls in
    // earlier still finds a finished registry.
    static Registry registry;
    return registry;
}

// Built before main so that the region exists before any thread can log.
const Registry& registryAtStart = TheRegistry();

// Holds the region for the life of a scope, so it is left on every return; copying is barred
// because a copy would leave it twice.
class RegionLock {
public:
    RegionLock() { EnterCriticalRegion(TheRegistry().region); }
    ~RegionLock() { ExitCriticalRegion(TheRegistry().region); }
    RegionLock(const RegionLock&) = delete;
    RegionLock& operator=(const RegionLock&) = delete;
};

} // namespace

int BenchmarkRegistry::Deliver(const void* benchmark, const QString& message)
{
    RegionLock lock;
    int delivered = 0;
    // The benchmark pointer serves only as a key and is never dereferenced.
    auto range = TheRegistry().runners.equal_range(benchmark);
    for (auto it = range.first; it != range.second; ++it) {
        // postEvent takes ownership of the event, so each runner needs its own. No slot runs
        // inside this call, so none runs under the region.
        QCoreApplication::postEvent(it->second, new BenchmarkMessageEvent(message));
        ++delivered;
    }
    return delivered;
}

int BenchmarkRegistry::RunnerCount(const void* benchmark)
{
    RegionLock lock;
    return static_cast<int>(TheRegistry().runners.count(benchmark));
}

BenchmarkRunnerBase::BenchmarkRunnerBase(const void* benchmark, QObject* parent)
    : QObject(parent), bench(benchmark)
{
    // Messages can be posted from here on, even while a derived constructor is still running; they
    // wait for the thread's event loop.
    RegionLock lock;
    TheRegistry().runners.emplace(bench, this);
}

BenchmarkRunnerBase::~BenchmarkRunnerBase()
{
    RegionLock lock;
    auto range = TheRegistry().runners.equal_range(bench);
    for (auto it = range.first; it != range.second; ++it) {
        // Several runners can share a benchmark, so erasing by key would remove the others too.
        // The loop must stop after the erase, which invalidates the iterator.
        if (it->second == this) {
            TheRegistry().runners.erase(it);
            break;
        }
    }
}

bool BenchmarkRunnerBase::event(QEvent* event)
{
    // The cast relies on this type number being used for BenchmarkMessageEvent alone.
    if (event->type() == BenchmarkMessageEvent::eventType()) {
        emit messageLogged(static_cast<BenchmarkMessageEvent*>(event)->text);
        return true;
    }
    return QObject::event(event);
}

BenchmarkMessageEvent::BenchmarkMessageEvent(const QString& message)
    : QEvent(eventType()), text(message)
{
}

QEvent::Type BenchmarkMessageEvent::eventType()
{
    // Each registerEventType call hands out a new number, so it is asked once and kept; otherwise
    // sender and receiver would not agree.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
