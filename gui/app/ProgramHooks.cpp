/*
 * Implements the interfaces through which lower layers reach dialogs, menu commands and the queue,
 * and registers them when the application object is created. A call arrives at a registered
 * object, which opens the dialog or finds the editor window and passes the request on. The objects
 * hold no data of their own; menu commands get their window with each call, and the queue is
 * looked up through its global pointer at the time of use.
 */
#include "app/ProgramHooks.h"

#include "dialogs/AddTasksDialog.h"
#include "dialogs/AddTasksErrorDialog.h"
#include "dialogs/PreferencesCommands.h"
#include "dialogs/ProfilingCommands.h"
#include "dialogs/SaveOptionsDialog.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/OutputImageSaving.h"
#include "queue/QueueManager.h"
#include "shell/MainMenu.h"
#include "tasks/InitTaskParams.h"
#include "tasks/QueueTaskInitError.h"
#include "widgets/ModalResponder.h"

#include <QCoreApplication>
#include <QDialog>

// A static build of the GUI library takes this file into a program only when
// something names it; the library's users name this (gui/CMakeLists.txt), so
// that a test program gets the start-up registration below too.
extern "C" const char dovrinProgramHooks = 0;

namespace {

// The responder passed in matters just where runDialog is called: there it decides how the dialog
// is run and answered. The other two questions ignore it and open their dialogs directly.
class ProgramDialogs : public ApplicationDialogs
{
public:
    bool askOutputImageFileName(ModalResponder&, QWidget* parent, DVTask* task, const QString& title,
                                QString& fileName, int& quality, bool& preserveExif) override
    {
        return AskOutputImageFileName(parent, task, title, fileName, quality, &preserveExif);
    }

    bool runAddTasksDialog(ModalResponder& responder, QWidget* parent, InitTaskParams& params,
                           QStringList& files) override
    {
        AddTasksDialog dialog(parent);
        // On a cancel the caller's params and files stay untouched.
        if (responder.runDialog(dialog) != QDialog::Accepted)
            return false;
        // Resetting first keeps values the caller had in params from mixing with what the dialog
        // fills in.
        params = InitTaskParams();
        dialog.getInitTaskParams(params);
        files = dialog.fileList;
        return true;
    }

    void showAddTasksErrors(ModalResponder& responder, QWidget* parent,
                            const QList<QueueTaskInitError>& errors) override
    {
        AddTasksErrorDialog dialog(parent, errors);
        responder.runDialog(dialog);
    }

    bool runSaveOptionsDialog(ModalResponder&, QWidget* parent, bool someDone, bool someNotDone) override
    {
        // The queue's own use of the dialog: the auto-remove choice is offered.
        SaveOptionsDialog dialog(parent, true, someDone, someNotDone);
        return dialog.exec() == QDialog::Accepted;
    }
};

// Null for a null pointer or a window of another class; callers test the result, so a command from
// such a window does nothing instead of failing.
BaseFiltrationTaskEditorForm* EditorWindow(QWidget* window)
{
    return qobject_cast<BaseFiltrationTaskEditorForm*>(window);
}

class ProgramMenuCommands : public MainMenuCommands
{
public:
    void closeWindow(QWidget* window) override
    {
        if (BaseFiltrationTaskEditorForm* form = EditorWindow(window))
            form->close();
    }

    void runPreferences(QWidget* window) override
    {
        // The dialog also runs without an editor window; then just the signal after it is left
        // out.
        BaseFiltrationTaskEditorForm* form = EditorWindow(window);
        // The callback looks the queue manager up when it is called, so it copes with a queue that
        // does not exist.
        const bool accepted = RunPreferencesDialog(form, [] {
            if (gQueueManager != nullptr)
                gQueueManager->onPerformanceParamsChanged();
        });
        if (accepted && form != nullptr)
            form->emitOptionsChanged();
    }

    void setEditorMode(QWidget* window, int mode) override
    {
        if (BaseFiltrationTaskEditorForm* form = EditorWindow(window))
            form->setEditorMode(mode);
    }

    void setTaskMode(QWidget* window, int mode) override
    {
        // The second argument is true here, while MainWindowQueueHost passes false for changes
        // that come from the queue.
        if (BaseFiltrationTaskEditorForm* form = EditorWindow(window))
            form->setTaskMode(mode, true);
    }

    void runCalibrationTarget(QWidget* window) override { RunCalibrationTargetDialog(window); }
    void runBatchProfiler(QWidget* window) override { RunBatchProfilerDialog(window); }
    void runAbout(QWidget* window) override { RunAboutDialog(EditorWindow(window)); }
};

// Without a queue manager the files are dropped silently.
void AddQueueTasks(const QStringList& files)
{
    if (gQueueManager != nullptr)
        gQueueManager->addTasks(files);
}

} // namespace

void RegisterProgramHooks()
{
    // Static objects, because just their addresses are handed over and must stay valid after this
    // function returns. Running it again registers the same two objects.
    static ProgramDialogs dialogs;
    static ProgramMenuCommands commands;
    ModalResponder::setApplicationDialogs(&dialogs);
    MainMenu::setCommands(&commands);
    BaseFiltrationTaskEditorForm::queueAddTasks = &AddQueueTasks;
}

// Qt calls the function while the QCoreApplication is being constructed, so the hooks are in place
// before any window is made.
Q_COREAPP_STARTUP_FUNCTION(RegisterProgramHooks)
