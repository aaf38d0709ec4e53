/*
 * Gives task code the shell's options, start count and save folder, testing each global for null
 * on every call so that callers need no null checks.
 */
#include "tasks/JobOptions.h"

#include <QDir>

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DVSystemData.h"

const DovrinOptions& JobOptions()
{
    if (gOptions != nullptr)
        return *gOptions;
    // Built on the first call made while gOptions is null and kept from then on, so the returned
    // reference stays valid.
    static const DovrinOptions defaults = [] {
        DovrinOptions o;
        o.load(nullptr);
        return o;
    }();
    return defaults;
}

int JobStartCount()
{
    return gSystemData != nullptr ? gSystemData->startCount : 0;
}

QString JobImageSaveDir()
{
    QString folder;
    if (gOpenSaveDirs != nullptr)
        folder = DVOpenSaveDirs::EffDir(gOpenSaveDirs->imageSaveDir, true);
    // Both a missing gOpenSaveDirs and an empty result from EffDir end in the home folder.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

MatchingPriorities JobMatchingPriorities()
{
    const DovrinOptions& o = JobOptions();
    MatchingPriorities p;
    p.device = o.devicePriority;
    p.iso = o.isoPriority;
    p.compression = o.compressionPriority;
    p.resolution = o.resolutionPriority;
    p.sharpness = o.sharpnessPriority;
    p.exposure = o.exposurePriority;
    return p;
}

QThread::Priority TaskThreadPriority(bool interactive)
{
    return ThreadPriorityFor(JobOptions(), interactive);
}
