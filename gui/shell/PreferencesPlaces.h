#pragma once

#include <QString>

// Where messages send the user to change a setting: the menu bar's way to
// the preferences dialog, then the dialog's page and field, all in the words
// the menu bar and the dialog show. The menu bar builds its "Tools" menu and
// "Preferences" entry from the texts here, so a message and the menu cannot
// drift apart.

QString ToolsMenuTitle();        // "T&ools"
QString PreferencesEntryText();  // "&Preferences..."

// A menu or entry text as the menu shows it: a single "&" (the mnemonic
// mark) goes, "&&" stays one "&", trailing dots and a trailing colon go.
QString ShownMenuText(const QString& text);

enum class PreferencesPlace {
    Dialog,           // "Tools > Preferences"
    ProfileFolder,    // "... > Folders > Profile folder"
    PresetFolder,     // "... > Folders > Preset folder"
    TemporaryFolder,  // "... > Folders > Temporary folder"
    Matching,         // "... > Matching"
    TaskDefaults,     // "... > Defaults"
};

// "Tools > Preferences > Folders > Profile folder" and the like.
QString PreferencesMenuPath(PreferencesPlace place = PreferencesPlace::Dialog);

// The messages of an empty profile or preset folder ("%1" stands for the
// folder) and of an empty matching folder, each with the way to change it.
QString NoProfilesInFolderText();
QString NoPresetsInFolderText();
QString NoMatchingProfilesText(const QString& folder);
