#pragma once
// The worker of the batch profiler: for every calibration-target shot in a
// folder tree it finds a uniform area, builds a device noise profile from
// it, fine-tunes the profile over the whole shot, stores the shot's
// fingerprint and EXIF data in it and saves it beside the shot or in a copy
// of the source tree below the output folder. It reports through log lines
// and a percentage, and has an engine context of its own for each run.

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

#include "core/imagefiles/ImageIO.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

class FilterEngine;

class BatchProfilerThread : public QThread {
    Q_OBJECT

public:
    static constexpr unsigned StackSize = 0x120000;

    // Kinds of log messages.
    enum MessageKind {
        BatchState = 0,    // started, finished, cancelled
        ImageProgress = 1, // the steps of one image
        Warning = 2,
        ImageError = 3,    // the image is skipped
        Notice = 4,        // for a message box, not the log
    };

    BatchProfilerThread(QObject* parent, const QString& sourceFolder, bool besideSource,
                        const QString& outputFolder);
    // Stops a batch that still runs and waits for it.
    ~BatchProfilerThread() override;

    // Asks the batch to end at its next check: cancels the engine's running
    // call and a running load. Safe while run() is ending.
    void stop();
    bool stopRequested() const { return m_stop.load(); }

signals:
    void logMessage(const QString& message, int messageKind = 0);
    void updateProgress(int newPercent);

protected:
    void run() override;

private:
    void runBatch(FilterEngine& engine);
    // Profiles one image; false when the batch must end (a stop).
    bool profileImage(FilterEngine& engine, const std::string& path);
    void cancelled();

    std::atomic<bool> m_stop{false};
    const bool m_besideSource;
    const QString m_sourceFolder;
    const QString m_outputFolder;

    // Cancelling the engine (stop) and destroying it (end of run) take this
    // lock, so a stop never touches an engine that is going away.
    std::mutex m_engineLock;
    FilterEngine* m_engine = nullptr;

    NoiseProfile m_profile;
    FilterPreset m_preset;
    Dovrin::ImageIO m_image;
};
