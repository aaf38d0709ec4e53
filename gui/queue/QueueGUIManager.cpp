/*
 * Links one task view to the queue controller and keeps three sets of command actions enabled or
 * disabled to match. Setup has two stages: the constructor connects to the controller and posts an
 * event, and the view and menus are attached when that event arrives. Selection then travels both
 * ways between view and controller, with the synchronising flag stopping each change from echoing
 * back. Selection changes, data changes, edit mode and controller signals all end in
 * updateControlsState().
 */
#include "queue/QueueGUIManager.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "widgets/GuiHelpers.h"

namespace {
int gInitializeEventType = 0;
}

QueueGUIManager::QueueGUIManager(QObject* parent, QWidget* actionsWidget)
    : QObject(parent)
    , actionsTarget(actionsWidget)
    , buttonSet(this, 0)
    , contextSet(this, 1)
    , mainMenuSet(this, 2)
{
    if (gQueueManager != nullptr) {
        connect(gQueueManager, &QueueManager::controlsStateChanged, this, &QueueGUIManager::updateControlsState);
        // The candidates list is an out-parameter: it must be filled before
        // the controller reads it.
        connect(gQueueManager, &QueueManager::readyToCalculateThumb, this,
                &QueueGUIManager::onReadyToCalculateThumb, Qt::DirectConnection);
        connect(gQueueManager, &QueueManager::taskMadeCurrent, this, &QueueGUIManager::onTaskMadeCurrent);
    }
    RegisterEventTypeOnce(gInitializeEventType);
    // Delivered once control is back in the event loop, so initialize() runs after derived
    // constructors have finished. Qt deletes the posted event, so it must come from new.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gInitializeEventType)));
}

bool QueueGUIManager::event(QEvent* e)
{
    if (gInitializeEventType != 0 && e->type() == QEvent::Type(gInitializeEventType)) {
        initialize();
        updateControlsState();
        return true;
    }
    return QObject::event(e);
}

void QueueGUIManager::initialize()
{
    QAbstractItemView* view = itemView();
    if (view != nullptr && view->selectionModel() != nullptr)
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QueueGUIManager::onSelectionChanged);
    if (gQueueManager != nullptr)
        connect(gQueueManager->model(), &QAbstractItemModel::dataChanged, this,
                &QueueGUIManager::onModelDataChanged);
    contextSet.addToWidget(this, actionsTarget);
    mainMenuSet.addToWidget(this, tasksMainMenu());
    if (gQueueManager != nullptr)
        connect(gQueueManager, &QueueManager::selectedTasksChanged, this,
                &QueueGUIManager::onQueueManagerSelectedTasksChanged);
}

// An unchanged value returns early and spares updating all three action sets.
void QueueGUIManager::setEditMode(bool on)
{
    if (editModeFlag == on)
        return;
    editModeFlag = on;
    updateControlsState();
}

void QueueGUIManager::selectedTasks(QVector<QueueTask*>& out) const
{
    out.clear();
    QAbstractItemView* view = itemView();
    if (view == nullptr || view->selectionModel() == nullptr || gQueueManager == nullptr)
        return;
    // One index per fully selected row, taken from column 0, so a row with several columns counts
    // once.
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    out.resize(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        out[i] = gQueueManager->taskFromIndex(rows[i]);
}

void QueueGUIManager::selectTasks(const QVector<QueueTask*>& tasks)
{
    QAbstractItemView* view = itemView();
    if (view == nullptr || view->selectionModel() == nullptr || gQueueManager == nullptr)
        return;
    QList<int> rows;
    for (QueueTask* task : tasks) {
        const QModelIndex index = gQueueManager->indexOfTask(task);
        if (index.isValid())
            rows << index.row();
    }
    // No task found in the view means an empty selection, not the old one kept.
    if (rows.isEmpty()) {
        view->selectionModel()->clear();
        return;
    }
    std::sort(rows.begin(), rows.end());
    QAbstractItemModel* proxy = gQueueManager->proxy();
    QItemSelection selection;
    int first = rows.first();
    int last = first;
    // Joins neighbouring rows into ranges, so the view gets few selection blocks. The loop runs
    // one step past the end to write the last range. Rows 2, 3, 3, 5 give 2 to 3 and 5 to 5; the
    // repeated 3 is skipped.
    for (int i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] == last + 1) {
            last = rows[i];
            continue;
        }
        if (i < rows.size() && rows[i] == last)
            continue;
        selection.select(proxy->index(first, 0), proxy->index(last, 0));
        if (i < rows.size())
            first = last = rows[i];
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QueueGUIManager::onSelectionChanged()
{
    // The flag is up while the controller is told, so its selectedTasksChanged signal does not set
    // the view's selection again. The controls are updated even when synchronising is off.
    if (!synchronising && synchronizeSelectedTasks() && gQueueManager != nullptr) {
        synchronising = true;
        QVector<QueueTask*> tasks;
        selectedTasks(tasks);
        gQueueManager->setSelectedTasks(tasks);
        synchronising = false;
    }
    updateControlsState();
}

void QueueGUIManager::onQueueManagerSelectedTasksChanged(QVector<QueueTask*> tasks)
{
    if (synchronising || !synchronizeSelectedTasks())
        return;
    synchronising = true;
    selectTasks(tasks);
    synchronising = false;
}

void QueueGUIManager::onModelDataChanged(const QModelIndex&, const QModelIndex&)
{
    QAbstractItemView* view = itemView();
    // The data of tasks matters to the actions only through the selection, so changes with no row
    // selected are ignored.
    if (view != nullptr && view->selectionModel() != nullptr && view->selectionModel()->hasSelection() &&
        !view->selectionModel()->selectedRows(0).isEmpty())
        updateControlsState();
}

void QueueGUIManager::onReadyToCalculateThumb(QList<ThumbTask>&) {}

void QueueGUIManager::onTaskMadeCurrent(int row)
{
    QAbstractItemView* view = itemView();
    if (view == nullptr || view->selectionModel() == nullptr || gQueueManager == nullptr)
        return;
    // Moves only the current row; NoUpdate leaves the selected rows as they are. The row counts in
    // the proxy, not in the model.
    view->selectionModel()->setCurrentIndex(gQueueManager->proxy()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void QueueGUIManager::updateControlsState()
{
    buttonSet.updateControlsState();
    contextSet.updateControlsState();
    mainMenuSet.updateControlsState();
}
