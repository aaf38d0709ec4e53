#pragma once
// One set of the fifteen task commands, worded for one place: tool buttons
// (variant 0: short texts with icons), a view's context menu (variant 1) or
// the main window's Task menu (variant 2: with shortcuts). Every action
// triggers the queue controller's slot of its name.

#include <QObject>
#include <QVector>

class ActionEx;
class QueueGUIManager;
class QWidget;

// What the enable rules read of the single selected task.
struct TaskActionFacts {
    bool hasSource = false;
    bool idle = true;
    bool autoProfilePending = false;
    bool profileBuilt = false;
    bool processing = false;
    bool couldNotLoad = false;
    bool openInEditor = false;
};

class QueueActions : public QObject {
    Q_OBJECT
public:
    // Menu order.
    enum Id {
        AddTasks,
        AddDir,
        AddAndSetup,
        EditTask,
        DeleteTasks,
        AutoProfile,
        SetProfile,
        MatchProfile,
        SmartProfile,
        AutoFineTune,
        SetPreset,
        SaveOutput,
        ClearAutoActions,
        SuspendAll,
        ResumeAll,
        Count
    };

    QueueActions(QueueGUIManager* parent, int variant);

    void addToWidget(QObject* separatorParent, QWidget* target);
    void updateControlsState();
    ActionEx* action(int id) const;

    // The enable rules: n selected rows, facts of the only selected task
    // (read when n is 1), the manager's edit mode, the number of tasks in
    // the queue and whether queue processing is on.
    static QVector<bool> enabledStates(int n, const TaskActionFacts& facts, bool editMode, int queueCount,
                                       bool processingEnabled);

    ActionEx* addTasks = nullptr;
    ActionEx* addDir = nullptr;
    ActionEx* addAndSetup = nullptr;
    ActionEx* editTask = nullptr;
    ActionEx* deleteTasks = nullptr;
    ActionEx* autoProfile = nullptr;
    ActionEx* setProfile = nullptr;
    ActionEx* matchProfile = nullptr;
    ActionEx* autoFineTune = nullptr;
    ActionEx* smartProfile = nullptr;
    ActionEx* setPreset = nullptr;
    ActionEx* saveOutput = nullptr;
    ActionEx* clearAutoActions = nullptr;
    ActionEx* suspendAll = nullptr;
    ActionEx* resumeAll = nullptr;

private:
    template <class Slot>
    ActionEx* createAction(int variant, Slot slot, const QString& text, const char* icon, const QString& toolTip,
                           const QString& shortcut);
};
