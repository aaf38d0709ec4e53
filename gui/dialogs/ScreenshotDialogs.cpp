/*
 * Turns a name into a live, non-blocking dialog in a state worth a picture.
 * OpenProfilingScreenshotDialog() is asked first, and a name it does not take runs through a chain
 * of comparisons that creates one dialog. Dialogs that would look empty are given sample content
 * in their branch: an error list, a file count, or a selection made once the event loop runs. The
 * chain's dialogs then share one ending that shows them and ties their lifetime to closing.
 */
#include "dialogs/ScreenshotDialogs.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include "dialogs/AboutDialog.h"
#include "dialogs/AddTasksDialog.h"
#include "dialogs/AddTasksErrorDialog.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/ProfileViewerDemo.h"
#include "dialogs/ProfilingScreenshots.h"
#include "dialogs/SaveOptionsDialog.h"
#include "dialogs/SmartProfileOptionsDialog.h"
#include "queue/GetFileListProgressDialog.h"
#include "queue/ImageDirModel.h"

namespace {

// Problems as adding a batch meets them, for the error dialog's picture.
const QList<QueueTaskInitError>& ScreenshotAddTasksErrors()
{
    // Filled on the first call only and kept until the program ends, so the returned reference
    // stays valid however long the dialog lives, and a second call does not append the two entries
    // again.
    static QList<QueueTaskInitError> entries;
    if (entries.isEmpty()) {
        QueueTaskInitError warning;
        warning.file = QStringLiteral("/home/user/Pictures/Holiday/harbour.jpg");
        warning.message = QStringLiteral("Dovrin could not find a device noise profile that matches this image.");
        QueueTaskInitError error;
        error.warning = false;
        error.file = QStringLiteral("/home/user/Pictures/Holiday/broken.jpg");
        error.message = QStringLiteral("Dovrin tried to load image from file:\n /home/user/Pictures/Holiday/broken.jpg."
                                       "\n\nFile reading error or format error.");
        entries << warning << error;
    }
    return entries;
}

} // namespace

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
        // The text after the prefix is looked up, so "preferences-matching" gives 3. The list has
        // to keep the order in which the preferences form adds its tabs.
        const int page = int(pages.indexOf(name.mid(int(qstrlen("preferences-")))));
        // Checked before the dialog is created, so an unknown page leaves nothing behind to
        // delete.
        if (page < 0)
            return nullptr;
        auto* options = new OptionsDialog(window);
        options->show();  // loads the controls and makes the first page current
        options->optionsPageControl->setCurrentIndex(page);
        dialog = options;
    } else if (name == QLatin1String("batch")) {
        auto* batch = new AddTasksDialog(window);
        // Once the last image folder is current: its first image current
        // (thumbnail and metadata shown) and a few entries checked.
        QTimer::singleShot(0, batch, [batch] {
            // Runs from the event loop, after the shared ending has shown the dialog. The batch
            // dialog is also the timer's context object, so closing it earlier drops the call.
            ImageTreeView* view = batch->inputImagesTreeView;
            const QModelIndex folder = view->currentIndex();
            QList<ImageDirModelNode*> checks;
            QModelIndex firstFile;
            for (int r = 0; r < view->model()->rowCount(folder); ++r) {
                const QModelIndex entry = view->model()->index(r, 0, folder);
                const bool file = view->isFileIndex(entry);
                // Takes row 0 whatever it is, then the files in odd rows: of a folder followed by
                // three files, rows 0, 1 and 3 are checked.
                if (r == 0 || (file && r % 2 == 1))
                    checks << view->nodeOf(entry);
                if (file && !firstFile.isValid())
                    firstFile = entry;
            }
            if (firstFile.isValid())
                view->setCurrentIndex(firstFile);
            view->sourceModel()->setNodesChecked(checks, true);
        });
        dialog = batch;
    } else if (name == QLatin1String("batch-errors")) {
        dialog = new AddTasksErrorDialog(window, ScreenshotAddTasksErrors());
    } else if (name == QLatin1String("batch-progress")) {
        auto* progress = new GetFileListProgressDialog(window);
        progress->imagesFound = 1287;
        dialog = progress;
    } else if (name == QLatin1String("smart-profile")) {
        dialog = new SmartProfileOptionsDialog(window);
    } else if (name == QLatin1String("save-settings")) {
        dialog = new SaveOptionsDialog(window, true, true, true);
    } else if (name == QLatin1String("profile-viewer")) {
        dialog = OpenProfileViewerForScreenshot(window);
    } else {
        return nullptr;
    }
    // The dialog deletes itself on closing, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
