/*
 * Adds the desktop program's own settings to the base options and turns the stored priority into a
 * Qt thread priority. Loading and saving run the base part first and then handle the keys added
 * here. Applying goes the other way round: the temporary folder reaches the GPU layer before the
 * base class applies threads and devices.
 */
#include "app/DovrinOptions.h"

#include "app/SettingsStore.h"

#include "app/GPULayer.h"

#include <QFile>

void DovrinOptions::load(QSettings* store)
{
    BaseOptions::load(store);
    showSplashScreen = ReadSettingBool(store, "ShowSplashScreen", true);
    autoRestoreQueueWindow = ReadSettingBool(store, "AutoRstQWin", false);
    defaultAutoSave = ReadSettingBool(store, "DefAutoSave", false);
    defaultAutoRemove = ReadSettingBool(store, "DefAutoRemove", false);
    defaultOutputFolderType = ReadSettingInt(store, "DefOutputFolderType", 0);
    // Only 0 and 1 are valid folder types; a stored 2 or -1 becomes 0.
    if (defaultOutputFolderType != 0 && defaultOutputFolderType != 1)
        defaultOutputFolderType = 0;
    defaultOutputFolder = ReadSettingPath(store, "DefOutputDir", QString());
    // An empty output folder falls back to the folder of the last image save, which DVOpenSaveDirs
    // keeps under the same key.
    if (defaultOutputFolder.isEmpty())
        defaultOutputFolder = ReadSettingPath(store, "CurImageSaveDir", QString());
    showSaveOptionsDialog = ReadSettingBool(store, "ShowSaveOptionsDialog", true);
    tempFolder = ReadSettingPath(store, "TmpDir", "/var/tmp/");
    defaultProfileMethod = ReadSettingInt(store, "DefProfileMethod", 0);
    defaultProfile = ReadSettingPath(store, "DefaultNoiseProfile", QString());
    defaultAutoFineTune = ReadSettingBool(store, "DefAutoFineTine", false);
    defaultPresetMethod = ReadSettingInt(store, "DefPresetMethod", 0);
    defaultPreset = ReadSettingPath(store, "DefaultPreset", QString());
    priority = ReadSettingInt(store, "Priority", 2);
}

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
    // The name is converted to the file system's encoding, and only while the GPU layer runs,
    // since nothing else is told of it here.
    if (GPULayerRunning())
        SetGPUTempFolder(QFile::encodeName(tempFolder).toStdString());
    BaseOptions::apply();
}

QThread::Priority ThreadPriorityFor(const DovrinOptions& options, bool interactive)
{
    // Interactive work runs one Qt step above background work: setting 2 gives Low against Lowest,
    // and the default branch gives Lowest against Idle. Setting 3 treats both alike. Unknown
    // values land in the default branch, so a damaged setting cannot raise the priority.
    switch (options.priority) {
    case 2:
        return interactive ? QThread::LowPriority : QThread::LowestPriority;
    case 3:
        return QThread::NormalPriority;
    default:
        return interactive ? QThread::LowestPriority : QThread::IdlePriority;
    }
}
