/*
 * Runs each dialog on the stack inside an inner block, so it is already destroyed when the focus
 * returns to the main window.
 */
#include "dialogs/PreferencesCommands.h"

#include "dialogs/AboutDialog.h"
#include "dialogs/OptionsDialog.h"
#include "widgets/GuiHelpers.h"

bool RunPreferencesDialog(QWidget* mainWindow, const std::function<void()>& performanceParamsChanged)
{
    bool accepted = false;
    {
        OptionsDialog dialog(mainWindow);
        // Calling an empty function would throw, so none is connected; the captured reference
        // stays valid because the dialog dies before this function returns.
        if (performanceParamsChanged)
            QObject::connect(&dialog, &OptionsDialog::performanceParamsChanged, &dialog,
                             [&performanceParamsChanged] { performanceParamsChanged(); });
        accepted = dialog.exec() == QDialog::Accepted;
    }
    RestoreWindowFocus(mainWindow);
    return accepted;
}

void RunAboutDialog(QWidget* mainWindow)
{
    {
        AboutDialog dialog(nullptr, 0, 0);
        dialog.exec();
    }
    RestoreWindowFocus(mainWindow);
}
