/*
 * Supplies the default answers to modal questions, by running the real Qt dialogs, and keeps track
 * of which responder is in force. Callers go through current(), so an installed responder can
 * override any of the virtual methods. The toolkit questions call Qt directly, while the
 * application's own four are passed to the registered ApplicationDialogs. Both registrations are
 * plain global pointers that are not owned, so the objects must outlive their registration.
 */
#include "widgets/ModalResponder.h"

#include <QDialog>
#include <QMenu>
#include <QMessageBox>

namespace {

ModalResponder* g_installed = nullptr;
ApplicationDialogs* g_dialogs = nullptr;

} // namespace

ApplicationDialogs::~ApplicationDialogs() = default;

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
    // Strips white space from both ends of the chosen name; the other choosers return their result
    // unchanged.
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
    // Passing *this lets a derived responder that inherits this method still answer the dialogs
    // opened further in. With no dialogs registered the result is false and fileName, quality and
    // preserveExif stay untouched.
    return g_dialogs != nullptr &&
           g_dialogs->askOutputImageFileName(*this, parent, task, title, fileName, quality, preserveExif);
}

bool ModalResponder::runAddTasksDialog(QWidget* parent, InitTaskParams& params, QStringList& files)
{
    return g_dialogs != nullptr && g_dialogs->runAddTasksDialog(*this, parent, params, files);
}

void ModalResponder::showAddTasksErrors(QWidget* parent, const QList<QueueTaskInitError>& errors)
{
    if (g_dialogs != nullptr)
        g_dialogs->showAddTasksErrors(*this, parent, errors);
}

bool ModalResponder::runSaveOptionsDialog(QWidget* parent, bool someDone, bool someNotDone)
{
    return g_dialogs != nullptr && g_dialogs->runSaveOptionsDialog(*this, parent, someDone, someNotDone);
}

void ModalResponder::setApplicationDialogs(ApplicationDialogs* dialogs) { g_dialogs = dialogs; }

ModalResponder& ModalResponder::current()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static ModalResponder builtIn;
    return g_installed ? *g_installed : builtIn;
}

ModalResponder* ModalResponder::install(ModalResponder* responder)
{
    // Returning the old pointer makes installs nest: if B replaces A, installing the returned A
    // restores it. Nested installs must therefore be undone in reverse order.
    ModalResponder* previous = g_installed;
    g_installed = responder;
    return previous;
}
