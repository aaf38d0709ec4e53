#include "dialogs/ScreenshotDialogs.h"

#include <QString>
#include <QStringList>

#include "dialogs/SaveOptionsDialog.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/ProfilingScreenshots.h"
#include "dialogs/ProfileViewerDemo.h"

QWidget* OpenScreenshotDialog(const QString& name, QWidget* window)
{
    if (QWidget* shown = OpenProfilingScreenshotDialog(name, window))
        return shown;
    QDialog* dialog = nullptr;
    if (name == QLatin1String("about")) {
        dialog = new AboutDialog(window);
    } else if (name.startsWith(QLatin1String("preferences-"))) {
        const QStringList pages = {"general", "defaults",    "profiling", "matching",
                                   "filtration", "performance", "folders", "output"};
        const int page = int(pages.indexOf(name.mid(int(qstrlen("preferences-")))));
        if (page < 0)
            return nullptr;
        auto* options = new OptionsDialog(window);
        options->show();  // loads the controls and makes the first page current
        options->optionsPageControl->setCurrentIndex(page);
        dialog = options;
    } else if (name == QLatin1String("save-settings")) {
        dialog = new SaveOptionsDialog(window, true, true, true);
    } else if (name == QLatin1String("profile-viewer")) {
        dialog = OpenProfileViewerForScreenshot(window);
    } else {
        return nullptr;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
