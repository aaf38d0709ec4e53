#pragma once
// One engine job of one kind, away from the main thread. Each thread owns
// private copies of the profile and filter settings and its own engine, so
// the user may edit the task while the job runs. Results stay here; the
// owner reads them after finished(), waits for the thread and deletes it.

#include <QRect>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>

#include "core/image/ImageBitDepth.h"
#include "noise/filter/FilterEngine.h"
#include "noise/match/MatchingPriority.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

class Image;
class OutputImage;
class DNThreadSmartProfiler;
namespace Dovrin {
class ImageIO;
}

class DNThread : public QThread {
    Q_OBJECT
public:
    enum Funcs : int32_t {
        FilterAll = 0,
        Filter = 1,
        FineTune = 2,
        BuildProfile = 3,
        AutoFineTune = 4,
        AutoProfile = 5,
        FreqImage = 6,
        SmartProfile = 7
    };

    static constexpr uint StackSize = 0x120000;

    DNThread(Funcs kind, const NoiseProfile& profile, const FilterPreset& settings);
    ~DNThread() override;

    virtual void setVolumes(int64_t profileVolume, int64_t filterVolume);
    virtual int64_t profileVolume() const;
    virtual int64_t filterVolume() const;

    void beginStep(bool countsToProfile, int64_t volume);
    void endStep();

    void startFineTune(Image* area);
    void startBuildProfile(Image* area);
    void startAutoFineTune(Image* image);
    void startAutoProfile(Image* area, Image* whole);
    void startFreqImage(Image* image, int channel, Image* output);
    void startFilterPreview(Image* input, Image* output, ImageBitDepth bitDepth, Image* out1, Image* out2,
                            Image* out3);
    void startFilter(Dovrin::ImageIO* source, OutputImage* outputTarget, ImageBitDepth bitDepth, bool doBuild,
                     bool doAutoFineTune, bool doFilter, bool doSmartProfile, int smartKind,
                     const MatchingPriorities& priorities, const QString& sourcePath, const QString& matchingDir,
                     bool matchFromImageDir);
    void startSmartProfile(Dovrin::ImageIO* source, int smartKind, const MatchingPriorities& priorities,
                           const QString& sourcePath, const QString& matchingDir, bool matchFromImageDir);

    void requestStop();
    bool stopRequested() const { return stopRequestedFlag.load(); }
    float progress() const;
    float profileProgress() const;
    float filterProgress() const;

    Funcs kind() const { return funcKind; }
    bool succeeded() const { return succeededFlag; }
    bool smartFailed() const { return smartFailedFlag; }
    bool autoSaved() const { return autoSavedFlag; }
    void setAutoSaved(bool saved) { autoSavedFlag = saved; }
    QRect foundArea() const { return area; }
    int profilingCode() const { return profilingCodeValue; }
    bool smartMessageFlag() const { return smartMessageSet; }
    QString smartMessage() const { return smartMessageText; }
    bool hasSmartProfiler() const { return smartProfiler != nullptr; }
    bool smartUsedBuiltProfile() const;
    QString smartProfileMatchedProfileName() const;
    bool ranBuildStep() const { return doBuild; }
    const NoiseProfile& profileCopy() const { return profile; }
    int threadPriority() const { return priority; }
    void setThreadPriority(int value) { priority = value; }

    // For DNThreadSmartProfiler.
    FilterEngine& engineRef() { return engine; }
    NoiseProfile& profileRef() { return profile; }
    Dovrin::ImageIO* sourceImage() const { return source; }
    void setSucceeded(bool value) { succeededFlag = value; }

signals:
    void finishedPreparingProfileInBG();

protected:
    void run() override;
    void runCombined();
    void startWithPriority();

    NoiseProfile profile;
    FilterPreset settings;
    std::atomic<bool> stepIsProfile{false};
    std::atomic<int64_t> currentStepVolume{0};
    std::atomic<int64_t> doneVolume{0};
    std::atomic<int64_t> profileDone{0};
    std::atomic<int64_t> filterDone{0};
    std::atomic<int64_t> declaredProfileVolume{0};
    std::atomic<int64_t> declaredFilterVolume{0};
    Funcs funcKind;
    std::atomic<bool> notStarted{true};
    std::atomic<bool> stopRequestedFlag{false};
    FilterEngine engine;
    Image* input = nullptr;
    Image* wholeImage = nullptr;
    Image* outputImage = nullptr;
    Dovrin::ImageIO* source = nullptr;
    OutputImage* outputTarget = nullptr;
    ImageBitDepth bitDepth = BitDepth8;
    Image* previewOut[3] = {nullptr, nullptr, nullptr};
    int channel = 0;
    bool doAutoFineTune = false;
    bool doBuild = false;
    bool doFilter = true;
    bool doSmartProfile = false;
    DNThreadSmartProfiler* smartProfiler = nullptr;
    bool smartFailedFlag = false;
    bool succeededFlag = false;
    bool autoSavedFlag = false;
    QRect area;
    int priority = QThread::NormalPriority;
    int profilingCodeValue = 0;
    bool smartMessageSet = false;
    QString smartMessageText;

private:
    void runAutoProfile();
    void runSmartProfile();
    void createSmartProfiler(int smartKind, const MatchingPriorities& priorities, const QString& sourcePath,
                             const QString& matchingDir, bool matchFromImageDir);
};

// Stops the owner's thread (when it is a DNThread), waits for it without a
// time limit and delivers the queued calls posted for `receiver` (the
// owner), so that the owner's finish slot has run when this returns and no
// unrelated slot runs re-entrantly; that slot deletes the thread and clears
// the pointer. A null receiver delivers the queued calls of every object.
// Nothing happens for a null thread.
void TerminateThreadAndWaitFor(QThread* thread, QObject* receiver);

template <class T>
void TerminateThreadAndWait(T* const* threadAddress, QObject* receiver)
{
    if (threadAddress != nullptr)
        TerminateThreadAndWaitFor(*threadAddress, receiver);
}
