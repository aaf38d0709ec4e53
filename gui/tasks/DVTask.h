/*
 * Keeps the whole state of a job in plain members and offers it through slots, signals and inline
 * readers. The Start methods, loaders and setters are calls from outside, the Finish slots take
 * over at the end of a thread, and the signals carry the outcome on to windows and lists. Flags
 * such as idle and terminatingFlag are neither atomic nor locked, so code in a worker thread must
 * not read or set them. Subclasses can replace the steps marked virtual; the rest of the flow is
 * fixed here.
 */
#pragma once
// One processing job of the desktop program: a source image with its noise
// profile, filter settings, output image, thumbnail and frequency image, and
// the engine thread in which its current job runs. All operations run on the
// main thread; heavy work runs in a fresh DNThread per job whose finish slot
// takes the results and emits one signal with the outcome.

#include <functional>
#include <QObject>
#include <QRect>
#include <QString>
#include <QThread>
#include <QTimer>

#include "core/image/ImageBitDepth.h"
#include "core/imagefiles/ImageIOResult.h"
#include "tasks/DNThread.h"
#include "tasks/OutputImage.h"
#include "tasks/Thumbnail.h"
#include "widgets/Bool.h"

// Declared only, since this header uses these types just through pointers and references. Code
// that dereferences what a reader returns must include the full header itself.
class FilterEngine;
class FreqImage;
class Image;
struct EqPoint;
struct FilterPreset;
class NoiseProfile;
namespace Dovrin {
class ImageIO;
struct ExifSummary;
}  // namespace Dovrin

class DVTask : public QObject {
    Q_OBJECT
public:
    // The numbers differ from InitTaskParams::profileMethod, where Auto Profile is 1 and Auto
    // Match is 2. Casting one to the other would turn Auto Profile (1) into OriginAutoMatch, so
    // convert case by case.
    enum ProfileOrigin : int32_t { OriginAutoProfile = 0, OriginAutoMatch = 1, OriginManual = 2 };

    DVTask();
    ~DVTask() override;

    // Both public loaders end here, LoadSrcImage with infoOnly false and LoadSrcImageInfo with
    // true, so an override changes both ways of loading.
    virtual Dovrin::ImageIOResult SetSrcImage(const QString& path, bool infoOnly);
    virtual void CreateThread(DNThread::Funcs kind);
    void PrepareThread(DNThread::Funcs kind);
    virtual void OnFilterDone(bool succeeded, bool autoSaved);
    virtual QString SrcImageName(bool fullPath) const;
    virtual void ReleaseSrcImage();
    // Virtual while StartFilter is not: an override takes effect only for callers of
    // StartFilterAll, and a direct StartFilter(true) passes it by.
    virtual void StartFilterAll() { StartFilter(true); }

    Dovrin::ImageIOResult LoadSrcImage(const QString& path) { return SetSrcImage(path, false); }
    Dovrin::ImageIOResult LoadSrcImageInfo(const QString& path) { return SetSrcImage(path, true); }
    int PasteSrcImage();

    void StartBuildProfile(Image* image, int x, int y, int w, int h, bool autoProfile);
    void StartFineTune(Image* image, int x, int y, int w, int h);
    void StartAutoFineTune(Image* image);
    void StartSmartProfile();
    void StartFilter(bool all);

    void TerminateThread(bool wait);
    // Without a thread this answers FilterAll, the same value as during a full filter run. Test
    // HasThread() first wherever the difference matters.
    DNThread::Funcs ThreadFunc() const { return thread != nullptr ? thread->kind() : DNThread::FilterAll; }
    bool HasThread() const { return thread != nullptr; }
    // Reads its own flag, not the thread pointer, so it is a separate question from HasThread().
    bool IsIdle() const { return idle; }
    float Progress() const;
    float ProfileProgress() const;
    float FilterProgress() const;
    void GetProgressStatus(float& profileFraction, float& filterFraction, QString& profileText,
                           QString& filterText) const;

    void SetDeviceName(const QString& text);
    void SetDeviceMode(const QString& text);
    EqPoint* SetEqualizerValue(int series, int index, float level, uint8_t flagA, uint8_t flagB, uint8_t flagC);
    void BeginProfileUpdate();
    void EndProfileUpdate(bool changed);
    void UndoLastMeasurement();
    void AutoComplete();
    void ResetEqualizer();
    void NewProfile();
    void UpdateEXIFByProfile(const Dovrin::ExifSummary& summary);
    int SaveProfile(const QString& path);
    int LoadProfile(const QString& path, bool matched, bool silent);
    bool SaveProfileEXIFToFile(const QString& path) const;
    void GetProfileEXIFSummary(Dovrin::ExifSummary& summary) const;

    void SetFilterSettings(const FilterPreset& settings, bool silent);
    void ResetFilterSettings(bool markSaved);
    void ResetNoiseFilterSettings();
    void ResetSharpeningSettings();
    int LoadPreset(const QString& path);
    int SavePreset(const QString& path);

    void SetDstBitDepth(ImageBitDepth bitDepth);
    void SetFreqImageChannel(int channel);
    void SetProfilingArea(const QRect& rect, bool flag);
    bool TakeProfilingArea(QRect& rect, bool& flag);

    // Readers.
    Dovrin::ImageIO* source() const { return src; }
    // The const readers for profile, settings, engine and source hand out mutable pointers. A
    // write through them does not by itself set profModified or presetChanged_ or emit a change
    // signal.
    NoiseProfile* profile() const { return prof; }
    FilterPreset* filterSettings() const { return settings; }
    FilterEngine* engine() const { return eng; }
    // Address of a member, as with thumbnail(): never null, but valid only as long as the task
    // lives.
    OutputImage* outputImage() { return &output; }
    Thumbnail* thumbnail() { return &thumb; }
    FreqImage* freqImage() const { return freq; }
    // Null while there is no thread. Each job gets a fresh one, so a kept pointer says nothing
    // about the next job.
    DNThread* currentThread() const { return thread; }
    QString sourcePath() const { return srcPath; }
    bool fromClipboard() const { return clipboardSource; }
    QString profileName() const { return profName; }
    bool profileModified() const { return profModified; }
    ProfileOrigin profileOrigin() const { return origin; }
    QString presetName() const { return presetFile; }
    bool presetModified() const { return presetChanged_; }
    ImageBitDepth dstBitDepth() const { return outputDepth; }
    int freqImageChannel() const { return freqChannel; }
    int serial() const { return serialNumber; }
    bool terminating() const { return terminatingFlag; }
    // Only stores the number; this call does not touch a thread that is already running.
    void setThreadPriority(int priority) { threadPriority = priority; }
    int getThreadPriority() const { return threadPriority; }

    // Plain public markers: setting one starts nothing by itself.
    bool pendingAutoProfile = false;
    bool pendingAutoFineTune = false;
    bool pendingSmartProfile = false;
    int editorPage = 0;

public slots:
    // The three virtual slots may be connected through the base class pointer-to-member; Qt's call
    // still reaches the subclass override.
    virtual void FinishFilterAll();
    virtual void FinishFilter();
    virtual void FinishPrepareProfileInBG();
    void FinishBuildProfile();
    void FinishFineTune();
    void FinishAutoFineTune();
    void FinishSmartProfile();
    void onProgressTimerTimeout();
    void onFreqImageAllocateFailed();

signals:
    void finishedBuildProfile(DVTask* task, Bool success);
    void finishedFineTune(DVTask* task, Bool success);
    void finishedAutoFineTune(DVTask* task, Bool success);
    void finishedPrepareProfileInBG(DVTask* task);
    void finishedFilterAll(DVTask* task, Bool success);
    void finishedFilter(DVTask* task, Bool success);
    void taskProgressUpdated(DVTask* task);
    void finishedSmartProfile(DVTask* task, Bool success);
    // Five flags of one type in a row: the compiler cannot notice swapped arguments, so keep this
    // order in each emit and each slot.
    void profileChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool loaded, Bool modifiedChanged,
                        Bool descriptionChanged);
    void presetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool modifiedChanged);
    void threadCreated(DVTask* task);
    void threadDestroyed(DVTask* task);
    // The only signal here that does not pass the task. A receiver that serves several tasks has
    // to learn it from sender() or from its connection.
    void beforeThreadTerminated(DNThread::Funcs kind);
    void freqImageAllocateFailed(DVTask* task);
    void freqImageChannelChanged(DVTask* task);

protected:
    void DisposeThread();
    void NameProfileFromSource(const Dovrin::ImageIO& image, const QString& path);
    void DescribeProfileFromSource();
    bool TakeThreadProfile();
    bool FinishFilterRun();
    void CopyAreaImage(Image* image, int x, int y, int w, int h);
    void EditProfileByHand(const std::function<void()>& edit);
    // The members hold only current values, so callers must copy profName and profModified before
    // an edit and pass the copies as oldName and oldModified. NotifyPresetChanged needs the same
    // for the preset.
    void NotifyProfileChanged(bool dataChanged, const QString& oldName, bool loaded, bool oldModified,
                              bool descriptionChanged, bool background, bool setOrigin, ProfileOrigin newOrigin);
    void NotifyPresetChanged(bool dataChanged, const QString& oldName, bool oldModified);
    QString ProposedOutputName(const QString& folder, const QString& baseName) const;
    // Every change of the source path goes through here: the path is also
    // recorded as a file no output may be saved over (SourceFiles).
    void setSourcePath(const QString& path);

    Dovrin::ImageIO* jobSource = nullptr;
    Image* areaImage = nullptr;
    // A member rather than a child object: it belongs to the thread that created the task, and its
    // timeouts need that thread's event loop.
    QTimer progressTimer;
    int freqChannel = 0;
    FreqImage* freq = nullptr;
    QString srcPath;
    bool clipboardSource = false;
    NoiseProfile* prof = nullptr;
    QString profName;
    bool profModified = false;
    QRect storedArea;
    bool storedAreaFlag = false;
    bool areaStored = false;
    // A new task starts as manual, not as the enum's zero value.
    ProfileOrigin origin = OriginManual;
    int notificationDepth = 0;
    int updateDepth = 0;
    FilterPreset* settings = nullptr;
    // The underscore keeps the name apart from the signal presetChanged, since a field and a
    // method of one class cannot share a name.
    bool presetChanged_ = false;
    QString presetFile;
    DNThread* thread = nullptr;
    ImageBitDepth outputDepth = BitDepth8;
    bool terminatingFlag = false;
    bool idle = true;
    // Held as an int, so it has to be cast back to QThread::Priority before it is given to
    // QThread.
    int threadPriority = QThread::NormalPriority;
    FilterEngine* eng = nullptr;
    Dovrin::ImageIO* src = nullptr;
    Thumbnail thumb;
    Image* maskImage = nullptr;
    QRect maskRect;
    int serialNumber = 0;
    // Held by value like thumb, so both outlive the destructor's body and are then destroyed in
    // reverse order, output before thumb.
    OutputImage output;
};

// Copies the image's EXIF data and device texts into the profile; failures
// leave the profile's EXIF copy empty.
void StoreImageEXIFInProfile(const Dovrin::ImageIO& image, NoiseProfile& profile);
