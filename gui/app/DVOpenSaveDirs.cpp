/*
 * Keeps six folders in a QSettings store, one for opening and one for saving images, profiles and
 * presets. Their defaults are the standard folders in gSystemData, or empty paths while that
 * pointer is null.
 */
#include "app/DVOpenSaveDirs.h"

#include "app/AppGlobals.h"
#include "app/DVSystemData.h"
#include "app/SettingsStore.h"

#include <QFileInfo>

void DVOpenSaveDirs::load(QSettings* store)
{
    const QString documents = gSystemData ? gSystemData->documentsFolder : QString();
    const QString profiles = gSystemData ? gSystemData->profilesFolder : QString();
    const QString presets = gSystemData ? gSystemData->presetsFolder : QString();
    imageOpenDir = ReadCheckedPath(store, "CurImageOpenDir", documents, false);
    imageSaveDir = ReadCheckedPath(store, "CurImageSaveDir", documents, false);
    profileOpenDir = ReadCheckedPath(store, "CurProfileOpenDir", profiles, false);
    profileSaveDir = ReadCheckedPath(store, "CurProfileSaveDir", profiles, false);
    presetOpenDir = ReadCheckedPath(store, "CurPresetOpenDir", presets, false);
    presetSaveDir = ReadCheckedPath(store, "CurPresetSaveDir", presets, false);
}

void DVOpenSaveDirs::save(QSettings* store) const
{
    WriteSettingPath(store, "CurImageOpenDir", imageOpenDir);
    WriteSettingPath(store, "CurProfileOpenDir", profileOpenDir);
    WriteSettingPath(store, "CurProfileSaveDir", profileSaveDir);
    WriteSettingPath(store, "CurPresetOpenDir", presetOpenDir);
    WriteSettingPath(store, "CurPresetSaveDir", presetSaveDir);
    WriteSettingPath(store, "CurImageSaveDir", imageSaveDir);
}

// With check set, a path that does not exist gives an empty string; without it the text comes back
// untested. The test accepts a plain file too, since it asks only for existence.
QString DVOpenSaveDirs::EffDir(const QString& folder, bool check)
{
    if (check && !QFileInfo::exists(folder))
        return QString();
    return folder;
}
