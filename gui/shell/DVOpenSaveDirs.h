#pragma once

#include <QString>

class QSettings;

// The last folders of the file dialogs, one pair per kind of file. Setting
// either folder of a kind sets both, so the last folder used for a kind
// serves opening and saving alike; the store keeps six keys.
class DVOpenSaveDirs {
public:
    void load(QSettings* store);
    void save(QSettings* store) const;

    void setImageOpenDir(const QString& folder) { imageOpenDir = imageSaveDir = folder; }
    void setImageSaveDir(const QString& folder) { imageOpenDir = imageSaveDir = folder; }
    void setProfileOpenDir(const QString& folder) { profileOpenDir = profileSaveDir = folder; }
    void setProfileSaveDir(const QString& folder) { profileOpenDir = profileSaveDir = folder; }
    void setPresetOpenDir(const QString& folder) { presetOpenDir = presetSaveDir = folder; }
    void setPresetSaveDir(const QString& folder) { presetOpenDir = presetSaveDir = folder; }

    // The folder to hand to a file dialog: empty when `check` is set and
    // nothing exists there, so the dialog starts in its own default folder.
    static QString EffDir(const QString& folder, bool check);

    QString imageOpenDir;
    QString imageSaveDir;
    QString profileOpenDir;
    QString profileSaveDir;
    QString presetOpenDir;
    QString presetSaveDir;
};
