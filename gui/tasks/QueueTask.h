#pragma once
// The processing job of one image in the batch queue: a DVTask that derives
// its queue state from its flags, records which automatic actions its runs
// did (for the queue's progress and time estimate), times its runs, keeps
// its source on disk while nobody needs it (re-reading an unchanged file
// instead of writing a swap file) and produces what the queue views show.

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <mutex>

#include "core/exif/ExifSummary.h"
#include "core/image/Image.h"
#include "tasks/DVTask.h"
#include "tasks/InitTaskParams.h"
#include "tasks/QueueTaskInitError.h"

struct StartupRequest;

enum QueueTaskState : int32_t {
    Empty = 0,
    NotReady = 1,
    ChangedByUser = 2,
    Ready = 3,
    Processing = 4,
    Done = 5,
    DoneAndSaved = 6
};

class QueueTask : public DVTask {
    Q_OBJECT
public:
    QueueTask();
    ~QueueTask() override;

    QueueTaskState State() const;
    bool IsDone() const;
    int64_t ProcessingVolume(bool run) const;
    Dovrin::ExifSummary GetEXIFSummary() const;
    bool HasSrcImage() const;

    void StartFilterAll() override;
    void CreateThread(DNThread::Funcs kind) override;
    Dovrin::ImageIOResult SetSrcImage(const QString& path, bool infoOnly) override;
    QString SrcImageName(bool fullPath) const override;
    void ReleaseSrcImage() override;
    void OnFilterDone(bool ok, bool autoSaved) override;

    int Init(const QString& path, const InitTaskParams& params, bool fullLoad, bool collectMessages,
             bool explicitParams, QueueTaskInitError* out);
    // Sets the task up for file `index` of the start-up request. Problems
    // are shown in a box each, or, given `out`, collected there as adding
    // tasks in the running program collects them.
    int InitFromStartup(const StartupRequest& request, int index, QueueTaskInitError* out = nullptr);

    // Swap thread only.
    bool SwapOutSource();
    int SwapInSource();

    void SetMatchFailure(const QString& message);
    void ClearProfilingResult();
    void ClearProfileMarkers();
    void ClearRunMarkers();

    // Display texts for the queue views.
    QString StatusIconPath() const;
    void GetStateText(QString& text, QString& tooltip, QColor& colour) const;
    QString ProgressText() const;
    void GetInputStatus(QString& text, QString& sortKey, QColor& colour, QColor& background) const;
    void GetProfileStatus(QString& text, QString& tooltip, float& sortValue, QColor& foreground, QColor& colour,
                          QColor& background) const;
    void GetMatchStatus(QString& text, QString& tooltip, float& sortValue, QColor& colour, QColor& background) const;
    void GetOutputStatus(QString& text, QString& tooltip, float& sortValue, QColor& colour, QColor& background) const;

    static QString StateName(QueueTaskState state);

    QString srcSwapFile() const { return swapFile; }
    bool couldNotLoad() const;
    bool matchFailed() const { return matchFailure; }
    QString matchMessage() const { return matchMessageText; }
    int profilingResult() const { return profilingResultValue; }
    void setProfilingResult(int value) { profilingResultValue = value; }
    bool changedByUser() const { return changedByUserFlag; }
    void setChangedByUser(bool value) { changedByUserFlag = value; }
    bool beingEdited() const { return beingEditedFlag; }
    void setBeingEdited(bool value) { beingEditedFlag = value; }
    bool removed() const { return removedFlag.load(); }
    void setRemoved(bool value) { removedFlag.store(value); }
    bool inFinish() const { return inFinishFlag; }
    float runSeconds() const { return runSecondsValue; }
    float runThroughput() const { return runThroughputValue; }
    void updateRunTiming();
    int animationPhase() const { return animation; }
    void stepAnimation() { animation = (animation + 1) % 6; }

public slots:
    void FinishFilterAll() override;
    void FinishFilter() override;
    void FinishPrepareProfileInBG() override;

private:
    // What the views show of the source. The swap thread changes the source
    // (and the two fields after sourceLock) only while it holds sourceLock;
    // the main thread reads them under that lock when it is free, and while
    // the swap thread holds it shows what it read last, so that it never
    // waits for a read-back. The record is the main thread's own.
    struct SourceFacts {
        bool present = false;  // holds pixels or swapped out
        Image shape;           // size and layout of the source, no pixels
        bool couldNotLoad = false;
        QString substituteName;
        uint32_t fingerprint = 1;  // the source's content fingerprint
        // The EXIF copy: the source's summary as last read, shown while the
        // source is re-read from its file.
        Dovrin::ExifSummary exif;
        bool read = false;  // read from the source at least once
    };
    // Refreshes `facts` (with the EXIF summary when withExif) unless the swap
    // thread holds the source; main thread only.
    const SourceFacts& Facts(bool withExif) const;
    void TakeThreadResults(bool clearPending);
    void NotifySourceChanged(bool lost);
    void TakeSourceChange(bool lost);
    int64_t FilterVolumeNow() const;

    QString swapFile;
    // Recursive: what the main thread does under it (signals to the views)
    // may come back to the facts.
    mutable std::recursive_mutex sourceLock;
    bool couldNotLoadFlag = false;
    QString substituteName;
    mutable SourceFacts facts;
    bool wholeAutoProfile = false;
    bool wholeAutoFineTune = false;
    bool wholeSmartProfile = false;
    bool wholeSave = false;
    bool runAutoProfile = false;
    bool runAutoFineTune = false;
    bool runFiltered = false;
    bool runSave = false;
    bool runSmartProfile = false;
    bool matchFailure = false;
    QString matchMessageText;
    bool inFinishFlag = false;
    QElapsedTimer runTimer;
    int animation = 0;
    bool changedByUserFlag = false;
    int profilingResultValue = 0;
    bool beingEditedFlag = false;
    std::atomic<bool> removedFlag{false};
    float runSecondsValue = 0.0f;
    float runThroughputValue = 0.0f;
};
