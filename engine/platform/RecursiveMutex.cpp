/*
 * Keeps a pthread mutex inside the class's raw byte storage, so the header needs no pthread
 * include. The constructor builds the mutex in place, and the other methods reach it through
 * Native.
 */
#include "platform/RecursiveMutex.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace platform {

static_assert(sizeof(pthread_mutex_t) <= 64, "pthread_mutex_t must fit the storage");
static_assert(alignof(pthread_mutex_t) <= 8, "pthread_mutex_t alignment must fit the storage");

namespace {
pthread_mutex_t* Native(unsigned char* storage)
{
    // The storage is declared as bytes, so launder is needed to get a valid pointer to the mutex
    // created there.
    return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}
} // namespace

RecursiveMutex::RecursiveMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t* mutex = new (storage) pthread_mutex_t;
    // Initialising a recursive mutex only fails for lack of resources, which a
    // critical region cannot live without.
    if (pthread_mutex_init(mutex, &attributes) != 0)
        std::abort();
    // The attributes are only read during initialisation, so they can go while the mutex lives on.
    pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex()
{
    pthread_mutex_destroy(Native(storage));
}

void RecursiveMutex::Lock()
{
    pthread_mutex_lock(Native(storage));
}

bool RecursiveMutex::TryLock()
{
    // Also succeeds for the thread already holding the mutex, and each success needs its own
    // Unlock.
    return pthread_mutex_trylock(Native(storage)) == 0;
}

void RecursiveMutex::Unlock()
{
    pthread_mutex_unlock(Native(storage));
}

} // namespace platform
