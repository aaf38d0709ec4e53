#pragma once

#include "core/threads/CriticalRegion.h"
#include "core/threads/Task.h"

#include <atomic>
#include <cstdint>

// A recursive critical section that knows its holder: the holder may enter
// again without blocking (each Enter needs one Leave), other threads wait
// without time-out. Destroying it while held shows the alert
// "Checked critical section error!".
class DVCriticalSectionChecked {
public:
    DVCriticalSectionChecked();
    ~DVCriticalSectionChecked();
    DVCriticalSectionChecked(const DVCriticalSectionChecked&) = delete;
    DVCriticalSectionChecked& operator=(const DVCriticalSectionChecked&) = delete;

    void Enter();
    // Only the holder calls it.
    void Leave();

    TaskID Owner() const { return owner.load(std::memory_order_acquire); }

private:
    CriticalRegion region = nullptr;
    std::atomic<TaskID> owner{0};       // 0 when free
    std::atomic<std::int64_t> depth{0}; // nested entries beyond the first
};

// Holds a DVCriticalSectionChecked for one scope.
class DVCriticalSectionLock {
public:
    explicit DVCriticalSectionLock(DVCriticalSectionChecked& s) : section(s) { section.Enter(); }
    ~DVCriticalSectionLock() { section.Leave(); }
    DVCriticalSectionLock(const DVCriticalSectionLock&) = delete;
    DVCriticalSectionLock& operator=(const DVCriticalSectionLock&) = delete;

private:
    DVCriticalSectionChecked& section;
};
