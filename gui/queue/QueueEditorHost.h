#pragma once
// What the queue needs of the main window: its edited task, its tabs and
// modes and the source-change steps. The main window implements it; until
// it exists the global is null and the queue runs without an editor.

class QueueTask;
class QWidget;

class QueueEditorHost {
public:
    virtual ~QueueEditorHost() = default;
    virtual QueueTask* currentTask() = 0;
    virtual bool setTask(QueueTask* task) = 0;
    virtual int taskMode() = 0;  // 0 single image, 1 task list
    virtual void setTaskMode(int mode) = 0;
    virtual bool isTaskTabCurrent() = 0;
    virtual void showTaskTab() = 0;
    virtual void showAllTasksTab() = 0;
    virtual bool taskPanelVisible() = 0;
    virtual void emitBeforeSrcImageChanged() = 0;
    virtual void emitSrcImageChanged() = 0;
    virtual void updateControlsState() = 0;
    virtual bool isActiveWindow() = 0;
    virtual void restoreAndRaise() = 0;
    virtual QWidget* window() = 0;
    // The output page's "save before closing" question; true when closing may go on.
    virtual bool askToSaveOutputImage(QueueTask* task) = 0;
};

extern QueueEditorHost* gQueueEditorHost;
