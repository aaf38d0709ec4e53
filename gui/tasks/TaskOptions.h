#pragma once
// The options the processing jobs read. The desktop shell's options object
// is not part of this tree yet: until it is, the jobs read this small record,
// which the shell (and the tests) fill. Replace TaskOptionsNow() by a view of
// the shell's options once they exist; nothing else here depends on where
// the values come from.

#include <QString>
#include <QThread>

#include "noise/MatchingPriority.h"

struct TaskOptions {
    QString tempFolder = QStringLiteral("/var/tmp/");  // "TmpDir"
    int startCount = 0;                                // "StartCount" after this start
    int priority = 2;                                  // "Priority", 1 to 3
    int defaultPresetIndex = 1;                        // colour space of new profiles
    int outputBitDepth = 0;                            // 0/2 8-bit (2: as source), 1 16-bit, 3 float
    QString suffix = QStringLiteral("_filtered");      // "FilteredSuffix"
    int outputFormat = 2;                              // ImageFileType of outputs (JPEG)
    int jpegQuality = 91;
    int pngCompression = 6;
    bool defAutoSave = false;
    bool defAutoRemove = false;
    int defOutputFolderType = 0;                       // 0 source folder, 1 defOutputDir
    QString defOutputDir;
    QString imageSaveDir;                              // last-used image save folder
    bool storeModelImage = true;
    bool preserveExif = true;
    bool allowOverwritingFiles = false;
    bool preserveFileTimestamp = false;
    int smartProfileKind = 0;
    MatchingPriorities priorities;
    QString matchingProfileDir;
    bool matchProfileFromImageDir = false;
};

// The options in force (one per process).
TaskOptions& TaskOptionsNow();

// The thread priority of a job: interactive jobs (preview, apply-on-change,
// frequency image) and background jobs (the queue) by the "Priority" option.
QThread::Priority TaskThreadPriority(bool interactive);
