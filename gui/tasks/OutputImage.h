#pragma once
// The filtered result of one task with how and where it is to be saved.
//
// The engine thread filters into a private image and swaps it in under a
// short write lock, so views that try the read lock see either the old or
// the new frame, never one being refilled; a busy lock means "keep the last
// frame". Every invalidation raises a generation counter, also when the
// lock it would need is busy, and a result counts only for the generation it
// was made in: a stale result is never shown as current nor saved.

#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <atomic>
#include <memory>

#include "core/image/ImageBitDepth.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOResult.h"
#include "tasks/ImageFileInfo.h"

class FilterEngine;

class OutputImage : public QObject {
    Q_OBJECT
public:
    static constexpr int32_t SaveBusy = 5;

    struct SaveParams {
        QString fileName;
        bool fileNameSet = false;
        int jpegQuality = 0;
        bool jpegQualitySet = false;
        int pngLevel = 0;
        bool pngLevelSet = false;
        bool autoSave = false;
        bool autoRemove = false;
        bool autoSaveSet = false;
        bool autoRemoveSet = false;
    };

    OutputImage(int serial, QObject* parent = nullptr);
    ~OutputImage() override;

    // Engine thread: filters the source into a private image and installs it.
    bool filterInto(FilterEngine& engine, const Dovrin::ImageIO& source, ImageBitDepth bitDepth);

    // An automatic save onto the source file of a task (SourceFiles) is
    // refused wherever the name or the flag is set: the flags are turned off
    // and the name is kept for takeAutoSaveRefusal.
    bool setSaveParams(const SaveParams& params);
    // Saving never replaces the source file of a task: code
    // SaveReplacesSource, nothing written.
    Dovrin::ImageIOResult saveToFile(const QString& fileName, int value, bool keepMetadata, bool overwrite,
                                     bool keepFileTimes);
    void autoSave(bool& attempted, bool& saved);
    // The file an automatic save was refused for (when the name or the flag
    // was set, or by the save itself) since the last call, for telling the
    // user; empty when none. Main thread.
    QString takeAutoSaveRefusal();
    bool resetToDefaults();
    bool swapOut();
    bool swapIn();

    // Readers. The image pointer is valid while the read lock is held (or,
    // on the main thread, until the next imageChanged()).
    bool tryLockForRead() { return imageLock.tryLockForRead(); }
    void unlockRead() { imageLock.unlock(); }
    Dovrin::ImageIO* image() const { return current.get(); }
    bool hasResult() const;
    bool isNotSaved() const { return notSaved.load(); }
    bool isSaving() const { return saving.load(); }
    bool saveFailed() const { return saveFailedFlag.load(); }
    bool isFiltering() const { return filtering.load(); }
    QString fileName() const { return name; }
    int jpegQuality() const { return quality; }
    int pngLevel() const { return pngCompression; }
    bool autoSaveOn() const { return autoSaveFlag.load(); }
    bool autoRemoveOn() const { return autoRemoveFlag.load(); }
    QString savedName() const { return lastSavedName; }
    QString swapName() const { return swapFile; }
    QString spareSwapName() const { return spareSwapFile; }
    uint64_t generationNow() const { return generation.load(); }

public slots:
    void onSrcImageChanged();
    void onFilterParamsChanged(bool background);

signals:
    void beforeImageChanged();
    void imageChanged();
    void notSavedChanged();
    void saveParamsChanged();

private:
    // Both need the image lock (either mode) and the save lock for writing.
    Dovrin::ImageIOResult save(const QString& file, int value, bool keepMetadata, bool overwrite,
                               bool keepFileTimes, bool& valuesChanged);
    // With the image lock held for writing: drops the pixels; true when
    // there were any.
    bool dropImageLocked();
    bool dropResultAndSaveParams(bool resetFormat);
    void noteAutoSaveRefusal(const QString& file);

    std::unique_ptr<Dovrin::ImageIO> current;
    QString name;
    int quality = 91;
    int pngCompression = 6;
    // Written under the save lock (the queue thread clears them after an
    // auto-save); the views and the engine thread read them without it.
    std::atomic<bool> autoSaveFlag{false};
    std::atomic<bool> autoRemoveFlag{false};
    std::atomic<bool> hasResultFlag{false};
    std::atomic<bool> notSaved{false};
    QString lastSavedName;
    ImageFileInfo savedIdentity;
    QString swapFile;
    QString spareSwapFile;
    QReadWriteLock imageLock;
    QReadWriteLock saveLock;
    std::atomic<bool> saving{false};
    std::atomic<bool> saveFailedFlag{false};
    std::atomic<bool> filtering{false};
    std::atomic<uint64_t> generation{1};
    std::atomic<uint64_t> resultGeneration{0};
    // Written by setSaveParams and the queue thread's autoSave.
    QMutex refusalLock;
    QString autoSaveRefusal;
};
