#pragma once

#include "shell/BaseOptions.h"

#include <QThread>

// The desktop application's own preferences on top of the shared ones: task
// defaults, folders and the priority of background threads.
class DovrinOptions : public BaseOptions {
public:
    void save(QSettings* store) override;
    void load(QSettings* store) override;
    // Sets the GPU temporary folder, then applies the shared settings.
    void apply() override;

    QString tempFolder;
    bool defaultAutoSave = false;
    bool defaultAutoRemove = false;
    int defaultOutputFolderType = 0;  // 0 beside the input, 1 defaultOutputFolder
    QString defaultOutputFolder;
    bool showSaveOptionsDialog = true;
    bool showSplashScreen = true;
    bool autoRestoreQueueWindow = false;
    int defaultProfileMethod = 0;
    QString defaultProfile;
    bool defaultAutoFineTune = false;
    int defaultPresetMethod = 0;      // 0 built-in settings, 1 preset file
    QString defaultPreset;
    int priority = 2;                 // 1 to 3
};

// The thread priority of a job: `interactive` for the jobs the user waits
// for while editing, clear for the queue's threads.
QThread::Priority ThreadPriorityFor(const DovrinOptions& options, bool interactive);
