/*
 * Builds the texts that tell the user which menu and dialog steps lead to a setting.
 * PreferencesMenuPath takes the raw menu texts and the dialog's labels, cleans them with
 * ShownMenuText and joins them with " > "; the message functions put such a path at the end of
 * their text. Translation happens at each call, so the result follows the translators installed at
 * that moment.
 */
#include "shell/PreferencesPlaces.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The dialog's page and field names, translated where the dialog
// translates them.
QString DialogText(const char* text) { return ShownMenuText(QCoreApplication::translate("OptionsDialog", text)); }

QString Tr(const char* text) { return QCoreApplication::translate("PreferencesPlaces", text); }

}  // namespace

// Translated in the menu bar's context, where the entries live.
QString ToolsMenuTitle() { return QCoreApplication::translate("MainMenu", "T&ools"); }

QString PreferencesEntryText() { return QCoreApplication::translate("MainMenu", "&Preferences..."); }

QString ShownMenuText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A single "&" adds nothing, even as the last character. For a pair, the extra step of i
        // skips the second one, so "Save && Close" gives "Save & Close".
        if (text[i] != QLatin1Char('&')) {
            shown += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            shown += QLatin1Char('&');
            ++i;
        }
    }
    // Each pass chops one character, so the three dots of "Preferences..." take three passes.
    // 0x2026 is the ellipsis as a single character.
    while (shown.endsWith(QLatin1Char('.')) || shown.endsWith(QChar(0x2026)) || shown.endsWith(QLatin1Char(':')))
        shown.chop(1);
    return shown.trimmed();
}

QString PreferencesMenuPath(PreferencesPlace place)
{
    QStringList steps = {ShownMenuText(ToolsMenuTitle()), ShownMenuText(PreferencesEntryText())};
    switch (place) {
    case PreferencesPlace::Dialog:
        break;
    case PreferencesPlace::ProfileFolder:
        // These labels must equal the dialog's source strings, colon included; otherwise the
        // lookup finds no translation and the step appears untranslated.
        steps << DialogText("Folders") << DialogText("Profile folder:");
        break;
    case PreferencesPlace::PresetFolder:
        steps << DialogText("Folders") << DialogText("Preset folder:");
        break;
    case PreferencesPlace::TemporaryFolder:
        steps << DialogText("Folders") << DialogText("Temporary folder:");
        break;
    case PreferencesPlace::Matching:
        steps << DialogText("Matching");
        break;
    case PreferencesPlace::TaskDefaults:
        steps << DialogText("Defaults");
        break;
    }
    return steps.join(QStringLiteral(" > "));
}

QString NoProfilesInFolderText()
{
    return Tr("Dovrin could not find any profiles in the assigned Profile folder:\n %1\n\nPlease either put some "
              "profiles to that folder or adjust its location using the Preferences dialog:\n  menu ") +
           PreferencesMenuPath(PreferencesPlace::ProfileFolder);
}

QString NoPresetsInFolderText()
{
    return Tr("Dovrin could not find any presets in the assigned Preset folder:\n %1\n\nPlease either put some "
              "presets to that folder or adjust its location using the Preferences dialog:\n  menu ") +
           PreferencesMenuPath(PreferencesPlace::PresetFolder);
}

QString NoMatchingProfilesText(const QString& folder)
{
    // The two-argument arg fills both markers in one pass. With chained calls, a folder name that
    // holds "%2" would itself be filled with the menu path.
    return Tr("Dovrin found no noise profiles in the folder used for matching:\n %1\n\nPlease either put some noise "
              "profiles to that folder or adjust its location\nusing the Preferences dialog:\n  menu %2")
        .arg(folder, PreferencesMenuPath(PreferencesPlace::Matching));
}
