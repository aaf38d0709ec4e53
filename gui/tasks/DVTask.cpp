/*
 * Holds one image's source, noise profile, filter preset and output, and runs one engine thread at
 * a time on them. A Start method has PrepareThread end the previous thread and make a new one,
 * connects a finish slot and hands over the work. The queued finish slot waits for the thread,
 * takes its result if the run succeeded, disposes of the thread and then emits the signals. Edits
 * remember the old name and modified mark, change the data and report through NotifyProfileChanged
 * or NotifyPresetChanged, which work out what differs and tell the output and the listeners.
 */
#include "tasks/DVTask.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/exif/ExifSummary.h"
#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIO.h"
#include "core/text/ProfileNames.h"
#include "noise/filter/FilterEngine.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"
#include "shell/PathFunctions.h"
#include "tasks/ClipboardImport.h"
#include "tasks/FreqImage.h"
#include "tasks/JobOptions.h"
#include "tasks/SourceFiles.h"

using Dovrin::ImageIO;
using Dovrin::ImageIOResult;

namespace {

// fetch_add returns the value before the addition, so the first task gets 1, and tasks made at the
// same time in different threads still get different numbers.
std::atomic<int> gNextSerial{1};

QByteArray PathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Choice 2 also lands in the default: the task starts with 8 bits and takes over the source's
// depth once an image is loaded or pasted.
ImageBitDepth DepthForChoice(int choice)
{
    switch (choice) {
    case 1: return BitDepth16;
    case 3: return BitDepthFloat;
    default: return BitDepth8;
    }
}

// Copies UTF-8 text into a fixed buffer of `size` bytes (terminator
// included), cut at the last whole character that fits.
void CopyUtf8Cut(const QString& text, char* buffer, int size)
{
    const QByteArray bytes = text.toUtf8();
    // One byte is kept for the terminator. With size 4 and a text of two ASCII letters followed by
    // a two-byte character, n starts at 3, which is the second byte of that character; the loop
    // steps back to 2 and only the two letters are stored.
    int n = std::min<int>(bytes.size(), size - 1);
    if (n < bytes.size()) {
        // Step back over continuation bytes to the start of the cut character.
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, bytes.constData(), size_t(n));
    buffer[n] = '\0';
}

}  // namespace

DVTask::DVTask() : serialNumber(gNextSerial.fetch_add(1)), output(serialNumber, this)
{
    const DovrinOptions& o = JobOptions();
    prof = new NoiseProfile;
    prof->colourSpace = o.defaultPresetIndex;
    settings = new FilterPreset(FilterPreset::Default(prof->colourSpace));
    profName = QStringLiteral("Custom profile");
    presetFile = QStringLiteral("default");
    eng = new FilterEngine;
    // The engine is given pointers once. Later code assigns into *prof and *settings and does not
    // replace the objects, so these calls need no repeating; whoever swaps in a new object must
    // set it here too.
    eng->SetProfile(prof);
    eng->SetFilterParams(&kDefaultFilterParams);
    eng->SetPreset(settings);
    src = new ImageIO;
    outputDepth = DepthForChoice(o.outputBitDepth);
    progressTimer.setInterval(200);
    connect(&progressTimer, &QTimer::timeout, this, &DVTask::onProgressTimerTimeout);
    freq = new FreqImage;
    freq->onImageChanged(src);
    connect(freq, &FreqImage::allocateFailed, this, &DVTask::onFreqImageAllocateFailed);
}

DVTask::~DVTask()
{
    SourceFiles::Drop(this);
    delete freq;
    freq = nullptr;
    // Set before the wait, so that a finish slot running during it sees a cancelled job and does
    // not adopt the thread's profile.
    terminatingFlag = true;
    TerminateThreadAndWait(&thread, this);
    if (thread != nullptr) {
        // The finish slot was not connected (a subclass's job): dispose here.
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    delete areaImage;
    delete prof;
    delete eng;
    delete maskImage;
    delete src;
    delete settings;
}

// ---- source image ---------------------------------------------------------

QString DVTask::ProposedOutputName(const QString& folder, const QString& baseName) const
{
    const DovrinOptions& o = JobOptions();
    const QString ext = QString::fromStdString(Dovrin::ImageFileTypeExtension(o.outputFormat));
    return OutputFilePath(folder, baseName, o.suffix, ext);
}

ImageIOResult DVTask::SetSrcImage(const QString& path, bool infoOnly)
{
    // The old image is given up before the new one is read, so a failed load does not bring it
    // back.
    ReleaseSrcImage();
    const QByteArray bytes = PathBytes(path);
    ImageIOResult result = infoOnly ? src->LoadInfo(bytes.constData(), true) : src->Load(bytes.constData(), false, true);
    ImageFileInfo identity;
    if (result.code != 0) {
        setSourcePath(QString());
        clipboardSource = false;
    } else {
        // Recorded before the output name is proposed, so that a name that
        // is this very file is refused at once.
        setSourcePath(path);
        clipboardSource = false;
        const DovrinOptions& o = JobOptions();
        const QFileInfo info(path);
        // An empty output folder would give a name at the file-system root
        // or relative to the working folder: the source's folder serves then.
        QString folder = o.defaultOutputFolderType != 0 ? o.defaultOutputFolder : QString();
        if (folder.isEmpty())
            folder = info.absolutePath();
        // A folder "/photos//" becomes "/photos", while the size test keeps the root "/" from
        // turning into an empty string.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        OutputImage::SaveParams params;
        params.fileName = ProposedOutputName(folder, info.completeBaseName());
        params.fileNameSet = true;
        output.setSaveParams(params);
        // With choice 2 the output follows the source, so the depth can be set only after the
        // image has been read.
        if (o.outputBitDepth == 2)
            outputDepth = src->bitDepth;
        identity.initFromFile(path);
        freq->onImageChanged(src);
    }
    // After a failed load the identity is still empty, so the thumbnail is not tied to the file
    // that could not be read.
    thumb.setSource(identity, src, false);
    return result;
}

int DVTask::PasteSrcImage()
{
    ReleaseSrcImage();
    const int code = ImportClipboardImage(*src);
    // A pasted image has no file behind it, so the path stays empty and clipboardSource, set only
    // on success, is what SrcImageName goes by.
    setSourcePath(QString());
    clipboardSource = code == 0;
    if (code == 0) {
        const DovrinOptions& o = JobOptions();
        QString folder = JobImageSaveDir();
        if (folder.isEmpty())
            folder = QFileInfo(QStringLiteral(".")).absoluteFilePath();
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        OutputImage::SaveParams params;
        params.fileName = ProposedOutputName(folder, QStringLiteral("clipboard"));
        params.fileNameSet = true;
        output.setSaveParams(params);
        if (o.outputBitDepth == 2)
            outputDepth = src->bitDepth;
        freq->onImageChanged(src);
    }
    thumb.setSource(ImageFileInfo(), src, false);
    return code;
}

void DVTask::ReleaseSrcImage()
{
    // Cleared first, so that the thumbnail, the frequency image and the output, which are told
    // afterwards, meet an image that is already empty.
    src->Clear();
    thumb.setSource(ImageFileInfo(), src, false);
    setSourcePath(QString());
    clipboardSource = false;
    freq->onImageChanged(src);
    output.onSrcImageChanged();
}

void DVTask::setSourcePath(const QString& path)
{
    // The path is held both here and in SourceFiles. Change it only through this method, or the
    // two will disagree about which file the task has open.
    srcPath = path;
    SourceFiles::Set(this, path);
}

QString DVTask::SrcImageName(bool fullPath) const
{
    // A swapped-out image still counts as present; only its pixels are elsewhere for the moment.
    if (!src->allocated && !src->swappedOut)
        return QStringLiteral("n/a");
    if (clipboardSource)
        return QStringLiteral("clipboard");
    return fullPath ? srcPath : QFileInfo(srcPath).fileName();
}

// ---- threads --------------------------------------------------------------

void DVTask::CreateThread(DNThread::Funcs kind)
{
    // PrepareThread uses the pointer straight after this call, so a new thread object must be in
    // place on return.
    thread = new DNThread(kind, *prof, *settings);
}

void DVTask::PrepareThread(DNThread::Funcs kind)
{
    // Sent while the old thread still exists, so that listeners can react to its kind before it
    // goes.
    if (thread != nullptr)
        emit beforeThreadTerminated(thread->kind());
    TerminateThreadAndWait(&thread, this);
    CreateThread(kind);
    thread->setThreadPriority(threadPriority);
    progressTimer.start(200);
    // Clears the mark left by an earlier TerminateThread; otherwise the finish slots would throw
    // away the new job's result as cancelled.
    terminatingFlag = false;
    // Set before the signals below, because the progress getters return 0 for an idle task.
    idle = false;
    emit threadCreated(this);
    emit taskProgressUpdated(this);
}

void DVTask::DisposeThread()
{
    if (thread == nullptr)
        return;
    // The finished signal is emitted before the thread has fully ended, and a QThread must not be
    // deleted while it runs.
    thread->wait();
    idle = true;
    delete thread;
    thread = nullptr;
    progressTimer.stop();
    // The pointer, the idle flag and the timer are settled by now, so a listener asking for
    // progress gets 0 and does not reach the deleted thread.
    emit threadDestroyed(this);
    emit taskProgressUpdated(this);
}

void DVTask::OnFilterDone(bool, bool) {}

void DVTask::TerminateThread(bool wait)
{
    if (thread == nullptr)
        return;
    // From here on FinishFilterRun and TakeThreadProfile treat the run as failed, even if the
    // thread still manages to complete. Without waiting, the thread object lives on until its
    // finish slot disposes of it.
    terminatingFlag = true;
    if (wait)
        TerminateThreadAndWait(&thread, this);
    else
        thread->requestStop();
}

float DVTask::Progress() const
{
    return idle || thread == nullptr ? 0.0f : thread->progress();
}

float DVTask::ProfileProgress() const
{
    return idle || thread == nullptr ? 0.0f : thread->profileProgress();
}

float DVTask::FilterProgress() const
{
    return idle || thread == nullptr ? 0.0f : thread->filterProgress();
}

void DVTask::onProgressTimerTimeout()
{
    emit taskProgressUpdated(this);
}

// ---- jobs -----------------------------------------------------------------

// The profiling jobs work on their own copy of the chosen area, which the
// finish slots free.
void DVTask::CopyAreaImage(Image* image, int x, int y, int w, int h)
{
    // Frees a copy left by an earlier job. With a null image the new copy stays an empty Image, so
    // areaImage itself is not null afterwards.
    delete areaImage;
    areaImage = new Image;
    if (image != nullptr)
        image->CopyRect(x, y, w, h, *areaImage, image->bitDepth);
}

void DVTask::StartBuildProfile(Image* image, int x, int y, int w, int h, bool autoProfile)
{
    PrepareThread(autoProfile ? DNThread::AutoProfile : DNThread::BuildProfile);
    connect(thread, &QThread::finished, this, &DVTask::FinishBuildProfile, Qt::QueuedConnection);
    // Made after PrepareThread, because ending an earlier job can run its finish slot, and that
    // slot deletes areaImage.
    CopyAreaImage(image, x, y, w, h);
    // The cast is unchecked: callers must pass an image that really is an ImageIO, or null. The
    // finish slot reads its EXIF and fingerprint, so it has to outlive the job.
    jobSource = static_cast<ImageIO*>(image);
    if (autoProfile)
        thread->startAutoProfile(areaImage, image);
    else
        thread->startBuildProfile(areaImage);
}

void DVTask::StartFineTune(Image* image, int x, int y, int w, int h)
{
    PrepareThread(DNThread::FineTune);
    connect(thread, &QThread::finished, this, &DVTask::FinishFineTune, Qt::QueuedConnection);
    CopyAreaImage(image, x, y, w, h);
    prof->equalizer.mergeMode = EqMergeMode(0);
    thread->startFineTune(areaImage);
}

void DVTask::StartAutoFineTune(Image* image)
{
    // No area copy is made for this job, which is why FinishAutoFineTune has none to free.
    PrepareThread(DNThread::AutoFineTune);
    connect(thread, &QThread::finished, this, &DVTask::FinishAutoFineTune, Qt::QueuedConnection);
    thread->startAutoFineTune(image);
}

void DVTask::StartSmartProfile()
{
    PrepareThread(DNThread::SmartProfile);
    connect(thread, &QThread::finished, this, &DVTask::FinishSmartProfile, Qt::QueuedConnection);
    // Remembered for FinishSmartProfile, which describes the profile from this image if one was
    // built from it.
    jobSource = src;
    const DovrinOptions& o = JobOptions();
    thread->startSmartProfile(src, o.smartProfileKind, JobMatchingPriorities(), srcPath, o.matchingFolder,
                              o.matchFromImageFolder);
}

void DVTask::StartFilter(bool all)
{
    jobSource = src;
    PrepareThread(all ? DNThread::FilterAll : DNThread::Filter);
    if (all)
        connect(thread, &QThread::finished, this, &DVTask::FinishFilterAll, Qt::QueuedConnection);
    else
        connect(thread, &QThread::finished, this, &DVTask::FinishFilter, Qt::QueuedConnection);
    connect(thread, &DNThread::finishedPreparingProfileInBG, this, &DVTask::FinishPrepareProfileInBG,
            Qt::QueuedConnection);
    const DovrinOptions& o = JobOptions();
    // Any scheduled profile step makes an existing result out of date, so it forces filtering.
    // With nothing scheduled and a result at hand the run skips the filter step. A scheduled auto
    // profile also switches on fine-tuning in the call below.
    const bool doFilter = pendingAutoProfile || pendingAutoFineTune || pendingSmartProfile || !output.hasResult();
    thread->startFilter(src, &output, outputDepth, pendingAutoProfile, pendingAutoProfile || pendingAutoFineTune,
                        doFilter, pendingSmartProfile, o.smartProfileKind, JobMatchingPriorities(), srcPath,
                        o.matchingFolder, o.matchFromImageFolder);
}

// ---- finish slots ---------------------------------------------------------

// Waits for a filter run, reports it to the subclass and frees the thread;
// returns whether the run succeeded. The caller has checked the thread exists.
bool DVTask::FinishFilterRun()
{
    thread->wait();
    const bool ok = thread->succeeded() && !terminatingFlag;
    // Reported before DisposeThread, since the auto-save outcome is read from the thread object
    // that call deletes.
    OnFilterDone(ok, thread->autoSaved());
    DisposeThread();
    return ok;
}

// Adopts the profile the finished thread built when the run succeeded.
bool DVTask::TakeThreadProfile()
{
    // A run that completed but was cancelled in the meantime counts as failed, and the task's own
    // profile stays as it was.
    const bool ok = thread->succeeded() && !terminatingFlag;
    if (ok) {
        *prof = thread->profileCopy();
        profModified = true;
    }
    return ok;
}

// Stores the source image's EXIF in a freshly built profile and names the
// profile after it, without announcing the intermediate name change.
void DVTask::DescribeProfileFromSource()
{
    if (jobSource == nullptr)
        return;
    StoreImageEXIFInProfile(*jobSource, *prof);
    // With the depth raised, the notification inside NameProfileFromSource returns at once. The
    // caller reports the whole change later, comparing with the name it saved before calling this
    // method.
    ++notificationDepth;
    NameProfileFromSource(*jobSource, srcPath);
    --notificationDepth;
}

void DVTask::FinishFilterAll()
{
    if (thread == nullptr)
        return;
    const bool ok = FinishFilterRun();
    emit finishedFilterAll(this, ok);
}

void DVTask::FinishFilter()
{
    if (thread == nullptr)
        return;
    const bool ok = FinishFilterRun();
    emit finishedFilter(this, ok);
}

void DVTask::FinishPrepareProfileInBG()
{
    // The thread is still busy with the rest of its run, so this slot neither waits for it nor
    // disposes of it; it only takes over the profile prepared so far.
    if (thread == nullptr)
        return;
    const QString oldName = profName;
    const bool oldModified = profModified;
    *prof = thread->profileCopy();
    bool descriptionChanged = false;
    bool setOrigin = false;
    ProfileOrigin newOrigin = origin;
    const bool smartRan = thread->hasSmartProfiler();
    const bool built = thread->ranBuildStep();
    // Three outcomes: a matched profile was taken and nothing built, which makes the origin
    // OriginAutoMatch; only fine-tuning ran, which keeps the origin; or a profile was built from
    // the image, which is described from the source and becomes OriginAutoProfile.
    if (smartRan && !thread->smartUsedBuiltProfile() && !built) {
        setOrigin = true;
        newOrigin = OriginAutoMatch;
    } else if (!smartRan && !built) {
        // fine-tuning only: origin and description stay
    } else {
        DescribeProfileFromSource();
        profModified = true;
        setOrigin = true;
        newOrigin = OriginAutoProfile;
        descriptionChanged = true;
    }
    const QRect found = thread->foundArea();
    if (!found.isEmpty()) {
        storedArea = found;
        storedAreaFlag = true;
        areaStored = true;
    } else {
        areaStored = false;
    }
    // This comes after DescribeProfileFromSource, so the name of the matched profile has the last
    // word.
    if (smartRan && !thread->smartUsedBuiltProfile()) {
        profModified = true;
        profName = thread->smartProfileMatchedProfileName();
    }
    // The background argument is true only here. It is passed on to the output, telling it that
    // the change comes from the run that is still producing its result.
    NotifyProfileChanged(true, oldName, false, oldModified, descriptionChanged, true, setOrigin, newOrigin);
    emit finishedPrepareProfileInBG(this);
}

void DVTask::FinishBuildProfile()
{
    if (thread == nullptr)
        return;
    thread->wait();
    const QString oldName = profName;
    const bool oldModified = profModified;
    const bool ok = TakeThreadProfile();
    if (ok) {
        DescribeProfileFromSource();
        if (jobSource != nullptr) {
            // The fingerprint is recomputed before it is copied, so that the profile records the
            // content of the image it was built from.
            jobSource->UpdateFingerprint();
            prof->sourceFingerprint = jobSource->contentFingerprint;
        }
    }
    // Freed only after the wait above, because the engine thread was working on this copy.
    delete areaImage;
    areaImage = nullptr;
    DisposeThread();
    NotifyProfileChanged(ok, oldName, false, oldModified, ok, false, true, OriginAutoProfile);
    emit finishedBuildProfile(this, ok);
}

void DVTask::FinishFineTune()
{
    if (thread == nullptr)
        return;
    thread->wait();
    const QString oldName = profName;
    const bool oldModified = profModified;
    const bool ok = TakeThreadProfile();
    delete areaImage;
    areaImage = nullptr;
    // The result was taken over before this, as TakeThreadProfile needs the live thread. The
    // signals come after it, so a listener can start the next job from them.
    DisposeThread();
    NotifyProfileChanged(ok, oldName, false, oldModified, false, false, true, OriginManual);
    emit finishedFineTune(this, ok);
}

void DVTask::FinishAutoFineTune()
{
    if (thread == nullptr)
        return;
    thread->wait();
    const QString oldName = profName;
    const bool oldModified = profModified;
    const bool ok = TakeThreadProfile();
    DisposeThread();
    // Fine-tuning refines the levels of a profile but does not change where it came from, so the
    // origin is left alone.
    NotifyProfileChanged(ok, oldName, false, oldModified, false, false, false, origin);
    emit finishedAutoFineTune(this, ok);
}

void DVTask::FinishSmartProfile()
{
    if (thread == nullptr)
        return;
    thread->wait();
    const QString oldName = profName;
    const bool oldModified = profModified;
    ProfileOrigin newOrigin = origin;
    const bool ok = TakeThreadProfile();
    if (ok) {
        // These answers live in the thread, so they are read before DisposeThread. A built profile
        // gets the source's description and the area it was measured on; a matched one gets the
        // matched name and drops a stored area.
        if (thread->smartUsedBuiltProfile()) {
            DescribeProfileFromSource();
            const QRect found = thread->foundArea();
            areaStored = !found.isEmpty();
            if (areaStored) {
                storedArea = found;
                storedAreaFlag = true;
            }
            newOrigin = OriginAutoProfile;
        } else {
            profName = thread->smartProfileMatchedProfileName();
            areaStored = false;
            newOrigin = OriginAutoMatch;
        }
    }
    delete areaImage;
    areaImage = nullptr;
    DisposeThread();
    // The same ok serves as data, description and origin flag, so after a failed run the origin
    // stays and the output is not told of any change.
    NotifyProfileChanged(ok, oldName, false, oldModified, ok, false, ok, newOrigin);
    emit finishedSmartProfile(this, ok);
}

// ---- profile --------------------------------------------------------------

void StoreImageEXIFInProfile(const ImageIO& image, NoiseProfile& profile)
{
    try {
        std::vector<uint8_t> buffer(NoiseProfile::MaxExifBytes);
        // WriteExif returns the number of bytes it used, and only that part of the buffer is
        // stored. If anything throws, the profile gets an empty EXIF block, so a problem with
        // metadata does not fail the profiling job.
        const uint32_t used = const_cast<ImageIO&>(image).WriteExif(buffer.data(), uint32_t(buffer.size()));
        profile.exif.Assign(buffer.data(), used);
    } catch (...) {
        profile.exif.Assign(nullptr, 0);
    }
    // Without EXIF in the image the profile's two texts keep their present content.
    if (image.exif.present) {
        Dovrin::ExifDeviceText(image.exif, profile.deviceName, NoiseProfile::DeviceNameSize);
        Dovrin::ExifDetailsText(image.exif, profile.exifText, NoiseProfile::ExifTextSize);
    }
}

void DVTask::NameProfileFromSource(const ImageIO& image, const QString& path)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    // Emptied so that each fallback can test it: first a name proposed from the EXIF, with ".dnp"
    // added, then the file name, then a fixed text. Without EXIF, "/p/IMG_1.jpg" gives "IMG_1",
    // and an empty path gives "Custom profile".
    profName.clear();
    if (image.exif.present) {
        Dovrin::ExifDeviceText(image.exif, prof->deviceName, NoiseProfile::DeviceNameSize);
        Dovrin::ExifDetailsText(image.exif, prof->exifText, NoiseProfile::ExifTextSize);
        const std::string proposal = Dovrin::ProposeProfileName(image.exif, true, 0);
        if (!proposal.empty())
            profName = QString::fromUtf8(proposal.c_str()) + QStringLiteral(".dnp");
    }
    if (profName.isEmpty())
        profName = QFileInfo(path).completeBaseName();
    if (profName.isEmpty())
        profName = QStringLiteral("Custom profile");
    NotifyProfileChanged(false, oldName, false, oldModified, false, false, false, origin);
}

void DVTask::NotifyProfileChanged(bool dataChanged, const QString& oldName, bool loaded, bool oldModified,
                                  bool descriptionChanged, bool background, bool setOrigin, ProfileOrigin newOrigin)
{
    // Returning this early also leaves the pending flags, the origin and the output untouched, so
    // an outer caller must send its own notification afterwards.
    if (notificationDepth > 0)
        return;
    // Each reported change, even one of the name alone, cancels profiling that was scheduled but
    // not yet done. Code that schedules it must therefore set the flags after its own profile
    // changes.
    pendingAutoProfile = false;
    pendingAutoFineTune = false;
    pendingSmartProfile = false;
    if (dataChanged)
        output.onFilterParamsChanged(background);
    const bool nameChanged = oldName != profName;
    const bool modifiedChanged = oldModified != profModified;
    // The origin is stored before the signal, so listeners already see the new one. A change of
    // origin alone emits nothing.
    if (setOrigin)
        origin = newOrigin;
    if (dataChanged || nameChanged || loaded || modifiedChanged || descriptionChanged)
        emit profileChanged(this, dataChanged, nameChanged, loaded, modifiedChanged, descriptionChanged);
}

void DVTask::NotifyPresetChanged(bool dataChanged, const QString& oldName, bool oldModified)
{
    // Unlike a profile change, a preset change leaves scheduled profiling in place; only the
    // output has to know that its parameters differ.
    if (dataChanged)
        output.onFilterParamsChanged(false);
    const bool nameChanged = oldName != presetFile;
    const bool modifiedChanged = oldModified != presetChanged_;
    if (dataChanged || nameChanged || modifiedChanged)
        emit presetChanged(this, dataChanged, nameChanged, modifiedChanged);
}

// The name is only descriptive. It marks the profile as modified, but dataChanged is false, so the
// output is not told and the origin stays.
void DVTask::SetDeviceName(const QString& text)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    CopyUtf8Cut(text, prof->deviceName, NoiseProfile::DeviceNameSize);
    profModified = true;
    NotifyProfileChanged(false, oldName, false, oldModified, true, false, false, origin);
}

void DVTask::SetDeviceMode(const QString& text)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    CopyUtf8Cut(text, prof->exifText, NoiseProfile::ExifTextSize);
    profModified = true;
    NotifyProfileChanged(false, oldName, false, oldModified, true, false, false, origin);
}

EqPoint* DVTask::SetEqualizerValue(int series, int index, float level, uint8_t flagA, uint8_t flagB, uint8_t flagC)
{
    // Valid are series 0 to 2 and indexes below PointCount; anything else returns null and changes
    // nothing, so callers must test the pointer.
    if (series < 0 || series > 2 || index < 0 || index >= ProfileEqualizer::PointCount)
        return nullptr;
    const QString oldName = profName;
    const bool oldModified = profModified;
    EqPoint& point = prof->equalizer.points[series][index];
    point.Init(level);
    point.autoFilled = flagA;
    point.suspect = flagB;
    point.clipped = flagC;
    profModified = true;
    // Between BeginProfileUpdate and EndProfileUpdate the points are written silently, which saves
    // a notification for each point when many are set in a row.
    if (updateDepth == 0)
        NotifyProfileChanged(true, oldName, false, oldModified, false, false, true, OriginManual);
    return &point;
}

void DVTask::BeginProfileUpdate()
{
    ++updateDepth;
}

void DVTask::EndProfileUpdate(bool changed)
{
    // Ignores an End without a matching Begin, so the depth cannot become negative. Pairs may be
    // nested, and only the outermost End reports.
    if (updateDepth <= 0)
        return;
    --updateDepth;
    // The points were already written, so the edit is empty; the call is made for its single
    // notification and for marking the profile as manual. The outermost End must pass true for
    // this to happen.
    if (updateDepth == 0 && changed)
        EditProfileByHand([] {});
}

void DVTask::UndoLastMeasurement()
{
    EditProfileByHand([this] { prof->equalizer.Undo(); });
}

void DVTask::AutoComplete()
{
    EditProfileByHand([this] {
        // The undo state has to be saved before the filling, or the levels to return to would
        // already be the filled ones.
        prof->equalizer.SaveUndo();
        prof->equalizer.AutoComplete(1);
    });
}

void DVTask::ResetEqualizer()
{
    EditProfileByHand([this] { prof->equalizer.Reset(); });
}

// A change made by hand to the profile's levels: the profile becomes a
// modified, manual one and everyone showing it hears of it once.
void DVTask::EditProfileByHand(const std::function<void()>& edit)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    edit();
    profModified = true;
    NotifyProfileChanged(true, oldName, false, oldModified, false, false, true, OriginManual);
}

void DVTask::NewProfile()
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    prof->Clear();
    profName = QStringLiteral("Custom profile");
    // A new, empty profile counts as unmodified, although its data, description and origin are
    // reported as changed.
    profModified = false;
    NotifyProfileChanged(true, oldName, false, oldModified, true, false, true, OriginManual);
}

void DVTask::UpdateEXIFByProfile(const Dovrin::ExifSummary& summary)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    Dovrin::ExifDeviceText(summary, prof->deviceName, NoiseProfile::DeviceNameSize);
    Dovrin::ExifDetailsText(summary, prof->exifText, NoiseProfile::ExifTextSize);
    profModified = true;
    NotifyProfileChanged(false, oldName, false, oldModified, true, false, false, origin);
}

int DVTask::SaveProfile(const QString& path)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    const int code = prof->Save(PathBytes(path).constData(), JobOptions().storeModelImage);
    // If saving fails, the name and the modified mark stay, so the profile still shows as unsaved;
    // the code is returned to the caller.
    if (code == 0) {
        profName = path;
        profModified = false;
        // Matching must see the new or changed file.
        SharedProfileMatcher().Invalidate();
    }
    NotifyProfileChanged(false, oldName, false, oldModified, false, false, false, origin);
    return code;
}

int DVTask::LoadProfile(const QString& path, bool matched, bool silent)
{
    const QString oldName = profName;
    const bool oldModified = profModified;
    bool needsRebuild = false;
    int code = prof->Load(PathBytes(path).constData(), needsRebuild);
    // A file can load and still need its data rebuilt by the engine, which works on the same
    // profile object. If that fails, the data is cleared and the code becomes 6.
    if (code == 0 && needsRebuild) {
        if (eng->RebuildProfile() != 1) {
            prof->ClearData();
            code = 6;
        }
    }
    // Code 6 still counts as opening the file: the task shows its name as unmodified, though the
    // profile has no data. Other errors keep the old name and mark.
    if (code == 0 || code == 6) {
        profName = path;
        profModified = false;
    }
    // Data and loaded are reported as changed whatever the code, since Load worked directly on the
    // task's profile. The origin changes only with code 0, and silent holds back nothing but the
    // description flag.
    NotifyProfileChanged(true, oldName, true, oldModified, !silent && code == 0, false, code == 0,
                         matched ? OriginAutoMatch : OriginManual);
    return code;
}

bool DVTask::SaveProfileEXIFToFile(const QString& path) const
{
    return prof->exif.SaveToFile(PathBytes(path).constData());
}

void DVTask::GetProfileEXIFSummary(Dovrin::ExifSummary& summary) const
{
    Dovrin::ParseExifBlob(summary, prof->exif.data, prof->exif.length);
}

// ---- filter settings ------------------------------------------------------

void DVTask::SetFilterSettings(const FilterPreset& newSettings, bool silent)
{
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    *settings = newSettings;
    // A silent change is not marked as modified and reaches neither the output nor the listeners,
    // so the caller has to take care of both.
    if (silent)
        return;
    presetChanged_ = true;
    NotifyPresetChanged(true, oldName, oldModified);
}

void DVTask::ResetFilterSettings(bool markSaved)
{
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    *settings = FilterPreset::Default(prof->colourSpace);
    // With markSaved the defaults count as a saved state; otherwise they count as an unsaved edit.
    // The preset's name stays in both cases.
    presetChanged_ = !markSaved;
    NotifyPresetChanged(true, oldName, oldModified);
}

void DVTask::ResetNoiseFilterSettings()
{
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    // The defaults depend on the profile's colour space. Only the noise reduction fields are
    // copied from them; the sharpening fields belong to ResetSharpeningSettings, so a new preset
    // field needs a place in one of the two.
    const FilterPreset d = FilterPreset::Default(prof->colourSpace);
    std::memcpy(settings->bandNoiseLevel, d.bandNoiseLevel, sizeof d.bandNoiseLevel);
    std::memcpy(settings->bandReduction, d.bandReduction, sizeof d.bandReduction);
    std::memcpy(settings->channelNoiseLevel, d.channelNoiseLevel, sizeof d.channelNoiseLevel);
    std::memcpy(settings->channelReduction, d.channelReduction, sizeof d.channelReduction);
    settings->smoothEdges = d.smoothEdges;
    settings->veryLowFreq = d.veryLowFreq;
    settings->highResolution = d.highResolution;
    settings->reducedQuality = d.reducedQuality;
    settings->wideEnergyGate = d.wideEnergyGate;
    presetChanged_ = true;
    NotifyPresetChanged(true, oldName, oldModified);
}

void DVTask::ResetSharpeningSettings()
{
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    const FilterPreset d = FilterPreset::Default(prof->colourSpace);
    // Only these three sharpening fields go back to their defaults, and the noise reduction
    // settings keep the user's values.
    settings->bandScaleFactor = d.bandScaleFactor;
    std::memcpy(settings->bandSharpening, d.bandSharpening, sizeof d.bandSharpening);
    settings->sharpenUnlimited = d.sharpenUnlimited;
    presetChanged_ = true;
    NotifyPresetChanged(true, oldName, oldModified);
}

int DVTask::LoadPreset(const QString& path)
{
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    const int code = LoadFilterPreset(*settings, PathBytes(path).constData());
    if (code == 0) {
        presetFile = path;
        presetChanged_ = false;
    }
    // A data change is reported whatever the code, because the loader writes directly into the
    // task's settings. The name and the saved mark change only on success.
    NotifyPresetChanged(true, oldName, oldModified);
    return code;
}

int DVTask::SavePreset(const QString& path)
{
    const int code = SaveFilterPreset(*settings, PathBytes(path).constData());
    // A failed save returns without any notification, as neither the name nor the modified mark
    // has changed.
    if (code != 0)
        return code;
    const QString oldName = presetFile;
    const bool oldModified = presetChanged_;
    presetFile = path;
    presetChanged_ = false;
    // Saving does not alter the settings, so dataChanged is false and an existing output result is
    // not affected.
    NotifyPresetChanged(false, oldName, oldModified);
    return 0;
}

// ---- output and views -----------------------------------------------------

void DVTask::SetDstBitDepth(ImageBitDepth bitDepth)
{
    // Setting the same depth again must not reach the output, which would otherwise be told that
    // its parameters changed.
    if (bitDepth == outputDepth)
        return;
    outputDepth = bitDepth;
    output.onFilterParamsChanged(false);
}

void DVTask::SetFreqImageChannel(int channel)
{
    if (channel == freqChannel)
        return;
    const int old = freqChannel;
    // Stored before setChannel, because a failed allocation reported during that call resets it to
    // 0. Going from 0 to 2 with such a failure, the failure slot signals the change itself, and
    // the comparison below finds 0 again and stays quiet.
    freqChannel = channel;
    freq->setChannel(channel);
    if (freqChannel != old)
        emit freqImageChannelChanged(this);
}

void DVTask::onFreqImageAllocateFailed()
{
    const int old = freqChannel;
    // Falls back to showing no channel. The failure is announced before the channel change, and
    // the latter only if a channel had been chosen.
    freqChannel = 0;
    freq->setChannel(0);
    emit freqImageAllocateFailed(this);
    if (old != 0)
        emit freqImageChannelChanged(this);
}

void DVTask::SetProfilingArea(const QRect& rect, bool flag)
{
    storedArea = rect;
    storedAreaFlag = flag;
    areaStored = true;
}

bool DVTask::TakeProfilingArea(QRect& rect, bool& flag)
{
    // The area is handed out once: taking it clears the mark, and a second call returns false and
    // leaves both arguments as they were.
    if (!areaStored)
        return false;
    rect = storedArea;
    flag = storedAreaFlag;
    areaStored = false;
    return true;
}

// ---- progress status --------------------------------------------------------

void DVTask::GetProgressStatus(float& profileFraction, float& filterFraction, QString& profileText,
                               QString& filterText) const
{
    // Results from 0 to 1 are real progress. Negative ones are states: -1 scheduled, -2 about to
    // begin, -3 nothing to show. In the last case the text argument is not written, so callers
    // should pass in empty strings.
    float p = ProfileProgress();
    float f = FilterProgress();
    // A task that is not idle but has no thread yet counts as running too. A separate profiling or
    // fine-tuning job does not, so scheduled steps keep showing as scheduled during it.
    const bool runningCombined =
        !idle && (thread == nullptr || thread->kind() == DNThread::FilterAll || thread->kind() == DNThread::Filter);
    const bool pending = pendingAutoProfile || pendingSmartProfile || pendingAutoFineTune;
    const bool hasImage = src->allocated || src->swappedOut;
    // Rounds to the nearest whole number: 0.456 becomes 45.6, and with 0.5 added and the fraction
    // dropped, 46.
    const auto percent = [](float v) { return int(std::floor(double(v) * 100.0 + 0.5)); };

    if (pending && !runningCombined) {
        p = -1.0f;
        if (pendingAutoProfile)
            profileText = tr("Auto Profile is scheduled");
        else if (pendingSmartProfile)
            profileText = tr("Smart Profile is scheduled");
        else
            profileText = tr("Zedi Rere-Vaza is scheduled");
    } else if (pending && runningCombined && p == 0.0f) {
        p = -2.0f;
        profileText = tr("Preparing profile...");
    } else if (p > 0.0f && p < 1.0f) {
        profileText = tr("Preparing profile: %1%").arg(percent(p));
    } else if (p == 1.0f) {
        profileText = tr("Profile is ready");
    } else if (hasImage && prof->hasProfile) {
        // No job reports progress, but the profile is already there. The exact value 1 matters,
        // since the filter part below compares p with it.
        p = 1.0f;
        profileText = tr("Profile is ready");
    } else {
        p = -3.0f;
    }

    // An image with a profile present or on its way, but no result yet, still has its filtering
    // ahead. This uses p as settled above, so the two parts cannot change places.
    if (hasImage && (pendingSmartProfile || pendingAutoProfile || prof->hasProfile) && !output.hasResult()) {
        if (f == 0.0f) {
            // With no filter progress yet, a running job whose profile is ready is just about to
            // filter; in all other cases filtering is still waiting for its turn.
            if (runningCombined && p == 1.0f) {
                f = -2.0f;
                filterText = tr("Filtering input image...");
            } else {
                f = -1.0f;
                filterText = tr("Image filtration is scheduled");
            }
        } else if (f > 0.0f && f <= 1.0f) {
            filterText = tr("Filtering: %1%").arg(percent(f));
        }
    } else if (p == 1.0f && output.hasResult()) {
        // Outside a run the filter progress is 0, so a result that already exists is shown as
        // complete here.
        f = 1.0f;
        filterText = tr("Output image is ready");
    } else if (f > 0.0f && f <= 1.0f) {
        filterText = tr("Filtering: %1%").arg(percent(f));
    } else {
        f = -3.0f;
    }
    profileFraction = p;
    filterFraction = f;
}
