#pragma once
// The single controller of the batch queue: owns the task list, the model
// and its sorting proxy, runs the queue one task at a time (always the first
// Ready task in view order), keeps the status and time estimate, suspends
// and resumes, hands tasks to the editor, removes tasks, owns the swap
// manager and the thumbnail builder, polls the request channel through
// which other processes of the user queue images (RequestChannel) and
// answers the close check. Commands never start a task in their own call
// stack: they post a process-next event (resumeAll excepted).

#include <QEvent>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "queue/QueueStatus.h"
#include "queue/QueueTaskList.h"
#include "queue/ThumbTask.h"
#include "tasks/InitTaskParams.h"
#include "tasks/QueueTask.h"
#include "widgets/Bool.h"

class DVTask;
class QAbstractItemView;
class QSortFilterProxyModel;
class QueueModel;
class QueueTask;
class RequestChannel;
class SwapManager;
class ThumbBuilder;
struct ChannelRequest;
struct StartupRequest;

class QueueManager : public QObject {
    Q_OBJECT
public:
    explicit QueueManager(QObject* parent = nullptr);
    ~QueueManager() override;

    // The first tasks, from the start-up request's files (an empty task when
    // there are none or none could be loaded). Files that cannot be loaded
    // are reported once the editor shows the first task, as when tasks are
    // added. Returns the task to edit first.
    DVTask* createInitialTasks(const StartupRequest* request);
    void connectToEditorForm();
    void releaseEditedTask(QueueTask* task);
    void autoRemoveTask(QueueTask* task);
    QueueTask* taskFromIndex(const QModelIndex& index) const;
    QModelIndex indexOfTask(QueueTask* task) const;
    QueueStatus getQueueStatus();
    bool canCalculateThumb(QueueTask* task);
    bool canClose();
    bool event(QEvent* e) override;

    QueueModel* model() const { return queueModel; }
    QSortFilterProxyModel* proxy() const { return proxyModel; }
    QueueTaskList* taskList() const { return list; }
    ThumbBuilder* thumbBuilder() const { return thumbs; }
    QueueTask* currentTask() const { return current; }
    bool isRunning() const { return running; }
    int pendingSchedules() const { return pendingSchedule; }
    RequestChannel* requestChannel() const { return channel; }

    void scheduleProcessing();
    void removeTasks(QList<int> rows);
    void addFiles(const QStringList& files, const InitTaskParams& params, bool explicitParams);
    bool loadTaskProfile(QueueTask* task, const QString& path, bool matched, bool last);
    void clearSwapError();
    // Queues one request of the request channel, or reports its refusal.
    void takeChannelRequest(const ChannelRequest& request);

public slots:
    void addTasks();
    void addTasks(const QStringList& files);
    void addDir();
    void addAndSetup();
    void editTask();
    void editTask(const QModelIndex& index);
    void deleteTasks();
    void autoProfile();
    bool setProfile(const QString& path);
    void setProfile();
    void matchProfile();
    void autoFineTune();
    void smartProfile();
    bool setPreset(const QString& path);
    void setPreset();
    void saveOutput();
    void clearAutoActions();
    void suspendAll(bool wait);
    void suspendAll() { suspendAll(false); }
    void resumeAll();
    void setSelectedTasks(QVector<QueueTask*> tasks);
    void onPerformanceParamsChanged();

signals:
    void readyToCalculateThumb(QList<ThumbTask>& tasks);
    void controlsStateChanged();
    void swapErrorFlagChanged();
    void queueStatusUpdated();
    void selectedTasksChanged(QVector<QueueTask*> tasks);
    void editedTaskChanged();
    void taskMadeCurrent(int row);
    void couldNotDetectSenderItemView(QAbstractItemView*& view);

private slots:
    void onGetEditorTask(QueueTask*& task);
    void afterEndBulkOperation();
    void updateQueueStatus();
    void onFinishedTaskProcessing(DVTask* task, Bool ok);
    void onReadyToCalculateThumb();
    void onThumbCalculated(QueueTask* task);
    void onSrcThumbnailBecameDirty();
    void onSwapUnswapErrorDetected(const QString& fileName, bool clipboardSource, bool source, bool unswap);
    void onReadyToPrefetch(bool source);
    void onApplicationOpenedWith(const QString& path);
    void onInterpocessTimerTimeout();

private:
    void processNextTask();
    QueueTask* firstReadyTask() const;
    bool openInEditor(QueueTask* task);
    void releaseToSwap(QueueTask* task);
    QAbstractItemView* senderView();
    QList<int> selectedProxyRows();
    QList<QueueTask*> selectedTasks();
    void makeRowCurrent(int proxyRow);
    void beginCommand();
    void noteBusy(QueueTask* task);
    void endCommand(bool schedule);
    void queueOnlyAutoAction(bool DVTask::*pending);
    void singleTaskSave(QueueTask* task);
    QWidget* dialogParent();

    QueueTaskList* list = nullptr;
    QueueModel* queueModel = nullptr;
    QSortFilterProxyModel* proxyModel = nullptr;
    QueueTask* current = nullptr;
    bool running = true;
    int pendingSchedule = 0;
    QTimer* statusTimer = nullptr;
    QTimer* pollTimer = nullptr;
    ThumbBuilder* thumbs = nullptr;
    SwapManager* swap = nullptr;
    RequestChannel* channel = nullptr;
    // Open additions (addFiles); the channel is not polled meanwhile.
    int additionsOpen = 0;
    // Command frame state.
    bool wasRunningAtSuspension = false;
    bool suspendedInCommand = false;
    // Start-up files that could not be loaded, reported with the first edit.
    QList<QueueTaskInitError> startupErrors;
};

// The queue controller (made by start-up); null before and after.
extern QueueManager* gQueueManager;
