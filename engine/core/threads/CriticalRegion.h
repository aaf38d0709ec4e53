#pragma once

#include "platform/RecursiveMutex.h"

// A plain critical region: recursive for the holding thread, entered without
// time-out. Handled through the four calls below.
using CriticalRegion = platform::RecursiveMutex*;

void CreateCriticalRegion(CriticalRegion* region);
void EnterCriticalRegion(CriticalRegion region);
void ExitCriticalRegion(CriticalRegion region);
// Deletes the region and sets it to null; a null region is ignored.
void DeleteCriticalRegion(CriticalRegion* region);
