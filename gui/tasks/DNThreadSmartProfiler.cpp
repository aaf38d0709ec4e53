/*
 * Connects a smart profiling run to the DNThread that hosts it: stages become steps in the
 * thread's progress, and the final result becomes the thread's success flag.
 */
#include "tasks/DNThreadSmartProfiler.h"

#include <QFile>

#include "tasks/DNThread.h"

namespace {
std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
}  // namespace

// The owner's source image is dereferenced for the base class, so it must be set before
// construction.
DNThreadSmartProfiler::DNThreadSmartProfiler(DNThread* owner, int smartKind, const MatchingPriorities& priorities,
                                             const QString& sourcePath, const QString& matchingDir,
                                             bool matchFromImageDir)
    : SmartProfiler(owner->engineRef(), owner->profileRef(), *owner->sourceImage(), smartKind, priorities,
                    Bytes(sourcePath), Bytes(matchingDir), matchFromImageDir),
      thread(owner)
{
}

void DNThreadSmartProfiler::OnStart(int64_t totalVolume)
{
    // Only a pure smart profiling job takes its total from here; in other kinds the thread's
    // volumes stay untouched.
    if (thread->kind() == DNThread::SmartProfile)
        thread->setVolumes(totalVolume, 0);
}

void DNThreadSmartProfiler::OnStageBegin(int64_t stageVolume)
{
    thread->beginStep(true, stageVolume);
}

void DNThreadSmartProfiler::OnStageEnd()
{
    thread->endStep();
}

bool DNThreadSmartProfiler::Run()
{
    const bool ok = SmartProfiler::Run();
    thread->setSucceeded(ok);
    return ok;
}
