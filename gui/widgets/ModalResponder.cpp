#include "widgets/ModalResponder.h"
#include "dialogs/SaveOptionsDialog.h"

#include <QDialog>
#include <QMenu>
#include <QMessageBox>

#include "dialogs/AddTasksDialog.h"
#include "dialogs/AddTasksErrorDialog.h"
#include "editor/OutputImageSaving.h"
#include "tasks/InitTaskParams.h"
#include "tasks/QueueTaskInitError.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"

namespace {

ModalResponder* g_installed = nullptr;

} // namespace

ModalResponder::~ModalResponder() = default;

int ModalResponder::runMessageBox(QMessageBox& box) { return box.exec(); }

QString ModalResponder::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                             QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QAction* ModalResponder::runPopupMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

QStringList ModalResponder::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                             const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString ModalResponder::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter).trimmed();
}

QString ModalResponder::getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                        const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter, selectedFilter, options);
}

int ModalResponder::runDialog(QDialog& dialog) { return dialog.exec(); }

bool ModalResponder::askOutputImageFileName(QWidget* parent, DVTask* task, const QString& title, QString& fileName,
                                            int& quality, bool& preserveExif)
{
    return AskOutputImageFileName(parent, task, title, fileName, quality, &preserveExif);
}

bool ModalResponder::runAddTasksDialog(QWidget* parent, InitTaskParams& params, QStringList& files)
{
    AddTasksDialog dialog(parent);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    params = InitTaskParams();
    dialog.getInitTaskParams(params);
    files = dialog.fileList;
    return true;
}

void ModalResponder::showAddTasksErrors(QWidget* parent, const QList<QueueTaskInitError>& errors)
{
    AddTasksErrorDialog dialog(parent, errors);
    runDialog(dialog);
}

bool ModalResponder::runSaveOptionsDialog(QWidget* parent, bool someDone, bool someNotDone)
{
    // The queue's own use of the dialog: the auto-remove choice is offered.
    SaveOptionsDialog dialog(parent, true, someDone, someNotDone);
    return dialog.exec() == QDialog::Accepted;
}

ModalResponder& ModalResponder::current()
{
    static ModalResponder builtIn;
    return g_installed ? *g_installed : builtIn;
}

ModalResponder* ModalResponder::install(ModalResponder* responder)
{
    ModalResponder* previous = g_installed;
    g_installed = responder;
    return previous;
}
