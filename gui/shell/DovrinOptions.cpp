/*
 * Moves the desktop preferences between the settings store and the members, applies the temporary
 * folder to a running GPU layer, and turns the priority preference into a thread priority. Load,
 * save and apply each call the BaseOptions version for the shared part. Load also repairs
 * combinations that make no sense, so later code can rely on a file method having a path.
 */
#include "shell/DovrinOptions.h"

#include "shell/SettingsStore.h"

#include "shell/GPULayer.h"

#include "core/settings/PreferenceRules.h"

#include <QFile>

void DovrinOptions::load(QSettings* store)
{
    using namespace Dovrin;
    BaseOptions::load(store);
    showSplashScreen = ReadCheckedBool(store, "ShowSplashScreen", true);
    autoRestoreQueueWindow = ReadCheckedBool(store, "AutoRstQWin", false);
    defaultAutoSave = ReadCheckedBool(store, "DefAutoSave", false);
    defaultAutoRemove = ReadCheckedBool(store, "DefAutoRemove", false);
    defaultOutputFolderType = ReadCheckedInt(store, "DefOutputFolderType", 0, &IsOutputFolderType);
    defaultOutputFolder = ReadCheckedPath(store, "DefOutputDir", QString(), true);
    // An unset output folder takes over the last image save folder, the key DVOpenSaveDirs writes.
    // The next save stores the result under "DefOutputDir", and from then on it no longer follows
    // the dialogs. If both are empty, it stays empty.
    if (defaultOutputFolder.isEmpty())
        defaultOutputFolder = ReadCheckedPath(store, "CurImageSaveDir", QString(), true);
    showSaveOptionsDialog = ReadCheckedBool(store, "ShowSaveOptionsDialog", true);
    tempFolder = ReadCheckedPath(store, "TmpDir", "/var/tmp/", false);
    defaultProfileMethod = ReadCheckedInt(store, "DefProfileMethod", 0, &IsDefaultProfileMethod);
    defaultProfile = ReadCheckedPath(store, "DefaultNoiseProfile", QString(), true);
    defaultAutoFineTune = ReadCheckedBool(store, "DefAutoFineTine", false);
    defaultPresetMethod = ReadCheckedInt(store, "DefPresetMethod", 0, &IsDefaultPresetMethod);
    defaultPreset = ReadCheckedPath(store, "DefaultPreset", QString(), true);
    priority = ReadCheckedInt(store, "Priority", 2, &IsThreadPriority);
    // As the Preferences dialog does: a file method without a file is none.
    if (defaultProfileMethod == 3 && defaultProfile.isEmpty())
        defaultProfileMethod = 0;
    // Must come after both values are read: method 1 with an empty path becomes 0, the built-in
    // settings.
    if (defaultPresetMethod == 1 && defaultPreset.isEmpty())
        defaultPresetMethod = 0;
}

// Writes the members as they stand, so a method that load reset to 0 is also stored as 0. The key
// names must match those in load.
void DovrinOptions::save(QSettings* store)
{
    BaseOptions::save(store);
    WriteSettingBool(store, "ShowSplashScreen", showSplashScreen);
    WriteSettingBool(store, "AutoRstQWin", autoRestoreQueueWindow);
    WriteSettingBool(store, "DefAutoSave", defaultAutoSave);
    WriteSettingBool(store, "DefAutoRemove", defaultAutoRemove);
    WriteSettingInt(store, "DefOutputFolderType", defaultOutputFolderType);
    WriteSettingPath(store, "DefOutputDir", defaultOutputFolder);
    WriteSettingBool(store, "ShowSaveOptionsDialog", showSaveOptionsDialog);
    WriteSettingPath(store, "TmpDir", tempFolder);
    WriteSettingInt(store, "Priority", priority);
    WriteSettingPath(store, "DefaultNoiseProfile", defaultProfile);
    WriteSettingPath(store, "DefaultPreset", defaultPreset);
    WriteSettingInt(store, "DefProfileMethod", defaultProfileMethod);
    WriteSettingBool(store, "DefAutoFineTine", defaultAutoFineTune);
    WriteSettingInt(store, "DefPresetMethod", defaultPresetMethod);
}

void DovrinOptions::apply()
{
    // The GPU layer takes a plain byte string, so the path is encoded the way file names are on
    // this system.
    if (GPULayerRunning())
        SetGPUTempFolder(QFile::encodeName(tempFolder).toStdString());
    BaseOptions::apply();
}

// Priority 2 gives Low to interactive jobs and Lowest to the queue; the default branch, which
// serves 1, sits one step lower with Lowest and Idle. Priority 3 gives Normal to both, whatever
// `interactive` says.
QThread::Priority ThreadPriorityFor(const DovrinOptions& options, bool interactive)
{
    switch (options.priority) {
    case 2:
        return interactive ? QThread::LowPriority : QThread::LowestPriority;
    case 3:
        return QThread::NormalPriority;
    default:
        return interactive ? QThread::LowestPriority : QThread::IdlePriority;
    }
}
