/*
 * Creates the queue's commands as actions and decides which of them are enabled. A variant number
 * selects the look: 0 gives button texts and icons, 2 gives menu texts with shortcuts. The
 * constructor builds the actions through createAction, which connects them to the global queue
 * manager, and addToWidget places them in id order. On a selection change or similar event,
 * updateControlsState gathers facts about the selected task and enabledStates turns them into one
 * flag per id. The ids index both the action table and the flags, so their order has to agree.
 */
#include "queue/QueueActions.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QAbstractItemView>
#include <QKeySequence>
#include <QWidget>

#include "noise/profile/NoiseProfile.h"
#include "queue/QueueGUIManager.h"
#include "queue/QueueManager.h"
#include "tasks/QueueTask.h"
#include "widgets/ActionEx.h"

namespace {

// Button texts drop the trailing dots and the mnemonic marks ("&&" stays a
// literal ampersand).
QString ButtonText(QString text)
{
    // Cuts one group of three dots at the very end, so "&Add Image(s)..." finally becomes "Add
    // Image(s)".
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    // A double ampersand is parked as a private-use character while the single ones are removed;
    // otherwise both halves would vanish. "A && &B" becomes "A & B".
    const QChar placeholder(0xE000);
    text.replace(QLatin1String("&&"), QString(placeholder));
    text.remove(QLatin1Char('&'));
    text.replace(placeholder, QLatin1Char('&'));
    return text;
}

}  // namespace

// The new action is a child of this object and is deleted with it. The slot type is a template
// parameter because the manager's slots are passed as member pointers, which lets the compiler
// check them.
template <class Slot>
ActionEx* QueueActions::createAction(int variant, Slot slot, const QString& text, const char* icon,
                                     const QString& toolTip, const QString& shortcut)
{
    auto* action = new ActionEx(variant == 0 ? ButtonText(text) : text, this);
    if (variant == 0 && icon != nullptr && *icon != '\0')
        action->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
    action->setToolTip(toolTip);
    // Shortcuts are set for variant 2 alone. The same key on two active actions in one window
    // would be ambiguous to Qt, and neither would be triggered.
    if (variant == 2 && !shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    // The global manager has to exist before the actions are built. Without it they are created
    // but stay unconnected, and nothing connects them later.
    if (gQueueManager != nullptr)
        connect(action, &QAction::triggered, gQueueManager, slot);
    return action;
}

// Where a manager slot is overloaded, qOverload<>() picks the version without parameters, so the
// checked flag of the triggered signal is dropped.
QueueActions::QueueActions(QueueGUIManager* parent, int variant)
    : QObject(parent)
{
    // The remove button's text is a word of its own, not a derivation.
    addTasks = createAction(variant, qOverload<>(&QueueManager::addTasks), tr("&Add Image(s)..."), "TaskNew.png",
                            tr("Add single selected image(s) to the processing list"), tr("Ins", "Task|Add"));
    addDir = createAction(variant, &QueueManager::addDir, tr("Add Folder..."), "AddDir.png",
                          tr("Add all images from a selected folder and its subfolders to the processing list"),
                          QString());
    // The second argument of tr on a shortcut is a hint that tells translators which command the
    // key belongs to; it is not displayed.
    addAndSetup = createAction(variant, &QueueManager::addAndSetup, tr("&Batch..."), "AddAndSetup.png",
                               tr("Add selected images and folders to the list and set up processing params"),
                               tr("Ctrl+B", "Task|Batch"));
    editTask = createAction(variant, qOverload<>(&QueueManager::editTask), tr("&Edit"), "TaskEdit.png",
                            tr("Edit selected filtration task"), tr("F4", "Task|Edit"));
    deleteTasks = createAction(variant, &QueueManager::deleteTasks, tr("Remo&ve"), "TaskDelete.png",
                               tr("Remove selected filtration task(s)"), tr("Del", "Task|Remove"));
    // The derived button text would be "Remove"; this replaces it after creation, leaving icon and
    // tool tip as they are.
    if (variant == 0)
        deleteTasks->setText(tr("Rem"));
    autoProfile = createAction(variant, &QueueManager::autoProfile, tr("Au&to Profile"), "AutoProfile2.png",
                               tr("Auto Profile: automatically build a noise profile using the task's input image "
                                  "(for each selected task)"),
                               tr("F2", "Task|Auto Profile"));
    setProfile = createAction(variant, qOverload<>(&QueueManager::setProfile), tr("Load &Profile..."),
                              "ProfileOpen.png",
                              tr("Load Profile: load a device noise profile from disk (for each selected task)"),
                              QString());
    matchProfile = createAction(variant, &QueueManager::matchProfile, tr("Auto &Match"), "AutoMatch2.png",
                                tr("Auto Match: automatically find and load a matching noise profile from disk "
                                   "(for each selected task)"),
                                tr("Ctrl+M", "Task|Auto Match"));
    // The empty icon name makes createAction skip the icon, so a button shows text alone.
    smartProfile = createAction(variant, &QueueManager::smartProfile, tr("Smart Profile"), "",
                                tr("Smart Profile: use Auto Profile and Auto Match to prepare a better noise "
                                   "profile (for each selected task)"),
                                tr("F5"));
    // Like "Rem", the button reads the command's own name rather than the
    // menu text.
    autoFineTune = createAction(variant, &QueueManager::autoFineTune, tr("Auto &Fine-Tune"), "AutoFineTune.png",
                                tr("Zedi Rere-Vaza: automatically fine-tune the noise profile using the task's "
                                   "input image (for each selected task)"),
                                tr("Ctrl+F", "Task|Zedi Rere-Vaza"));
    if (variant == 0)
        autoFineTune->setText(tr("Zedi Rere-Vaza"));
    setPreset = createAction(variant, qOverload<>(&QueueManager::setPreset), tr("Load Filter P&reset..."),
                             "PresetOpen.png",
                             tr("Load Filter Preset: load a filter preset from disk (for each selected task)"),
                             QString());
    saveOutput = createAction(variant, &QueueManager::saveOutput, tr("&Save Output..."), "SaveOutputImage.png",
                              tr("Save Output Image: save output image when filtration is completed (for each "
                                 "selected task)"),
                              QString());
    clearAutoActions = createAction(variant, &QueueManager::clearAutoActions, tr("&Clear All Auto Actions"), "",
                                    QString(), QString());
    suspendAll = createAction(variant, qOverload<>(&QueueManager::suspendAll), tr("S&uspend All"), "Pause.png",
                              tr("Suspend processing tasks"), QString());
    resumeAll = createAction(variant, &QueueManager::resumeAll, tr("Resume A&ll"), "Preview.png",
                             tr("Resume processing tasks"), QString());
}

ActionEx* QueueActions::action(int id) const
{
    // The position in this table is the action's id. A new command needs its entry at the same
    // position as its id constant, or enabledStates will switch the wrong action. Ids outside the
    // table give null.
    ActionEx* const all[Count] = {addTasks,     addDir,     addAndSetup,  editTask,  deleteTasks,
                                  autoProfile,  setProfile, matchProfile, smartProfile, autoFineTune,
                                  setPreset,    saveOutput, clearAutoActions, suspendAll, resumeAll};
    return id >= 0 && id < Count ? all[id] : nullptr;
}

void QueueActions::addToWidget(QObject* separatorParent, QWidget* target)
{
    if (target == nullptr)
        return;
    QList<QAction*> list;
    for (int id = 0; id < Count; ++id) {
        list << action(id);
        // Separators close the groups: the three add commands, then edit and remove each alone,
        // the five profile commands together, then preset, save and clear each alone, with suspend
        // and resume last.
        if (id == AddAndSetup || id == EditTask || id == DeleteTasks || id == AutoFineTune || id == SetPreset ||
            id == SaveOutput || id == ClearAutoActions) {
            // Separators belong to the given parent, not to this object, and each call makes new
            // ones. Adding an action to a widget does not transfer ownership, so that parent
            // decides how long they live.
            auto* separator = new ActionEx(QString(), separatorParent);
            separator->setSeparator(true);
            list << separator;
        }
    }
    target->addActions(list);
}

// Works from its arguments alone, without touching the queue or widgets. The task facts are read
// just for n == 1; for other counts they may be left at their defaults.
QVector<bool> QueueActions::enabledStates(int n, const TaskActionFacts& t, bool editMode, int queueCount,
                                          bool processingEnabled)
{
    // The starting value covers two cases at once: with several rows selected everything is on,
    // with none everything is off. The lines below then correct the exceptions.
    QVector<bool> on(Count, n > 1);
    on[AddTasks] = on[AddDir] = on[AddAndSetup] = true;
    on[EditTask] = false;
    on[ClearAutoActions] = true;
    if (n == 1) {
        // A task already open in the editor can be edited again just in edit mode.
        on[EditTask] = !t.openInEditor || editMode;
        // The one case that blocks removal is a sole task that has neither a source image nor a
        // failed load. With a second task in the queue it can be removed.
        on[DeleteTasks] = t.hasSource || t.couldNotLoad || queueCount > 1;
        const bool profiling = t.idle && t.hasSource;
        on[AutoProfile] = on[SetProfile] = on[MatchProfile] = on[SmartProfile] = profiling;
        // Fine-tuning starts from an existing profile, so it stays off while an automatic one is
        // still pending.
        on[AutoFineTune] = t.idle && !t.autoProfilePending && t.profileBuilt;
        // Looser than the profile commands: a task that is not idle still accepts a preset as long
        // as it is not being processed.
        on[SetPreset] = !t.processing && t.hasSource;
        on[SaveOutput] = t.hasSource;
    }
    // Suspend and resume are opposites, so exactly one of them is enabled whatever the selection.
    on[SuspendAll] = processingEnabled;
    on[ResumeAll] = !processingEnabled;
    return on;
}

void QueueActions::updateControlsState()
{
    auto* manager = qobject_cast<QueueGUIManager*>(parent());
    QAbstractItemView* view = manager != nullptr ? manager->itemView() : nullptr;
    int n = 0;
    TaskActionFacts facts;
    if (view != nullptr && view->selectionModel() != nullptr && gQueueManager != nullptr) {
        const QModelIndexList rows = view->selectionModel()->selectedRows(0);
        n = int(rows.size());
        if (n == 1) {
            if (QueueTask* task = gQueueManager->taskFromIndex(rows.first())) {
                facts.hasSource = task->HasSrcImage();
                facts.idle = task->IsIdle();
                facts.autoProfilePending = task->pendingAutoProfile;
                facts.profileBuilt = task->profile() != nullptr && task->profile()->hasProfile;
                facts.processing = task->State() == Processing;
                facts.couldNotLoad = task->couldNotLoad();
                facts.openInEditor = task->beingEdited();
            } else {
                // A row without a task counts as no selection, which keeps the default facts from
                // being judged as if they described a real task.
                n = 0;
            }
        }
    }
    const int queueCount = gQueueManager != nullptr ? int(gQueueManager->taskList()->tasks.size()) : 0;
    // Without a queue manager the queue counts as running, which enables suspend and disables
    // resume.
    const bool processing = gQueueManager == nullptr || gQueueManager->isRunning();
    const bool editMode = manager == nullptr || manager->editMode();
    const QVector<bool> on = enabledStates(n, facts, editMode, queueCount, processing);
    // The clear command is left out, so its enabled state is not changed here.
    for (int id = 0; id < Count; ++id)
        if (id != ClearAutoActions)
            action(id)->setEnabled(on[id]);
}
