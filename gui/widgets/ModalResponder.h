#pragma once

#include <QFileDialog>
#include <QString>

#include <QList>
#include <QStringList>

class DVTask;
struct InitTaskParams;
struct QueueTaskInitError;
class QAction;
class QDialog;
class QMenu;
class QMessageBox;
class QPoint;
class QWidget;

class ModalResponder;

// The application's own dialogs behind the responder's output file, batch,
// error list and save settings questions. The kit knows none of them: the
// program registers their implementation at start-up. The batch and error
// list dialogs run through the responder that was asked, so that a
// responder of a test still answers them; the output file and save settings
// dialogs run by themselves.
class ApplicationDialogs
{
public:
    virtual ~ApplicationDialogs();
    virtual bool askOutputImageFileName(ModalResponder& responder, QWidget* parent, DVTask* task,
                                        const QString& title, QString& fileName, int& quality,
                                        bool& preserveExif) = 0;
    virtual bool runAddTasksDialog(ModalResponder& responder, QWidget* parent, InitTaskParams& params,
                                   QStringList& files) = 0;
    virtual void showAddTasksErrors(ModalResponder& responder, QWidget* parent,
                                    const QList<QueueTaskInitError>& errors) = 0;
    virtual bool runSaveOptionsDialog(ModalResponder& responder, QWidget* parent, bool someDone,
                                      bool someNotDone) = 0;
};

// The one place where the program runs modal interactions with the user.
// By default it runs them for real (QMessageBox::exec, the toolkit's folder
// chooser); tests install a responder of their own that records what would
// have been shown and answers at once, so that every box, chooser and pop-up
// menu in the program can be exercised without a person at the screen.
class ModalResponder
{
public:
    virtual ~ModalResponder();

    // Runs a fully prepared message box and returns the standard button
    // that closed it (a QMessageBox::StandardButton value).
    virtual int runMessageBox(QMessageBox& box);

    // The folder chooser; an empty string when the user cancels.
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                         QFileDialog::Options options);

    // Runs a pop-up menu at a screen position; returns the chosen action
    // (null when the menu was dismissed).
    virtual QAction* runPopupMenu(QMenu& menu, const QPoint& globalPos);

    // File choosers; empty when the user cancels.
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter);
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);
    // The save-file chooser of GetSaveFileName; empty when the user cancels.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = {});
    // Runs a prepared modal dialog (exec) and returns its result code.
    virtual int runDialog(QDialog& dialog);

    // The output page's question for the output file of a task: false when
    // the user cancels or the choice cannot be saved; otherwise the file
    // name, the JPEG quality or PNG level, and whether to keep metadata.
    virtual bool askOutputImageFileName(QWidget* parent, DVTask* task, const QString& title, QString& fileName,
                                        int& quality, bool& preserveExif);
    // The batch dialog: false unless accepted; fills the settings and the
    // checked files.
    virtual bool runAddTasksDialog(QWidget* parent, InitTaskParams& params, QStringList& files);
    // Lists the problems met while adding images.
    virtual void showAddTasksErrors(QWidget* parent, const QList<QueueTaskInitError>& errors);
    // The queue's save settings dialog; false unless accepted. On OK the
    // dialog has stored its choices in the options.
    virtual bool runSaveOptionsDialog(QWidget* parent, bool someDone, bool someNotDone);

    // The application's dialogs behind the four questions above (not owned;
    // null: each question is declined).
    static void setApplicationDialogs(ApplicationDialogs* dialogs);

    // The responder in force: the installed one, else the built-in default.
    static ModalResponder& current();
    // Installs a responder (not owned; null restores the default) and
    // returns the one it replaces.
    static ModalResponder* install(ModalResponder* responder);
};

// Installs a responder for the life of a scope and puts the previous one
// back afterwards.
class ScopedModalResponder
{
public:
    explicit ScopedModalResponder(ModalResponder* responder) : m_previous(ModalResponder::install(responder)) {}
    ~ScopedModalResponder() { ModalResponder::install(m_previous); }
    ScopedModalResponder(const ScopedModalResponder&) = delete;
    ScopedModalResponder& operator=(const ScopedModalResponder&) = delete;

private:
    ModalResponder* m_previous;
};
