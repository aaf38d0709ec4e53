/*
 * Ties the panel's buttons and menu to the task actions, then answers thumbnail requests by
 * probing the list on screen. initialize and updateControlsState both run the base version first
 * and then add the panel's part. A request enters at onReadyToCalculateThumb and goes to
 * pickThumbTask, which takes the item size from the delegate, asks the view what lies under a grid
 * of points and yields at most one task.
 */
#include "queue/TaskPanelGUIManager.h"

#include <QMap>
#include <QMenu>
#include <QThread>
#include <algorithm>

#include "queue/QPointOrdered.h"
#include "queue/QueueManager.h"
#include "queue/TaskPanel.h"
#include "queue/TaskPanelDelegate.h"
#include "widgets/ActionEx.h"

TaskPanelGUIManager::TaskPanelGUIManager(TaskPanel* owner)
    : QueueGUIManager(owner, owner)
    , panel(owner)
{
}

QAbstractItemView* TaskPanelGUIManager::itemView() const
{
    return panel->listView;
}

void TaskPanelGUIManager::initialize()
{
    QueueGUIManager::initialize();
    QueueActions& buttons = buttonActions();
    buttons.addTasks->setText(QString());
    buttons.addDir->setText(QString());
    buttons.addAndSetup->setText(QString());

    QueueActions& context = contextMenuActions();
    menu = new QMenu(panel);
    menu->addAction(context.addTasks);
    menu->addAction(context.addDir);
    menu->addAction(context.addAndSetup);
    panel->addButton->setMenu(menu);

    // Text is cleared after setAction, and only the SyncText bit is removed from the sync
    // parameters, so the button's other sync settings stay as they were.
    const auto iconOnly = [](SquareButton* button, QAction* action) {
        button->setAction(action);
        button->setText(QString());
        button->setActionSyncParams(button->actionSyncParams() & ~SquareButton::ActionSyncParam(SquareButton::SyncText));
    };
    iconOnly(panel->editButton, buttons.editTask);
    iconOnly(panel->delButton, buttons.deleteTasks);

    if (gQueueManager != nullptr)
        connect(panel->listView, &QAbstractItemView::activated, gQueueManager,
                qOverload<const QModelIndex&>(&QueueManager::editTask));
}

void TaskPanelGUIManager::updateControlsState()
{
    QueueGUIManager::updateControlsState();
    // Without a queue manager the panel counts as processing, so the button gets suspendAll.
    const bool processing = gQueueManager == nullptr || gQueueManager->isRunning();
    panel->suspendResumeButton->setAction(processing ? buttonActions().suspendAll : buttonActions().resumeAll);
}

QueueTask* TaskPanelGUIManager::pickThumbTask() const
{
    if (gQueueManager == nullptr || panel->delegate() == nullptr)
        return nullptr;
    TaskPanelListView* view = panel->listView;
    const QRect visible = view->viewport()->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return nullptr;
    int w = 0;
    int h = 0;
    panel->delegate()->itemSize(view->viewOptions(), w, h);
    // At least 1, or the loops below would not advance for an item size of 0 or 1.
    const int stepX = std::max(1, w / 2);
    const int stepY = std::max(1, h / 2);
    QMap<QPointOrdered, QueueTask*> found;
    QList<QueueTask*> seen;
    // Probes lie half an item apart and start one step outside; clamping pulls the outer ones onto
    // the edges. For a visible span of 0 to 199 and w = 100, x runs -50, 0, 50, 100, 150, 200 and
    // is probed at 0, 0, 50, 100, 150, 199.
    for (int y = visible.top() - stepY; y < visible.bottom() + stepY; y += stepY) {
        for (int x = visible.left() - stepX; x < visible.right() + stepX; x += stepX) {
            const QPoint point(std::clamp(x, visible.left(), visible.right()),
                               std::clamp(y, visible.top(), visible.bottom()));
            const QModelIndex index = view->indexAt(point);
            if (!index.isValid())
                continue;
            QueueTask* task = gQueueManager->taskFromIndex(index);
            if (task == nullptr || seen.contains(task))
                continue;
            seen << task;
            found.insert(QPointOrdered(point), task);
        }
    }
    // The map iterates in key order, and the first eligible task wins.
    for (QueueTask* task : found)
        if (gQueueManager->canCalculateThumb(task))
            return task;
    return nullptr;
}

void TaskPanelGUIManager::onReadyToCalculateThumb(QList<ThumbTask>& candidates)
{
    if (!panel->isVisible())
        return;
    if (QueueTask* task = pickThumbTask()) {
        ThumbTask candidate;
        candidate.task = task;
        candidate.priority = QThread::NormalPriority;
        candidate.weight = 2;
        candidates << candidate;
    }
}
