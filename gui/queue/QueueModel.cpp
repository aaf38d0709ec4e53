/*
 * Serves the shared task list to the views as a table and turns changes of tasks into view
 * updates. Appending a task connects its signals to handlers here, which mark or refresh the
 * task's row; removing it cuts those connections. Between the outermost begin and end of a bulk
 * operation, row notifications are withheld and one model reset stands in for them. The task open
 * in the editor is not stored: it is asked for through a signal each time it is needed. User edits
 * of that task mark it as changed, and stop its work if it was processing.
 */
#include "queue/QueueModel.h"

#include <QApplication>
#include <QBrush>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSortFilterProxyModel>
#include <cmath>

#include "shell/StartupRequest.h"
#include "core/exif/ExifSummary.h"
#include "noise/profile/NoiseProfile.h"
#include "queue/QueueTaskList.h"
#include "tasks/QueueTask.h"

namespace {

// An invalid colour becomes an empty variant, which leaves the view its default look instead of
// painting an invalid colour.
QVariant Brush(const QColor& colour)
{
    return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
}

QVariant Colour(const QColor& colour)
{
    return colour.isValid() ? QVariant(colour) : QVariant();
}

// The match and output columns share one shape: text, tooltip, sort value,
// text colour and background, each from the task's status getter.
using StatusGetter = void (QueueTask::*)(QString&, QString&, float&, QColor&, QColor&) const;

// The getter fills all five values whatever the role, so each role asked for costs one full status
// query.
QVariant StatusColumnData(const QueueTask* task, StatusGetter getStatus, int role)
{
    QString text, tip;
    float sortValue = 0.0f;
    QColor colour, background;
    (task->*getStatus)(text, tip, sortValue, colour, background);
    switch (role) {
    case Qt::DisplayRole: return text;
    case Qt::ToolTipRole: return tip;
    case QueueModel::SortRole: return sortValue;
    case Qt::BackgroundRole: return Brush(background);
    case QueueModel::TextColourRole: return Brush(colour);
    default: return QVariant();
    }
}

}  // namespace

QueueModel::QueueModel(QObject* parent, QueueTaskList* taskList) : QAbstractTableModel(parent), list(taskList) {}

int QueueModel::rowCount(const QModelIndex&) const
{
    return int(list->tasks.size());
}

int QueueModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    // Rows are checked against the live list, because an index can outlive the task it was made
    // for.
    if (!index.isValid() || index.row() < 0 || index.row() >= list->tasks.size() || index.column() < 0 ||
        index.column() >= ColumnCount)
        return QVariant();
    QueueTask* task = list->tasks[index.row()];
    const int row = index.row();
    switch (index.column()) {
    // The display value here is an icon path, not text for the user. Sorting uses the number of
    // the state, so tasks in the same state group together.
    case 0: {
        if (role == Qt::DisplayRole)
            return task->StatusIconPath();
        if (role == Qt::ToolTipRole) {
            QString text, tip;
            QColor colour;
            task->GetStateText(text, tip, colour);
            return tip;
        }
        if (role == SortRole)
            return int(task->State());
        return QVariant();
    }
    // The number comes from the model row, so it shows the order of the task list and stays with
    // the task when a proxy sorts the view.
    case 1:
        if (role == Qt::DisplayRole || role == SortRole)
            return row + 1;
        return QVariant();
    case 2: {
        QString text, key;
        QColor colour, background;
        task->GetInputStatus(text, key, colour, background);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return text;
        case SortRole: return key;
        case Qt::BackgroundRole: return Brush(background);
        case TextColourRole: return Brush(colour);
        default: return QVariant();
        }
    }
    case 3: {
        const Dovrin::ExifSummary exif = task->GetEXIFSummary();
        const bool has = exif.present != 0 && exif.isoPresent != 0;
        // A missing ISO shows as n/a but sorts as 0, which keeps the sort values numeric.
        if (role == Qt::DisplayRole)
            return has ? QString::number(exif.iso) : QStringLiteral("n/a");
        if (role == SortRole)
            return has ? exif.iso : 0;
        return QVariant();
    }
    case 4: {
        QString text, tip;
        float sortValue = 0.0f;
        QColor foreground, colour, background;
        task->GetProfileStatus(text, tip, sortValue, foreground, colour, background);
        switch (role) {
        case Qt::DisplayRole: return text;
        case Qt::ToolTipRole: return tip;
        case SortRole: return sortValue;
        case Qt::BackgroundRole: return Brush(background);
        case Qt::ForegroundRole: return Brush(foreground);
        case TextColourRole: return Brush(colour);
        default: return QVariant();
        }
    }
    case 5: {
        const bool valid = task->profile()->hasProfile != 0;
        // Rounds to the nearest percent: a quality of 0.876 gives 87.6 + 0.5 = 88.1, floored to
        // 88. Without a profile the value is -1, which sorts below a real 0%.
        const int q = valid ? int(std::floor(double(task->profile()->Quality()) * 100.0 + 0.5)) : -1;
        if (role == Qt::DisplayRole)
            return valid ? QString::number(q) + QLatin1Char('%') : QStringLiteral("n/a");
        if (role == SortRole)
            return q;
        return QVariant();
    }
    case 6: return StatusColumnData(task, &QueueTask::GetMatchStatus, role);
    case 7: return StatusColumnData(task, &QueueTask::GetOutputStatus, role);
    case 8:
    case 9:
    case 10: {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SortRole)
            return QVariant();
        if (index.column() == 8)
            return task->outputImage()->fileName();
        if (index.column() == 9)
            return task->profileName();
        return task->presetName();
    }
    // Unlike the other columns, the text colour is returned as a plain colour, not a brush, and
    // under both the foreground role and TextColourRole. There is no sort value.
    case 11: {
        QString text, key;
        QColor colour, background;
        task->GetInputStatus(text, key, colour, background);
        switch (role) {
        case Qt::DisplayRole: return task->SrcImageName(false);
        case Qt::ToolTipRole: return task->SrcImageName(true);
        case Qt::ForegroundRole:
        case TextColourRole: return Colour(colour);
        default: return QVariant();
        }
    }
    default:
        return QVariant();
    }
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    // The entries must stay in the order of the column cases in data(). QT_TR_NOOP only marks the
    // strings for translation; the lookup happens in tr() below, on each request.
    static const char* const headers[ColumnCount] = {
        "",
        QT_TR_NOOP("#"),
        QT_TR_NOOP("Input Image"),
        QT_TR_NOOP("ISO"),
        QT_TR_NOOP("Profile"),
        QT_TR_NOOP("Quality"),
        QT_TR_NOOP("Match"),
        QT_TR_NOOP("Output Image"),
        QT_TR_NOOP("Output image"),
        QT_TR_NOOP("Device noise profile"),
        QT_TR_NOOP("Filter preset"),
        QT_TR_NOOP("Thumbnail")};
    if (role == Qt::DisplayRole)
        return section == 0 ? QString() : tr(headers[section]);
    if (role == Qt::TextAlignmentRole)
        return section == 2 ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignHCenter | Qt::AlignVCenter));
    return QVariant();
}

void QueueModel::beginBulkOperation()
{
    // Only the outermost begin announces itself and sets the wait cursor. The signal goes out
    // before the count rises, so its handlers still see the model outside a bulk operation. The
    // cast skips the cursor when no widget application exists.
    if (bulkCount == 0) {
        emit beforeBeginBulkOperation();
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ++bulkCount;
}

void QueueModel::endBulkOperation(QueueTask* select)
{
    // An end without a begin is ignored, so the count cannot go negative. With two nested begins,
    // the first end lowers 2 to 1 and returns; the second reaches 0 and does the reset.
    if (bulkCount < 1)
        return;
    if (--bulkCount > 0)
        return;
    // Rows changed silently meanwhile: every view reloads once.
    beginResetModel();
    endResetModel();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::restoreOverrideCursor();
    // Sent after the reset, since a reset makes views drop their selection and current row;
    // `select` tells the receivers which task to pick. The count is already 0, so changes they
    // make are notified normally.
    emit afterEndBulkOperation(select);
    emit editorTaskCanBeChanged();
}

void QueueModel::appendTask(QueueTask* task)
{
    // The new row's index is the size before the append. The begin and end calls must bracket the
    // change to the list, or views and proxies lose track of the rows.
    const int row = int(list->tasks.size());
    if (bulkCount == 0)
        beginInsertRows(QModelIndex(), row, row);
    list->tasks.append(task);
    if (bulkCount == 0)
        endInsertRows();
    connect(task->thumbnail(), &Thumbnail::becameDirty, this, &QueueModel::srcThumbnailBecameDirty);
    connect(task, &DVTask::taskProgressUpdated, this, &QueueModel::onTaskProgressUpdated);
    // The lambdas name `this` as context object, which lets removeRow() cut them with its
    // disconnect by receiver.
    connect(task, &DVTask::profileChanged, this, [this](DVTask* t) { onProfileChanged(t); });
    connect(task, &DVTask::presetChanged, this, [this](DVTask* t) { onPresetChanged(t); });
}

// Takes the task out of the list but does not delete it; the caller still has to deal with the
// object.
void QueueModel::removeRow(int row)
{
    if (row < 0 || row >= list->tasks.size())
        return;
    if (bulkCount == 0)
        beginRemoveRows(QModelIndex(), row, row);
    QueueTask* task = list->tasks.takeAt(row);
    task->setRemoved(true);
    disconnect(task, nullptr, this, nullptr);
    // The thumbnail is a sender of its own, so disconnecting the task does not cover it.
    disconnect(task->thumbnail(), nullptr, this, nullptr);
    if (bulkCount == 0)
        endRemoveRows();
}

int QueueModel::rowOf(QueueTask* task) const
{
    return int(list->tasks.indexOf(task));
}

QueueTask* QueueModel::taskAt(int row) const
{
    return row >= 0 && row < list->tasks.size() ? list->tasks[row] : nullptr;
}

void QueueModel::refreshRow(int row)
{
    // Refreshes asked for during a bulk operation are dropped, not queued: the closing reset makes
    // the views read everything again.
    if (row < 0 || row >= list->tasks.size() || bulkCount > 0)
        return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (row == editorRow())
        emit editorTaskCanBeChanged();
}

void QueueModel::refreshTask(QueueTask* task)
{
    refreshRow(rowOf(task));
}

void QueueModel::clearChangedByUser(QueueTask* task)
{
    task->setChangedByUser(false);
    refreshTask(task);
}

void QueueModel::setTaskEdited(QueueTask* task, bool edited)
{
    // Connections change only when the edited state really flips. A repeated call with the same
    // value would otherwise connect twice, and each signal would then run its handler twice.
    if (task->beingEdited() != edited) {
        OutputImage* out = task->outputImage();
        if (edited) {
            connect(task, &DVTask::beforeThreadTerminated, this, &QueueModel::beforeEditedTaskThreadTerminated);
            connect(out, &OutputImage::imageChanged, this, &QueueModel::onEditedTaskDstChanged);
            connect(out, &OutputImage::notSavedChanged, this, &QueueModel::onEditedTaskDstChanged);
            connect(out, &OutputImage::saveParamsChanged, this, &QueueModel::onEditedTaskDstChanged);
        } else {
            // Only this one signal is cut, because the connections made by appendTask() come from
            // the same task and must survive the end of editing. The output image has no others to
            // this model, so all of its connections can go.
            disconnect(task, &DVTask::beforeThreadTerminated, this, &QueueModel::beforeEditedTaskThreadTerminated);
            disconnect(out, nullptr, this, nullptr);
        }
    }
    // Both opening and leaving the editor reset the changed-by-user flag, so it counts only
    // changes made since then.
    task->setBeingEdited(edited);
    task->setChangedByUser(false);
    refreshTask(task);
}

QueueTask* QueueModel::createEmptyTask()
{
    auto* task = new QueueTask;
    appendTask(task);
    return task;
}

QueueTask* QueueModel::createTasksFromStartup(const StartupRequest& request, QList<QueueTaskInitError>& errors)
{
    QueueTask* first = nullptr;
    for (int i = 0; i < request.files.size(); ++i) {
        auto* task = new QueueTask;
        QueueTaskInitError error;
        // A non-zero result is always recorded, but the task is dropped only if it has no source
        // image. One that has an image joins the list despite its error.
        if (task->InitFromStartup(request, i, &error) != 0) {
            errors << error;
            if (!task->HasSrcImage()) {
                delete task;
                continue;
            }
        }
        appendTask(task);
        if (first == nullptr)
            first = task;
    }
    return first;
}

void QueueModel::createTasks(const QStringList& files, const InitTaskParams& params, bool explicitParams,
                             bool& editedGotImage, QList<int>& rows, QProgressDialog* progress,
                             QSortFilterProxyModel* proxy, QList<QueueTaskInitError>& errors)
{
    // A snapshot of the tasks in the order the user sees, used to choose which empty task gets a
    // file. Without a proxy, list order serves.
    QList<QueueTask*> viewOrder;
    if (proxy != nullptr) {
        for (int r = 0; r < proxy->rowCount(); ++r)
            viewOrder << taskAt(proxy->mapToSource(proxy->index(r, 0)).row());
    } else {
        viewOrder = list->tasks;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    editedGotImage = false;
    QueueTask* editor = editorTask();
    QueueTask* reusedEditor = nullptr;
    for (int i = 0; i < files.size(); ++i) {
        if (progress != nullptr) {
            progress->setValue(i);
            // Events are handled at most about every 100 ms, so many small files are not slowed by
            // repainting. Cancelling stops before the next file; tasks already made stay.
            if (stopwatch.elapsed() > 99) {
                QCoreApplication::processEvents();
                if (progress->wasCanceled())
                    break;
                stopwatch.restart();
            }
        }
        QueueTask* reuse = nullptr;
        // Empty tasks are filled from the bottom of the view upwards before new ones are made.
        // With empty tasks in view rows 1 and 4, the first file loaded goes to 4, the second to 1
        // and the third to a new task. The list is checked before the candidate is touched,
        // because event handling above may have removed it since the snapshot.
        for (int k = int(viewOrder.size()) - 1; k >= 0; --k) {
            QueueTask* candidate = viewOrder[k];
            if (candidate != nullptr && list->tasks.contains(candidate) && !candidate->HasSrcImage()) {
                reuse = candidate;
                break;
            }
        }
        if (reuse != nullptr && reuse == editor)
            reusedEditor = reuse;
        QueueTask* task = reuse != nullptr ? reuse : new QueueTask;
        QueueTaskInitError error;
        const int result = task->Init(files[i], params, false, true, explicitParams, &error);
        if (result != 0) {
            errors << error;
            // A new task that failed survives only if it got an image. A reused one stays in any
            // case, and if still empty it is offered to the next file, so `rows` can name the same
            // row twice.
            if (reuse == nullptr) {
                if (task->HasSrcImage()) {
                    appendTask(task);
                    rows << rowOf(task);
                } else {
                    delete task;
                }
            } else {
                rows << rowOf(task);
                refreshTask(task);
            }
        } else {
            if (reuse == nullptr)
                appendTask(task);
            else
                refreshTask(task);
            rows << rowOf(task);
        }
    }
    // The editor needs the pixels in memory, not just a loaded task, so the source is swapped in
    // here. Only when that works does editedGotImage become true; a failure is added to the errors
    // as a non-warning.
    if (reusedEditor != nullptr && reusedEditor->HasSrcImage()) {
        if (reusedEditor->SwapInSource() == 0 && reusedEditor->source()->HoldsPixels()) {
            reusedEditor->thumbnail()->refreshIfStale(reusedEditor->source(), false);
            editedGotImage = true;
        } else {
            QueueTaskInitError error;
            error.warning = false;
            error.file = reusedEditor->sourcePath();
            error.message = tr("Unswapping image from the hard drive has failed.\n\nPlease check that input file "
                               "(%1) is still in its location and contains a valid image.")
                                .arg(error.file);
            errors << error;
        }
    }
}

// The receiver writes its answer through the reference before emit returns, which needs a direct
// connection. With no receiver the result stays null, and editorRow() turns that into -1.
QueueTask* QueueModel::editorTask()
{
    QueueTask* task = nullptr;
    emit getEditorTask(task);
    return task;
}

int QueueModel::editorRow()
{
    QueueTask* task = editorTask();
    return task != nullptr ? rowOf(task) : -1;
}

void QueueModel::markRow(int row)
{
    if (row < 0 || bulkCount > 0)
        return;
    QueueTask* task = taskAt(row);
    if (task == nullptr)
        return;
    // The state is read before the flag is set, so the decision to stop the thread rests on what
    // the task was doing before the change.
    const bool processing = task->State() == Processing;
    task->setChangedByUser(true);
    if (processing)
        task->TerminateThread(false);
}

void QueueModel::onEditorSrcImageChanged()
{
    // Image changes count as the user's only outside bulk operations and while editorChangeCount
    // is 0; callers raise that count to keep their own changes from marking the task.
    if (!followingEditor())
        return;
    const int row = editorRow();
    if (row < 0)
        return;
    markRow(row);
    taskAt(row)->setProfilingResult(0);
    refreshRow(row);
}

void QueueModel::beforeEditedTaskThreadTerminated(DNThread::Funcs kind)
{
    // Only the end of a FilterAll run marks the task. An editor row of -1 needs no check here, as
    // markRow() ignores it.
    if (!followingEditor() || kind != DNThread::FilterAll)
        return;
    markRow(editorRow());
}

void QueueModel::onPresetChanged(DVTask* dvTask)
{
    auto* task = qobject_cast<QueueTask*>(dvTask);
    if (task == nullptr)
        return;
    // Only the edited task is marked, but the row is refreshed for any task, since a preset can
    // also be set from the queue.
    if (followingEditor() && task->beingEdited())
        markRow(rowOf(task));
    refreshTask(task);
}

void QueueModel::onProfileChanged(DVTask* dvTask)
{
    auto* task = qobject_cast<QueueTask*>(dvTask);
    if (task == nullptr)
        return;
    // While inFinish() holds, a profile change leaves the markers, the profiling result and the
    // changed flag alone, and only the row is redrawn.
    if (!task->inFinish()) {
        task->ClearProfileMarkers();
        if (followingEditor() && task->beingEdited()) {
            markRow(rowOf(task));
            task->ClearProfilingResult();
        }
    }
    refreshTask(task);
}

void QueueModel::onEditedTaskDstChanged()
{
    refreshRow(editorRow());
}

void QueueModel::onTaskProgressUpdated(DVTask* dvTask)
{
    auto* task = qobject_cast<QueueTask*>(dvTask);
    if (task == nullptr)
        return;
    // Run timing advances only in the Processing state, while the animation steps for any running
    // filter thread, whatever the state.
    if (task->State() == Processing)
        task->updateRunTiming();
    if (!task->IsIdle() && (task->ThreadFunc() == DNThread::FilterAll || task->ThreadFunc() == DNThread::Filter))
        task->stepAnimation();
    refreshTask(task);
}
