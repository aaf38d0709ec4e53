/*
 * Forwards the queue's requests to the main window's form, keeping no state beyond a pointer to
 * it. The form remains the one place that knows the current task, mode and tab, so each answer
 * reflects its state at the time of the call. The save question goes through a free function,
 * which other code can call with any parent widget.
 */
#include "app/MainWindowQueueHost.h"

#include "app/FiltrationTaskEditorForm.h"
#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "editor/OutputImageSaving.h"
#include "tasks/QueueTask.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

// The form is not owned and is used unchecked, so it must outlive the host.
MainWindowQueueHost::MainWindowQueueHost(FiltrationTaskEditorForm* window) : form(window) {}

// Gives null when the form has no task or its task is not a QueueTask.
QueueTask* MainWindowQueueHost::currentTask() { return dynamic_cast<QueueTask*>(form->task); }

// Success is read back from the form: if it did not take the task, its pointer differs and the
// result is false.
bool MainWindowQueueHost::setTask(QueueTask* task)
{
    form->setTask(task);
    return form->task == task;
}

int MainWindowQueueHost::taskMode() { return form->taskMode; }
void MainWindowQueueHost::setTaskMode(int mode) { form->setTaskMode(mode, false); }

bool MainWindowQueueHost::isTaskTabCurrent()
{
    // Tab 1 is the task tab. Before the tabs exist the answer is false.
    return form->queueEditorTabs != nullptr && form->queueEditorTabs->currentIndex() == 1;
}

void MainWindowQueueHost::showTaskTab() { form->switchToEditorTab(); }
void MainWindowQueueHost::showAllTasksTab() { form->switchToQueueTab(); }
bool MainWindowQueueHost::taskPanelVisible() { return form->isTaskPanelVisible(); }
void MainWindowQueueHost::emitBeforeSrcImageChanged() { form->emitBeforeSrcImageChanged(); }
void MainWindowQueueHost::emitSrcImageChanged() { form->emitSrcImageChanged(); }
void MainWindowQueueHost::updateControlsState() { form->updateControlsState(); }
bool MainWindowQueueHost::isActiveWindow() { return form->isActiveWindow(); }

void MainWindowQueueHost::restoreAndRaise()
{
    // Restoring just from the minimised state keeps a maximised window maximised.
    if (form->isMinimized())
        form->showNormal();
    form->raise();
    form->activateWindow();
}

QWidget* MainWindowQueueHost::window() { return form; }

bool MainWindowQueueHost::askToSaveOutputImage(QueueTask* task) { return AskToSaveOutputImage(task, form); }

bool AskToSaveOutputImage(QueueTask* task, QWidget* parent)
{
    // The output page's question and save.
    Bool allow = true;
    // The third argument selects the other overload, so this is no recursion. The cast is
    // unchecked: the task has to be a DVTask. The flag starts as true, so going on is the answer
    // unless the callee clears it.
    AskToSaveOutputImage(static_cast<DVTask*>(task), allow, parent);
    return allow;
}
