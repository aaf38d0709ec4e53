#pragma once
// The table model of the batch queue: one row per task in the order of the
// controller's task list, twelve columns. It batches model-wide changes into
// bulk operations (views reload once when the outermost ends), follows the
// task open in the editor and creates the tasks for added files.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include "tasks/DNThread.h"
#include "tasks/InitTaskParams.h"
#include "tasks/QueueTask.h"
#include "tasks/QueueTaskInitError.h"
#include "widgets/Bool.h"

class DVTask;
class QProgressDialog;
class QSortFilterProxyModel;
class QueueTask;
struct QueueTaskList;
struct StartupRequest;

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 12;
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int TextColourRole = Qt::UserRole + 1;

    QueueModel(QObject* parent, QueueTaskList* list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void beginBulkOperation();
    void endBulkOperation(QueueTask* select = nullptr);
    bool inBulkOperation() const { return bulkCount > 0; }
    void raiseEditorChangeCount() { ++editorChangeCount; }
    void lowerEditorChangeCount() { --editorChangeCount; }

    void appendTask(QueueTask* task);
    void removeRow(int row);
    int rowOf(QueueTask* task) const;
    QueueTask* taskAt(int row) const;
    void refreshRow(int row);
    void refreshTask(QueueTask* task);
    void clearChangedByUser(QueueTask* task);
    void setTaskEdited(QueueTask* task, bool edited);
    QueueTask* createEmptyTask();
    // One task per file of the request, in order. A file that cannot be
    // loaded gives no task (a loaded one with a problem stays, as when tasks
    // are added); every problem lands in `errors`. Returns the first task,
    // or null when none was made.
    QueueTask* createTasksFromStartup(const StartupRequest& request, QList<QueueTaskInitError>& errors);
    void createTasks(const QStringList& files, const InitTaskParams& params, bool explicitParams,
                     bool& editedGotImage, QList<int>& rows, QProgressDialog* progress, QSortFilterProxyModel* proxy,
                     QList<QueueTaskInitError>& errors);
    int editorRow();

signals:
    void getEditorTask(QueueTask*& task);
    void beforeBeginBulkOperation();
    void afterEndBulkOperation(QueueTask* select);
    void srcThumbnailBecameDirty();
    void editorTaskCanBeChanged();

public slots:
    void beforeEditedTaskThreadTerminated(DNThread::Funcs kind);
    void onTaskProgressUpdated(DVTask* task);
    void onProfileChanged(DVTask* task);
    void onPresetChanged(DVTask* task);
    void onEditorSrcImageChanged();

private slots:
    void onEditedTaskDstChanged();

private:
    QueueTask* editorTask();
    void markRow(int row);
    bool followingEditor() const { return bulkCount == 0 && editorChangeCount == 0; }

    QueueTaskList* list;
    int editorChangeCount = 0;
    int bulkCount = 0;
};
