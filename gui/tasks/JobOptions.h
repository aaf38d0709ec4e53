#pragma once
// What the processing jobs read of the shell: its options object, the start
// count and the last-used image folder. Without a running shell (tools, the
// tests) the options are the defaults a load from an empty store gives.

#include <QString>
#include <QThread>

#include "shell/DovrinOptions.h"
#include "noise/match/MatchingPriority.h"

const DovrinOptions& JobOptions();
// "StartCount" after this start was counted; 0 without a shell.
int JobStartCount();
// The folder where images are saved by default (pasted sources' outputs).
QString JobImageSaveDir();
MatchingPriorities JobMatchingPriorities();
// ThreadPriorityFor the options in force.
QThread::Priority TaskThreadPriority(bool interactive);
