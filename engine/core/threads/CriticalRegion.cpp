/*
 * Keeps a platform mutex on the heap behind a plain pointer; creation must come before the first
 * enter, and deletion after the last exit.
 */
#include "core/threads/CriticalRegion.h"

void CreateCriticalRegion(CriticalRegion* region)
{
    *region = new platform::RecursiveMutex();
}

void EnterCriticalRegion(CriticalRegion region)
{
    region->Lock();
}

void ExitCriticalRegion(CriticalRegion region)
{
    region->Unlock();
}

void DeleteCriticalRegion(CriticalRegion* region)
{
    delete *region;
    *region = nullptr;
}
