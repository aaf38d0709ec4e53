/*
 * Runs the task queue: holds the task list with its model and sorted proxy, processes ready tasks
 * one at a time, and decides which task the editor shows and which tasks go away. Work moves on
 * through posted events: a finished task posts a request, event() receives it and
 * processNextTask() starts the first ready task in view order. The swap manager and thumbnail
 * builder share the tasks, so both must let go of a task before it is deleted. The running flag,
 * the current task and the model's bulk-operation state together decide whether a new task may
 * start.
 */
#include "queue/QueueManager.h"
#include "queue/QueueActions.h"
#include "queue/QueueGUIManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "queue/QueueEditorHost.h"
#include "queue/QueueModel.h"
#include "queue/RequestChannel.h"
#include "shell/AppGlobals.h"
#include "shell/DVApplication.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/PreferencesPlaces.h"
#include "shell/StartupRequest.h"
#include "tasks/AutoRemoveEvent.h"
#include "tasks/FreqImage.h"
#include "tasks/JobOptions.h"
#include "tasks/QueueTask.h"
#include "tasks/SourceFiles.h"
#include "tasks/SwapManager.h"
#include "tasks/ThumbBuilder.h"
#include "tasks/Thumbnail.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

QueueManager* gQueueManager = nullptr;
// Null when there is no editor window, so the functions here test it before use and then go on
// without an editor.
QueueEditorHost* gQueueEditorHost = nullptr;

namespace {

// Both numbers are filled in by the QueueManager constructor. An event posted before that would
// carry type 0 and never be taken for a queue event.
int gProcessNextType = 0;
int gEditFirstType = 0;

QueueTask* EditorTask()
{
    return gQueueEditorHost != nullptr ? gQueueEditorHost->currentTask() : nullptr;
}

// A program built on a plain QCoreApplication has no cursor to change, so WaitCursor does nothing
// there.
bool HasGui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Shows the wait cursor for the length of a scope, early returns included. Qt keeps override
// cursors on a stack, so each one set has to be restored exactly once; the shown flag keeps that
// pairing.
class WaitCursor {
public:
    WaitCursor()
    {
        if (HasGui()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            shown = true;
        }
    }
    ~WaitCursor() { remove(); }
    void remove()
    {
        if (shown)
            QApplication::restoreOverrideCursor();
        // Cleared so that the destructor does not restore a second time after an explicit
        // remove().
        shown = false;
    }
    void show()
    {
        if (!shown && HasGui()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            shown = true;
        }
    }

private:
    bool shown = false;
};

}  // namespace

QueueManager::QueueManager(QObject* parent) : QObject(parent)
{
    // The two timers get no parent, so the destructor deletes them itself.
    statusTimer = new QTimer;
    pollTimer = new QTimer;
    RegisterEventTypeOnce(gProcessNextType);
    RegisterEventTypeOnce(gEditFirstType);
    AutoRemoveEvent::eventType();
    list = new QueueTaskList;
    queueModel = new QueueModel(this, list);
    // Views show rows of this proxy, while the list and removeTasks() use model rows. The two
    // numberings differ as soon as the view is sorted, so an index must be mapped when it passes
    // from one to the other.
    proxyModel = new QSortFilterProxyModel(queueModel);
    proxyModel->setSourceModel(queueModel);
    proxyModel->setSortRole(QueueModel::SortRole);
    connect(queueModel, &QueueModel::afterEndBulkOperation, this, [this](QueueTask*) { afterEndBulkOperation(); });
    connect(queueModel, &QueueModel::srcThumbnailBecameDirty, this, &QueueManager::onSrcThumbnailBecameDirty);
    swap = new SwapManager(this);
    gSwapManager = swap;
    connect(swap, &SwapManager::errorDetected, this, &QueueManager::onSwapUnswapErrorDetected);
    connect(swap, &SwapManager::readyToPrefetch, this, &QueueManager::onReadyToPrefetch);
    thumbs = new ThumbBuilder(this);
    connect(thumbs, &ThumbBuilder::readyToCalculateThumb, this, &QueueManager::onReadyToCalculateThumb);
    connect(thumbs, &ThumbBuilder::thumbCalculated, this, &QueueManager::onThumbCalculated);
    connect(statusTimer, &QTimer::timeout, this, &QueueManager::updateQueueStatus);
    // The regular tick keeps progress and remaining time moving while a task runs, since the task
    // itself does not trigger updateQueueStatus().
    statusTimer->start(500);
    channel = new RequestChannel;
    connect(pollTimer, &QTimer::timeout, this, &QueueManager::onInterpocessTimerTimeout);
    pollTimer->start(400);
}

QueueManager::~QueueManager()
{
    statusTimer->stop();
    queueModel->beginBulkOperation();
    QList<QueueTask*> removed;
    // Goes from the last row up, so that a removal does not shift the rows still to be visited.
    for (int row = queueModel->rowCount() - 1; row >= 0; --row) {
        removed << queueModel->taskAt(row);
        queueModel->removeRow(row);
    }
    // Tasks are deleted after they have left the model. The thumbnail builder is cancelled with
    // waiting and the swap manager told first, so that neither still holds the pointer.
    for (QueueTask* task : removed) {
        thumbs->cancelTask(task, true);
        swap->taskDeleted(task);
        delete task;
    }
    current = nullptr;
    // The helpers go before the list does, because they work on its tasks. The pointers are
    // cleared so that nothing later in the destruction reaches a deleted helper.
    delete thumbs;
    thumbs = nullptr;
    gSwapManager = nullptr;
    delete swap;
    swap = nullptr;
    delete list;
    list = nullptr;
    // The task list is gone: the model must not be asked for rows again.
    disconnect(queueModel, nullptr, this, nullptr);
    // An owner marks the channel as without owner on the way out.
    delete channel;
    channel = nullptr;
    delete pollTimer;
    delete statusTimer;
}

// ---- scheduling -----------------------------------------------------------

void QueueManager::scheduleProcessing()
{
    // Counts requests that are posted but not yet delivered; event() takes them off again. Between
    // two tasks current is null, and this count is what keeps getQueueStatus() reporting busy and
    // updateQueueStatus() from dropping the removed volume.
    ++pendingSchedule;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gProcessNextType)));
}

// Receives the three posted event types: go on with the queue, open the first task in the editor,
// and remove a finished task. Posting them lets the code that asked return before tasks are
// started or deleted.
bool QueueManager::event(QEvent* e)
{
    if (e->type() == QEvent::Type(gProcessNextType)) {
        --pendingSchedule;
        processNextTask();
        return true;
    }
    if (e->type() == QEvent::Type(gEditFirstType)) {
        // Row 0 of the model, not of the view, is opened, so it is mapped to the proxy index that
        // editTask() expects.
        if (queueModel->rowCount() > 0)
            editTask(proxyModel->mapFromSource(queueModel->index(0, 0)));
        // The files named at start-up that could not be loaded, over the
        // window that now shows the rest.
        if (!startupErrors.isEmpty()) {
            const QList<QueueTaskInitError> errors = std::exchange(startupErrors, {});
            ModalResponder::current().showAddTasksErrors(
                gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, errors);
        }
        return true;
    }
    if (e->type() == AutoRemoveEvent::eventType()) {
        auto* ev = static_cast<AutoRemoveEvent*>(e);
        // Match by serial number: the address may belong to a new task by now.
        QueueTask* task = nullptr;
        for (QueueTask* t : list->tasks)
            if (t == ev->task && t->serial() == ev->serial)
                task = t;
        if (task == nullptr)
            return true;
        QueueTask* select = nullptr;
        // A posted event has no sender, so senderView() finds the view here through the
        // couldNotDetectSenderItemView signal.
        const QList<QueueTask*> selected = selectedTasks();
        if (selected.size() == 1 && selected.first() == task) {
            // Picks the neighbour to select after the removal: the next row, or the previous one
            // if the last row goes. With three rows, removing row 1 selects the task of row 2, and
            // removing row 2 selects that of row 1. A lone row has no neighbour and select stays
            // null.
            const int viewRow = indexOfTask(task).row();
            const int rows = proxyModel->rowCount();
            if (viewRow + 1 < rows)
                select = taskFromIndex(proxyModel->index(viewRow + 1, 0));
            else if (viewRow == rows - 1 && rows >= 2)
                select = taskFromIndex(proxyModel->index(rows - 2, 0));
        }
        // The bulk operation encloses the removal so that the selection can be handed over with
        // its end, when the rows are final. Begin and end hang on the same condition and must stay
        // paired.
        if (select != nullptr)
            queueModel->beginBulkOperation();
        removeTasks(QList<int>{queueModel->rowOf(task)});
        thumbs->requestCalculation();
        if (select != nullptr)
            queueModel->endBulkOperation(select);
        return true;
    }
    return QObject::event(e);
}

// Walks the proxy, so the sort order of the view is also the processing order. Returns null when
// no task is ready.
QueueTask* QueueManager::firstReadyTask() const
{
    for (int r = 0; r < proxyModel->rowCount(); ++r) {
        QueueTask* task = taskFromIndex(proxyModel->index(r, 0));
        if (task != nullptr && task->State() == Ready)
            return task;
    }
    return nullptr;
}

void QueueManager::processNextTask()
{
    // Calling this at a wrong moment is harmless: it does nothing while the queue is suspended, a
    // task is running or the model is in a bulk operation.
    if (!running || current != nullptr || queueModel->inBulkOperation())
        return;
    QueueTask* task = firstReadyTask();
    if (task == nullptr) {
        // Marks the end of a run without clearing the elapsed time, which therefore stays readable
        // while the queue is idle. The time is reset below, when a task next starts.
        list->ranDry = true;
        thumbs->requestCalculation();
        return;
    }
    if (list->ranDry) {
        list->ranDry = false;
        list->elapsedSeconds = 0.0f;
    }
    // Connected before the start so that a quick finish is not missed. The unique connection
    // prevents a double call, and onFinishedTaskProcessing() removes it again.
    connect(task, &DVTask::finishedFilterAll, this, &QueueManager::onFinishedTaskProcessing, Qt::UniqueConnection);
    task->setThreadPriority(int(TaskThreadPriority(false)));
    task->StartFilterAll();
    current = task;
    queueModel->refreshTask(task);
    emit controlsStateChanged();
}

void QueueManager::onFinishedTaskProcessing(DVTask*, Bool ok)
{
    // Works from current and not from the argument. removeTasks() clears current when it stops a
    // task, so a late signal finds null here and merely moves the queue on.
    QueueTask* task = current;
    if (task != nullptr) {
        // Failed or stopped runs are left out, since their time without a full volume would spoil
        // the throughput. The two times differ in life: elapsedSeconds restarts with each run of
        // the queue, while processedSeconds lasts until onPerformanceParamsChanged().
        if (ok) {
            list->processedSeconds += task->runSeconds();
            list->elapsedSeconds += task->runSeconds();
            list->processedVolume += task->ProcessingVolume(true);
        }
        task->setThreadPriority(QThread::NormalPriority);
        disconnect(task, &DVTask::finishedFilterAll, this, &QueueManager::onFinishedTaskProcessing);
        task->ClearRunMarkers();
        OutputImage* out = task->outputImage();
        if (ok && out->hasResult() && !out->isNotSaved() && out->autoRemoveOn()) {
            list->removedVolume += task->ProcessingVolume(false);
            // A task the user is looking at is not taken away. It stays until editTask() moves the
            // editor to another task and removes it there.
            const bool shownInEditor = task->beingEdited() && gQueueEditorHost != nullptr &&
                                       gQueueEditorHost->isTaskTabCurrent();
            // Posted and not done at once, because this slot runs on a signal of the task, and
            // deleting the sender in the middle of its own signal would crash.
            if (!shownInEditor)
                QCoreApplication::postEvent(this, new AutoRemoveEvent(task, task->serial()));
        }
        queueModel->refreshTask(task);
        current = nullptr;
    }
    // Taken before the queue goes on: a refusal by the save itself (the
    // file became a task's source after the name was set).
    const QString refused = task != nullptr ? task->outputImage()->takeAutoSaveRefusal() : QString();
    scheduleProcessing();
    emit controlsStateChanged();
    // Brings the window back when no ready task is left, if the option is on and the window is not
    // already active.
    if (firstReadyTask() == nullptr && JobOptions().autoRestoreQueueWindow && gQueueEditorHost != nullptr &&
        !gQueueEditorHost->isActiveWindow())
        gQueueEditorHost->restoreAndRaise();
    if (!refused.isEmpty())
        ShowError(SourceFiles::AutoSaveRefusedText({refused}));
}

void QueueManager::suspendAll(bool wait)
{
    // With wait false the thread may still be running on return. current stays set, so no other
    // task can start until onFinishedTaskProcessing() or removeTasks() clears it.
    if (current != nullptr)
        current->TerminateThread(wait);
    running = false;
    emit controlsStateChanged();
    thumbs->requestCalculation();
    updateQueueStatus();
}

void QueueManager::resumeAll()
{
    // The error has to go first: while it is set, onReadyToCalculateThumb() refuses to work.
    clearSwapError();
    running = true;
    emit controlsStateChanged();
    processNextTask();
    updateQueueStatus();
}

void QueueManager::onPerformanceParamsChanged()
{
    // Starts the speed measurement afresh. The last throughput stays in use until new seconds have
    // been measured, so the remaining time does not vanish in between.
    list->processedVolume = 0;
    list->processedSeconds = 0.0f;
}

// ---- status ---------------------------------------------------------------

QueueStatus QueueManager::getQueueStatus()
{
    // Volumes are summed in pairs, ProcessingVolume(false) for the whole task and
    // ProcessingVolume(true) for the part still to be run. The running task is neither ready nor
    // done, so it is added separately below.
    QueueStatus status;
    int64_t readyRemaining = 0, readyWhole = 0, doneSum = 0;
    for (QueueTask* task : list->tasks) {
        const QueueTaskState state = task->State();
        if (state == Ready) {
            readyRemaining += task->ProcessingVolume(true);
            readyWhole += task->ProcessingVolume(false);
            ++status.pendingTasks;
        } else if (state == Done || state == DoneAndSaved) {
            doneSum += task->ProcessingVolume(false);
            ++status.doneTasks;
        }
        if (task->profilingResult() == 1 || task->profilingResult() == 2 || task->outputImage()->saveFailed())
            status.problem = true;
    }
    int64_t whole = 0, remainingPart = 0, donePart = 0;
    float elapsed = 0.0f;
    if (current != nullptr) {
        whole = current->ProcessingVolume(false);
        const int64_t run = current->ProcessingVolume(true);
        // Progress applies to this run's part, not the whole. With a whole of 100, a run of 80 and
        // progress 0.25, donePart is 20 and remainingPart 60; 40 of 100 then count as finished,
        // and a queue with no other task shows 0.4.
        donePart = int64_t(double(run) * double(current->Progress()));
        remainingPart = run - donePart;
        elapsed = current->runSeconds();
        ++status.pendingTasks;
    }
    // The running task counts in the speed too. If 180 units took 8 seconds before and the current
    // task has done 20 in 2 seconds, throughput is 200 / 10 = 20 per second, and 60 remaining
    // units give 3 seconds.
    const float s = elapsed + list->processedSeconds;
    if (s != 0.0f)
        list->throughput = float(double(donePart + list->processedVolume) / double(s));
    if (list->throughput != 0.0f) {
        status.remainingSeconds = float(double(remainingPart + readyRemaining) / double(list->throughput));
        // Written as a negation so that a NaN ends up as zero along with negative values.
        if (!(status.remainingSeconds > 0.0f))
            status.remainingSeconds = 0.0f;
    }
    // removedVolume stands for finished tasks that have left the list. Without it progress would
    // jump back whenever a task is auto-removed.
    const int64_t total = list->removedVolume + doneSum + whole + readyWhole;
    const int64_t finished =
        list->removedVolume + doneSum + (whole - remainingPart) + (readyWhole - readyRemaining);
    if (total != 0)
        status.progress = float(double(finished) / double(total));
    else
        status.progress = list->elapsedSeconds == 0.0f ? 0.0f : 1.0f;
    status.elapsedSeconds = elapsed + list->elapsedSeconds;
    status.running = running;
    status.busy = current != nullptr || pendingSchedule > 0;
    return status;
}

void QueueManager::updateQueueStatus()
{
    // The removed volume is forgotten when nothing runs, is ready or is scheduled, so the next
    // batch starts its progress without the old one.
    if (firstReadyTask() == nullptr && current == nullptr && pendingSchedule == 0)
        list->removedVolume = 0;
    emit queueStatusUpdated();
}

// ---- selection ------------------------------------------------------------

QueueTask* QueueManager::taskFromIndex(const QModelIndex& index) const
{
    // Takes an index of the proxy; an index of the model would be mapped wrongly. An invalid index
    // gives null.
    if (!index.isValid())
        return nullptr;
    return queueModel->taskAt(proxyModel->mapToSource(index).row());
}

QModelIndex QueueManager::indexOfTask(QueueTask* task) const
{
    const int row = queueModel->rowOf(task);
    // A task that is not in the model gives an invalid index, whose row() is -1.
    if (row < 0)
        return QModelIndex();
    return proxyModel->mapFromSource(queueModel->index(row, 0));
}

QAbstractItemView* QueueManager::senderView()
{
    // sender() is valid just inside a slot called by a signal, so the functions built on this one
    // depend on who called them. It tries the GUI manager, then an action's owner, then the view
    // itself.
    QObject* s = sender();
    // A task action belongs to a set of its view's GUI manager.
    if (auto* manager = qobject_cast<QueueGUIManager*>(s))
        return manager->itemView();
    if (s != nullptr && qobject_cast<QueueActions*>(s->parent()) != nullptr)
        if (auto* manager = qobject_cast<QueueGUIManager*>(s->parent()->parent()))
            return manager->itemView();
    if (auto* view = qobject_cast<QAbstractItemView*>(s))
        return view;
    QAbstractItemView* view = nullptr;
    // The receiver fills view in through the reference, so it must be connected directly. If
    // nobody answers, view stays null and callers have to allow for that.
    emit couldNotDetectSenderItemView(view);
    return view;
}

QList<int> QueueManager::selectedProxyRows()
{
    QList<int> rows;
    QAbstractItemView* view = senderView();
    if (view == nullptr || view->selectionModel() == nullptr)
        return rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0))
        rows << index.row();
    return rows;
}

QList<QueueTask*> QueueManager::selectedTasks()
{
    QList<QueueTask*> tasks;
    for (int row : selectedProxyRows())
        if (QueueTask* task = taskFromIndex(proxyModel->index(row, 0)))
            tasks << task;
    return tasks;
}

// Changes the selection in the sender's view, then tells the other views through taskMadeCurrent.
// The row is a proxy row.
void QueueManager::makeRowCurrent(int proxyRow)
{
    QAbstractItemView* view = senderView();
    if (view != nullptr && view->selectionModel() != nullptr)
        view->selectionModel()->setCurrentIndex(proxyModel->index(proxyRow, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit taskMadeCurrent(proxyRow);
}

void QueueManager::setSelectedTasks(QVector<QueueTask*> tasks)
{
    emit selectedTasksChanged(tasks);
}

// ---- editor ---------------------------------------------------------------

void QueueManager::onGetEditorTask(QueueTask*& task)
{
    // Answers the model through the reference parameter, so the model need not know the editor
    // host.
    task = EditorTask();
}

void QueueManager::connectToEditorForm()
{
    connect(queueModel, &QueueModel::getEditorTask, this, &QueueManager::onGetEditorTask, Qt::UniqueConnection);
    // Posted so that the first task is opened once the event loop runs, after the caller has
    // finished its own set-up.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gEditFirstType)));
}

// Returns false without changing the editor when there is no host or the task's images cannot be
// brought in. Callers must then leave the previous task in place.
bool QueueManager::openInEditor(QueueTask* task)
{
    if (gQueueEditorHost == nullptr)
        return false;
    // An old error is cleared first, so that hasError() below speaks of these two locks alone. On
    // failure both are released, whichever one failed.
    clearSwapError();
    swap->lock(task, true, 3, nullptr);
    swap->lock(task, false, 3, nullptr);
    if (swap->hasError()) {
        swap->release(task, true, nullptr);
        swap->release(task, false, nullptr);
        return false;
    }
    thumbs->calculateNow(task, 3);
    // The raised count encloses the editor's switch to the task. Each raise needs its lower, so no
    // return may be put between them.
    queueModel->raiseEditorChangeCount();
    gQueueEditorHost->setTask(task);
    queueModel->lowerEditorChangeCount();
    queueModel->setTaskEdited(task, true);
    return true;
}

void QueueManager::releaseToSwap(QueueTask* task)
{
    // A frequency-image thread may still read the source: stop it before
    // the pixels may go.
    task->freqImage()->onImageChanged(task->source());
    swap->release(task, true, nullptr);
    swap->release(task, false, nullptr);
}

void QueueManager::editTask(const QModelIndex& index)
{
    QueueTask* task = taskFromIndex(index);
    if (task == nullptr)
        return;
    QueueTask* previous = EditorTask();
    // The task is already open, so showing its tab is enough; locking and loading it again is
    // skipped.
    if (previous == task && task->beingEdited()) {
        if (gQueueEditorHost != nullptr)
            gQueueEditorHost->showTaskTab();
        return;
    }
    {
        // The inner block ends the wait cursor before the old task is dealt with.
        WaitCursor cursor;
        if (!openInEditor(task))
            return;
    }
    // The new task is open by now, so the old one can be let go. The row check leaves out a
    // previous task that is no longer in the model.
    if (previous != nullptr && previous != task && queueModel->rowOf(previous) >= 0) {
        queueModel->setTaskEdited(previous, false);
        // Makes up for the auto-removal that onFinishedTaskProcessing() put off while the task was
        // on screen. The editor already holds the new task, so removeTasks() does not look for a
        // replacement.
        if (previous->State() == DoneAndSaved && previous->outputImage()->autoRemoveOn()) {
            removeTasks(QList<int>{queueModel->rowOf(previous)});
        } else {
            releaseToSwap(previous);
            thumbs->requestCalculation();
            scheduleProcessing();
        }
    }
    emit controlsStateChanged();
    if (previous != task && gQueueEditorHost != nullptr)
        gQueueEditorHost->showTaskTab();
    emit editedTaskChanged();
}

void QueueManager::editTask()
{
    const QList<int> rows = selectedProxyRows();
    // Does nothing for an empty or multiple selection, since the editor holds one task.
    if (rows.size() == 1)
        editTask(proxyModel->index(rows.first(), 0));
}

void QueueManager::releaseEditedTask(QueueTask* task)
{
    queueModel->clearChangedByUser(task);
    scheduleProcessing();
}

void QueueManager::autoRemoveTask(QueueTask* task)
{
    const int modelRow = queueModel->rowOf(task);
    if (modelRow < 0)
        return;
    // The view row is read before the removal, after which the same number means the following
    // task. With three rows, removing row 1 makes the former row 2 current as row 1; removing row
    // 2 leaves two rows and makes row 1 current.
    const int viewRow = indexOfTask(task).row();
    removeTasks(QList<int>{modelRow});
    const int rows = proxyModel->rowCount();
    if (viewRow < rows)
        makeRowCurrent(viewRow);
    else if (rows > 0)
        makeRowCurrent(rows - 1);
}

// ---- removing -------------------------------------------------------------

void QueueManager::removeTasks(QList<int> rows)
{
    // Takes model rows in any order, duplicates allowed. If the edited task is among them, the
    // editor first gets another task, or the edited one is emptied and kept when no other remains.
    // Only then are rows removed and tasks deleted.
    QueueTask* editor = EditorTask();
    QueueTask* edited = nullptr;
    for (int row : rows)
        if (QueueTask* t = queueModel->taskAt(row); t != nullptr && t == editor)
            edited = t;
    // Remembered before duplicates are dropped, so that the begin and each end of the bulk
    // operation follow the same decision.
    const bool bulk = rows.size() > 1;
    if (bulk)
        queueModel->beginBulkOperation();
    // Descending order keeps the remaining numbers valid: {2, 5, 2} becomes {5, 2}, and removing
    // row 5 does not move row 2. Sorting also puts duplicates side by side, as std::unique needs.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QueueTask* kept = nullptr;
    QueueTask* replacement = nullptr;
    if (edited != nullptr) {
        bool passed = false;
        // Looks in view order for the first surviving task after the edited one, or else the last
        // survivor before it. For A, B, C, D with C edited, removing C gives D, and removing C and
        // D gives B.
        for (int r = 0; r < proxyModel->rowCount(); ++r) {
            const int modelRow = proxyModel->mapToSource(proxyModel->index(r, 0)).row();
            QueueTask* t = queueModel->taskAt(modelRow);
            if (t == edited) {
                passed = true;
                continue;
            }
            if (t != nullptr && !rows.contains(modelRow)) {
                replacement = t;
                if (passed)
                    break;
            }
        }
        if (replacement == nullptr) {
            // No other task survives, so this one is reset to an empty state and stays in the list
            // for the editor.
            kept = edited;
            // Waits for the thread to end, because the source image it reads is released below.
            edited->TerminateThread(true);
            if (edited == current)
                current = nullptr;
            queueModel->raiseEditorChangeCount();
            if (gQueueEditorHost != nullptr)
                gQueueEditorHost->emitBeforeSrcImageChanged();
            // The qualified name calls the DVTask version directly, past any override in a derived
            // class.
            edited->DVTask::ReleaseSrcImage();
            edited->NewProfile();
            edited->pendingAutoProfile = edited->pendingAutoFineTune = edited->pendingSmartProfile = false;
            edited->ClearProfilingResult();
            edited->ResetFilterSettings(true);
            edited->outputImage()->resetToDefaults();
            if (gQueueEditorHost != nullptr) {
                gQueueEditorHost->updateControlsState();
                gQueueEditorHost->emitSrcImageChanged();
            }
            queueModel->lowerEditorChangeCount();
            // Comes after the resets so that they do not count as changes by the user.
            edited->setChangedByUser(false);
            queueModel->refreshTask(edited);
        } else if (!openInEditor(replacement)) {
            // The replacement could not be opened. No row has been removed yet, so the list stays
            // as it was and just the bulk operation has to be closed.
            if (bulk)
                queueModel->endBulkOperation();
            return;
        }
    }
    QList<QueueTask*> doomed;
    for (int row : rows) {
        QueueTask* task = queueModel->taskAt(row);
        if (task == nullptr || task == kept)
            continue;
        if (task == current) {
            // The thread must have ended before the task is deleted, hence the wait. Clearing
            // current frees the queue for the next task.
            task->TerminateThread(true);
            current = nullptr;
        }
        queueModel->removeRow(row);
        // Cancel with waiting: the thumbnail thread may be storing into the task.
        thumbs->cancelTask(task, true);
        // Stops a frequency-image thread that may still read the source, before the swap manager
        // drops the task.
        task->freqImage()->onImageChanged(nullptr);
        swap->taskDeleted(task);
        doomed << task;
    }
    // Deletion waits until all rows are gone, so the model is not left holding a row with a dead
    // task.
    for (QueueTask* task : doomed)
        delete task;
    if (bulk)
        queueModel->endBulkOperation();
    // Sent last, when listeners find the list and the editor in their final state.
    if (replacement != nullptr)
        emit editedTaskChanged();
}

// ---- thumbnails and prefetching -----------------------------------------

bool QueueManager::canCalculateThumb(QueueTask* task)
{
    // The edited task is left out because openInEditor() has its thumbnail calculated directly.
    // During a bulk operation nothing qualifies; afterEndBulkOperation() asks again.
    if (queueModel->inBulkOperation() || task == nullptr || !task->HasSrcImage() || task->beingEdited())
        return false;
    Thumbnail::Record record;
    task->thumbnail()->tryGetImage(record);
    // A thumbnail that is valid, being calculated or already waiting needs no new start.
    return !record.busy && !record.valid && !record.pending;
}

void QueueManager::onReadyToCalculateThumb()
{
    // Stays idle after a swap error; clearSwapError() requests the calculation again.
    if (swap->hasError())
        return;
    QList<ThumbTask> wanted;
    // The views add their candidates through the reference during the emit, so the list is
    // complete when it returns.
    emit readyToCalculateThumb(wanted);
    // The heaviest candidate comes first and equal weights keep the order of nomination: of
    // weights 1, 3, 3 the first 3 is taken. One thumbnail is started per request.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const ThumbTask& a, const ThumbTask& b) { return a.weight > b.weight; });
    // The row check comes first, so that a nominated pointer is looked up in the model before the
    // task is used.
    if (!wanted.isEmpty() && queueModel->rowOf(wanted.first().task) >= 0 && canCalculateThumb(wanted.first().task))
        thumbs->start(wanted.first().task, wanted.first().priority);
}

void QueueManager::onThumbCalculated(QueueTask* task)
{
    queueModel->refreshTask(task);
}

void QueueManager::onSrcThumbnailBecameDirty()
{
    thumbs->requestCalculation();
}

void QueueManager::afterEndBulkOperation()
{
    emit controlsStateChanged();
    thumbs->requestCalculation();
}

void QueueManager::onReadyToPrefetch(bool source)
{
    if (!running)
        return;
    // Fetches images for the task that processNextTask() would take next, and none while the queue
    // is suspended.
    if (QueueTask* task = firstReadyTask())
        swap->prefetch(task, source);
}

// ---- swap errors ----------------------------------------------------------

void QueueManager::clearSwapError()
{
    // Without an error there is no signal, so callers may call this freely.
    if (!swap->hasError())
        return;
    swap->clearError();
    thumbs->requestCalculation();
    emit swapErrorFlagChanged();
}

void QueueManager::onSwapUnswapErrorDetected(const QString& fileName, bool clipboardSource, bool source, bool unswap)
{
    // Stops the queue first, as further tasks would need the same swapping. It does not wait, so
    // the message appears without delay.
    suspendAll(false);
    emit swapErrorFlagChanged();
    const QString folder = JobOptions().tempFolder;
    QString text;
    // The input file is to blame only when a source image that did not come from the clipboard
    // cannot be read back. All other cases depend on the temporary folder, so the text names that
    // instead.
    if (source && unswap && !clipboardSource) {
        text = tr("Unswapping image from the hard drive has failed.\n\nPlease check that input file (%1) is still in "
                  "its location and contains a valid image.")
                   .arg(fileName);
    } else {
        const QString rest =
            tr("Please check whether Dovrin temporary folder is specified correctly and there is enough free space "
               "on the hard drive where the folder is located.\n\nThe temporary folder is currently set to: %1.\nYou "
               "can change it in the Preferences dialog:\n  menu %2")
                .arg(folder, PreferencesMenuPath(PreferencesPlace::TemporaryFolder));
        text = (unswap ? tr("Unswapping image from the hard drive has failed.")
                       : tr("Swapping image to the hard drive has failed.")) +
               QStringLiteral("\n\n") + rest;
    }
    ShowError(text);
}

// ---- start-up and close ---------------------------------------------------

DVTask* QueueManager::createInitialTasks(const StartupRequest* request)
{
    QueueTask* first = nullptr;
    if (request != nullptr && request->present && !request->files.isEmpty()) {
        // Files that fail are collected in startupErrors and reported by event() once the first
        // task is being opened, not here.
        first = queueModel->createTasksFromStartup(*request, startupErrors);
        if (first != nullptr && gOpenSaveDirs != nullptr)
            gOpenSaveDirs->setImageOpenDir(QFileInfo(first->SrcImageName(true)).absolutePath());
        scheduleProcessing();
    }
    // Reached without files as well as when none of them could be loaded, so the editor has a task
    // to show.
    if (first == nullptr)
        first = queueModel->createEmptyTask();
    if (gApplication != nullptr)
        connect(gApplication, &DVApplication::openedWith, this, &QueueManager::onApplicationOpenedWith,
                Qt::UniqueConnection);
    return first;
}

void QueueManager::onApplicationOpenedWith(const QString& path)
{
    if (gQueueEditorHost != nullptr) {
        // With a single task that already holds an image, the host goes to mode 1, which
        // canClose() treats as the list mode, before the new file is added.
        if (gQueueEditorHost->taskMode() == 0 && list->tasks.size() == 1 && list->tasks.first()->HasSrcImage())
            gQueueEditorHost->setTaskMode(1);
        if (!gQueueEditorHost->taskPanelVisible())
            gQueueEditorHost->showAllTasksTab();
    }
    addTasks(QStringList{path});
}

bool QueueManager::canClose()
{
    bool processing = false, ready = false, done = false;
    for (QueueTask* task : list->tasks) {
        const QueueTaskState state = task->State();
        processing = processing || state == Processing;
        ready = ready || state == Ready;
        done = done || state == Done;
    }
    if (processing || (ready && running)) {
        // Returns false whatever the answer. Yes merely asks the task to stop, without waiting, so
        // the user has to close again afterwards.
        if (AskYesNo(tr("Dovrin cannot be closed while a task is being processed.\n\nDo you want to stop "
                        "processing?")) == QMessageBox::Yes)
            suspendAll(false);
        return false;
    }
    // Without an editor host the list rules apply. A single task shown on its own tab is asked
    // about as in the other mode, through the host.
    const bool listMode = gQueueEditorHost == nullptr || gQueueEditorHost->taskMode() == 1;
    const bool oneOnTaskTab =
        list->tasks.size() == 1 && gQueueEditorHost != nullptr && gQueueEditorHost->isTaskTabCurrent();
    if (listMode && !oneOnTaskTab) {
        QString question;
        // done covers tasks whose state is Done, so DoneAndSaved ones raise no question. Both
        // warnings may apply and are then joined in one message.
        if (done)
            question += tr("There are completed tasks with unsaved output images.\nOutput images will be lost if you "
                           "close Dovrin now.\n\n");
        if (ready)
            question += tr("There are uncompleted tasks in the task list.\nThe task settings will be lost if you close "
                           "Dovrin now.\n\n");
        if (question.isEmpty())
            return true;
        return AskYesNo(question + tr("Do you really want to exit?")) == QMessageBox::Yes;
    }
    if (list->tasks.isEmpty() || gQueueEditorHost == nullptr)
        return true;
    return gQueueEditorHost->askToSaveOutputImage(list->tasks.first());
}

QWidget* QueueManager::dialogParent()
{
    // Prefers the widget that sent the signal, so a dialog opens over it. May return null, which
    // leaves the dialog without a parent.
    if (auto* w = qobject_cast<QWidget*>(sender()))
        return w;
    return gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr;
}
