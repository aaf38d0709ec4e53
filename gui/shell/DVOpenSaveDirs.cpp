/*
 * Loads and saves the folders the file dialogs start in, one settings key per member. Folders that
 * read as empty fall back to the defaults in gSystemData, so that record should be filled before
 * load runs.
 */
#include "shell/DVOpenSaveDirs.h"

#include "shell/AppGlobals.h"
#include "shell/DVSystemData.h"
#include "shell/SettingsStore.h"

#include <QFileInfo>

namespace {

// A last-used folder left empty is no choice of the user's: the default
// serves without a word.
QString FolderOrDefault(QSettings* store, const QString& key, const QString& defaultFolder)
{
    const QString folder = ReadCheckedPath(store, key, defaultFolder, true);
    return folder.isEmpty() ? defaultFolder : folder;
}

} // namespace

void DVOpenSaveDirs::load(QSettings* store)
{
    // Without the record the defaults are empty strings, and a folder that reads as empty then
    // stays empty.
    const QString documents = gSystemData ? gSystemData->documentsFolder : QString();
    const QString profiles = gSystemData ? gSystemData->profilesFolder : QString();
    const QString presets = gSystemData ? gSystemData->presetsFolder : QString();
    // Opening and saving are read from separate keys, so the two can differ after loading until a
    // setter makes them equal.
    imageOpenDir = FolderOrDefault(store, "CurImageOpenDir", documents);
    imageSaveDir = FolderOrDefault(store, "CurImageSaveDir", documents);
    profileOpenDir = FolderOrDefault(store, "CurProfileOpenDir", profiles);
    profileSaveDir = FolderOrDefault(store, "CurProfileSaveDir", profiles);
    presetOpenDir = FolderOrDefault(store, "CurPresetOpenDir", presets);
    presetSaveDir = FolderOrDefault(store, "CurPresetSaveDir", presets);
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

QString DVOpenSaveDirs::EffDir(const QString& folder, bool check)
{
    // With `check` clear the folder comes back as it is, existing or not.
    if (check && !QFileInfo::exists(folder))
        return QString();
    return folder;
}
