#include "widgets/ModalResponder.h"

#include <QMenu>
#include <QMessageBox>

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

QString ModalResponder::getSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                        const QString& filters, QString* selectedFilter, QFileDialog::Options options)
{
    return GetSaveFileName(parent, caption, initialPath, filters, selectedFilter, options);
}

bool ModalResponder::askOutputImageFileName(QWidget* parent, DVTask* task, const QString& title, QString& fileName,
                                            int& quality, bool& preserveExif)
{
    return AskOutputImageFileName(parent, task, title, fileName, quality, &preserveExif);
}

bool ModalResponder::runAddTasksDialog(QWidget* parent, InitTaskParams& params, QStringList& files)
{
    params = InitTaskParams();
    files = getOpenFileNames(parent, QObject::tr("Select input image(s)"), QString(),
                             QObject::tr("Images (*.jpg *.jpeg *.tif *.tiff *.png)"));
    return !files.isEmpty();
}

void ModalResponder::showAddTasksErrors(QWidget*, const QList<QueueTaskInitError>& errors)
{
    QStringList lines;
    for (const QueueTaskInitError& e : errors)
        lines << e.file + QStringLiteral(":\n") + e.message;
    ShowError(lines.join(QStringLiteral("\n\n")));
}

bool ModalResponder::runSaveOptionsDialog(QWidget*, bool, bool)
{
    return true;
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
