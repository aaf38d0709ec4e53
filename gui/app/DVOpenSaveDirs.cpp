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
    imageOpenDir = ReadSettingPath(store, "CurImageOpenDir", documents);
    imageSaveDir = ReadSettingPath(store, "CurImageSaveDir", documents);
    profileOpenDir = ReadSettingPath(store, "CurProfileOpenDir", profiles);
    profileSaveDir = ReadSettingPath(store, "CurProfileSaveDir", profiles);
    presetOpenDir = ReadSettingPath(store, "CurPresetOpenDir", presets);
    presetSaveDir = ReadSettingPath(store, "CurPresetSaveDir", presets);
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
    if (check && !QFileInfo::exists(folder))
        return QString();
    return folder;
}
