#pragma once

#include "queue/QueueEditorHost.h"

class FiltrationTaskEditorForm;

// What the queue controller asks of the editor, answered by the main window.
class MainWindowQueueHost : public QueueEditorHost {
public:
    explicit MainWindowQueueHost(FiltrationTaskEditorForm* window);

    QueueTask* currentTask() override;
    bool setTask(QueueTask* task) override;
    int taskMode() override;
    void setTaskMode(int mode) override;
    bool isTaskTabCurrent() override;
    void showTaskTab() override;
    void showAllTasksTab() override;
    bool taskPanelVisible() override;
    void emitBeforeSrcImageChanged() override;
    void emitSrcImageChanged() override;
    void updateControlsState() override;
    bool isActiveWindow() override;
    void restoreAndRaise() override;
    QWidget* window() override;
    bool askToSaveOutputImage(QueueTask* task) override;

private:
    FiltrationTaskEditorForm* form;
};

// Before the task's unsaved output is lost: asks "Output image is not
// saved. Do you want to save it?" with Save, Discard and Cancel. Save asks
// for the file name and saves; true when closing may go on (saved or
// discarded, or nothing to save).
bool AskToSaveOutputImage(QueueTask* task, QWidget* parent);
