#pragma once

#include <mutex>

#include "core/threads/Task.h"

// The per-thread kernel records of one kernel set: one record per GPU
// context, owned by the thread that holds the context, or parked under the
// context's key while no thread does. At most 32 entries, kept in order of
// creation; the lock is held only while entries are looked at or changed,
// never during a driver call.
template <class Record>
class KernelThreadTable {
public:
    static constexpr int MaxEntries = 32;

    KernelThreadTable() = default;
    KernelThreadTable(const KernelThreadTable&) = delete;
    KernelThreadTable& operator=(const KernelThreadTable&) = delete;

    // The record the task owns, or null.
    Record* Lookup(TaskID task)
    {
        std::lock_guard<std::mutex> hold(lock);
        const int i = Owned(task);
        return i < 0 ? nullptr : entries[i].record;
    }

    // Adds a record owned by the task. False when all 32 entries are taken:
    // the caller keeps the record (a 33rd context fails cleanly instead of
    // writing past the table).
    bool Append(TaskID task, Record* record)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (count >= MaxEntries)
            return false;
        entries[count++] = Entry{nullptr, task, record};
        return true;
    }

    // Removes and returns the task's record; null when it has none.
    Record* Take(TaskID task)
    {
        std::lock_guard<std::mutex> hold(lock);
        const int i = Owned(task);
        if (i < 0)
            return nullptr;
        Record* record = entries[i].record;
        for (int j = i + 1; j < count; ++j)
            entries[j - 1] = entries[j];
        entries[--count] = Entry{};
        return record;
    }

    // The record parked under the key now belongs to the task.
    void Attach(TaskID task, const void* key)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (int i = 0; i < count; ++i) {
            if (entries[i].key == key && key != nullptr) {
                entries[i].key = nullptr;
                entries[i].owner = task;
                return;
            }
        }
    }

    // The task's record is parked under the key.
    void Detach(TaskID task, const void* key)
    {
        std::lock_guard<std::mutex> hold(lock);
        const int i = Owned(task);
        if (i >= 0) {
            entries[i].key = key;
            entries[i].owner = 0;
        }
    }

    int Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }

private:
    struct Entry {
        const void* key = nullptr;
        TaskID owner = 0;
        Record* record = nullptr;
    };

    int Owned(TaskID task) const
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].owner == task && task != 0)
                return i;
        return -1;
    }

    std::mutex lock;
    Entry entries[MaxEntries];
    int count = 0;
};
