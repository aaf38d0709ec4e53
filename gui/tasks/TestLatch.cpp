#include "tasks/TestLatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Latch {
    bool armed = false;
    bool held = false;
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
    if (!l.armed) {
        l.armed = true;
        gArmed.fetch_add(1);
    }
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
    if (l.armed) {
        l.armed = false;
        gArmed.fetch_sub(1);
    }
    gChanged.notify_all();
}

void Point(const char* step)
{
    if (gArmed.load() == 0)
        return;
    std::unique_lock<std::mutex> lock(gMutex);
    auto it = gLatches.find(step);
    if (it == gLatches.end() || !it->second.armed)
        return;
    it->second.held = true;
    gChanged.notify_all();
    gChanged.wait(lock, [&] { return !gLatches[step].armed; });
    gLatches[step].held = false;
}

}  // namespace TestLatch
