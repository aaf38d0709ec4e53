/*
 * Lets a test stop a thread at a named step and let it go again. Arm() prepares a latch, Point()
 * marks it held and sleeps, and WaitHeld() and Release() work from the test's side. One mutex and
 * one condition variable serve all latches, so each wake-up goes to everybody and each sleeper
 * checks its own condition.
 */
#include "tasks/TestLatch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Latch {
    bool armed = false;
    bool held = false;
    bool released = false;
};

std::atomic<int> gArmed{0};
std::mutex gMutex;
std::condition_variable gChanged;
std::map<std::string, Latch> gLatches;

}  // namespace

namespace TestLatch {

void Arm(const char* step)
{
    std::lock_guard<std::mutex> lock(gMutex);
    Latch& l = gLatches[step];
    // Arming twice must count once, or the count would never return to 0 and the quick exit in
    // Point() would be lost.
    if (!l.armed)
        gArmed.fetch_add(1);
    l = Latch();
    l.armed = true;
}

bool WaitHeld(const char* step, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(gMutex);
    return gChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return gLatches[step].held; });
}

void Release(const char* step)
{
    std::lock_guard<std::mutex> lock(gMutex);
    Latch& l = gLatches[step];
    // No thread is held, so the count is lowered here; otherwise the held thread does it on
    // leaving Point().
    if (l.armed && !l.held) {
        l.armed = false;
        gArmed.fetch_sub(1);
    }
    l.released = true;
    gChanged.notify_all();
}

void Point(const char* step, const std::atomic<bool>* stop)
{
    if (gArmed.load() == 0)
        return;
    std::unique_lock<std::mutex> lock(gMutex);
    auto it = gLatches.find(step);
    // A second thread reaching a step that already holds one passes through.
    if (it == gLatches.end() || !it->second.armed || it->second.held)
        return;
    it->second.held = true;
    gChanged.notify_all();
    gChanged.wait(lock, [&] { return gLatches[step].released || (stop != nullptr && stop->load()); });
    Latch& l = gLatches[step];
    l.held = false;
    l.armed = false;
    gArmed.fetch_sub(1);
}

void Wake()
{
    if (gArmed.load() == 0)
        return;
    // Taken so that the wake-up cannot fall between a sleeper's check of its stop flag and its
    // going to sleep.
    std::lock_guard<std::mutex> lock(gMutex);
    gChanged.notify_all();
}

}  // namespace TestLatch
