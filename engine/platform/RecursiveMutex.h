#pragma once

namespace platform {

// A mutex that the holding thread may lock again; each Lock needs one
// Unlock. Waits without time-out.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

private:
    alignas(8) unsigned char storage[64];  // a pthread_mutex_t (40 bytes on x86-64)
};

// Holds a RecursiveMutex for one scope.
class RecursiveMutexLock {
public:
    explicit RecursiveMutexLock(RecursiveMutex& m) : mutex(m) { mutex.Lock(); }
    ~RecursiveMutexLock() { mutex.Unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& mutex;
};

} // namespace platform
