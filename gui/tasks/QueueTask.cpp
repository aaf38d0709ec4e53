/*
 * Carries a queued task from loading through profiling and filtering to its saved output, and
 * turns its state into texts, colours and sort values for display. Init and InitFromStartup set up
 * source, save settings, profile and preset; StartFilterAll begins a run, and the Finish methods
 * collect what the thread found. The source is shared with a swap thread under sourceLock, so
 * State, the volume sums and the image name read it through Facts, which answers from a cached
 * copy while the lock is taken. Changes made by swapping reach the main thread as queued calls.
 */
#include "tasks/QueueTask.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "shell/PreferencesPlaces.h"
#include "shell/StartupRequest.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatcher.h"
#include "tasks/DNThreadIO.h"
#include "tasks/FreqImage.h"
#include "tasks/JobOptions.h"
#include "tasks/SourceFiles.h"
#include "tasks/SwapFolder.h"
#include "tasks/TestLatch.h"
#include "widgets/MessageBoxes.h"

using Dovrin::ImageIO;
using Dovrin::ImageIOResult;

namespace {

const QColor kLightRed(255, 147, 147);
const QColor kRed(255, 6, 5);
const QColor kAmber(255, 221, 80);

const char* const kAutoProfileFailedTip =
    QT_TRANSLATE_NOOP("QueueTask",
                      "Automatic profiling has failed;\na likely reason is that no uniform area could be found by Auto "
                      "Profile;\nyou may want to manually select an area for profiling or use another image to build "
                      "a profile");
const char* const kCouldNotSaveTip =
    QT_TRANSLATE_NOOP("QueueTask",
                      "Saving output image has failed; a likely reason is that there is another file\nwith the same "
                      "name on the hard drive; please save this image manually");
const char* const kNonUniformTip = QT_TRANSLATE_NOOP(
    "QueueTask",
    "No uniform area could be found by Auto Profile;\narea actually used for profiling may contain details, which "
    "may result in less accurate profile;\nyou may want to manually select a better area to build a better profile, "
    "which may provide more accurate noise reduction");
const char* const kSmallAreaTip = QT_TRANSLATE_NOOP(
    "QueueTask",
    "Large uniform area could not be found automatically, small area was used, resulting profile quality may be "
    "low;\nyou may want to manually select a better area to build a better profile, which may provide more accurate "
    "noise reduction");

QString Tr(const char* text)
{
    // The tip constants above are only marked for translation; they are looked up here, at the
    // time of use, under the same "QueueTask" context. A different context would leave them
    // untranslated.
    return QCoreApplication::translate("QueueTask", text);
}

QString FromStd(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

int RoundHalfUp(double value)
{
    // Halves go up: 45.5 gives 46 and 45.4 gives 45.
    return int(std::floor(value + 0.5));
}

}  // namespace

QueueTask::QueueTask()
{
    editorPage = -1;
    facts.exif.Clear();
    runTimer.start();
    swapFile = SwapFileName("DVsrc", serial());
    // A file already there under this name cannot belong to the new task.
    if (!swapFile.isEmpty() && QFile::exists(swapFile))
        QFile::remove(swapFile);
}

QueueTask::~QueueTask()
{
    terminatingFlag = true;
    // The thread was given this task, its profile and its settings, so it has to end before any of
    // them is destroyed and before the swap file goes.
    TerminateThreadAndWait(&thread, this);
    if (!swapFile.isEmpty() && QFile::exists(swapFile))
        QFile::remove(swapFile);
}

const QueueTask::SourceFacts& QueueTask::Facts(bool withExif) const
{
    // Tries once instead of waiting, so a caller is not held up by a long read or write. The mutex
    // is recursive, so a thread that already holds it gets through and reads fresh values. The
    // reference returned is to the one cached object, which the next call may rewrite.
    std::unique_lock<std::recursive_mutex> held(sourceLock, std::try_to_lock);
    if (!held.owns_lock()) {
        // The swap thread is writing the source out or reading it back (the
        // image passes through an empty state meanwhile): the task has its
        // source, as it was last read.
        if (!facts.read)
            facts.present = true;
        return facts;
    }
    facts.read = true;
    // A swapped-out source is still a source; without the second test every swapped task would
    // show as empty.
    facts.present = src->allocated || src->swappedOut;
    facts.shape.width = src->width;
    facts.shape.height = src->height;
    facts.shape.bitDepth = src->bitDepth;
    facts.shape.bytesPerSample = src->bytesPerSample;
    facts.shape.singlePlane = src->singlePlane;
    facts.couldNotLoad = couldNotLoadFlag;
    facts.substituteName = substituteName;
    facts.fingerprint = src->contentFingerprint;
    // Only callers that ask for it pay for the copy. After a call without it, facts.exif keeps
    // what an earlier call left there.
    if (withExif)
        facts.exif = src->exif;
    return facts;
}

bool QueueTask::HasSrcImage() const
{
    return Facts(false).present;
}

bool QueueTask::couldNotLoad() const
{
    return Facts(false).couldNotLoad;
}

QueueTaskState QueueTask::State() const
{
    if (!HasSrcImage())
        return Empty;
    // A pending auto or smart profile is enough to be ready, as the run will build the profile
    // itself.
    if (!pendingSmartProfile && !pendingAutoProfile && !prof->hasProfile)
        return NotReady;
    OutputImage& out = const_cast<OutputImage&>(output);
    // A result still waiting for its automatic save is not done yet. With auto-save on and the
    // result unsaved, the test fails and the state comes from the checks below; once autoSave has
    // turned its flag off, the task is Done or DoneAndSaved.
    if (out.hasResult() && (!out.autoSaveOn() || !out.isNotSaved()))
        return out.isNotSaved() ? Done : DoneAndSaved;
    if (changedByUserFlag)
        return ChangedByUser;
    // Only a thread that runs the whole chain counts as processing. One of another kind leaves the
    // task Ready.
    if (idle || thread == nullptr || thread->kind() != DNThread::FilterAll)
        return Ready;
    return Processing;
}

bool QueueTask::IsDone() const
{
    const QueueTaskState s = State();
    return s == Done || s == DoneAndSaved;
}

int64_t QueueTask::FilterVolumeNow() const
{
    const SourceFacts& f = Facts(false);
    if (!f.present)
        return 0;
    return eng->FilterVolume(f.shape, settings);
}

// Estimates the work in the engine's volume units. With run set it covers the current run,
// otherwise the task as a whole. The pending flags stand for steps still to come and the markers
// for steps already taken, so the total does not shrink when a finished step clears its pending
// flag.
int64_t QueueTask::ProcessingVolume(bool run) const
{
    const SourceFacts& known = Facts(false);
    const int64_t a = known.present ? eng->AreaSearchVolume(known.shape) : 0;
    const int64_t t = known.present ? eng->AutoFineTuneVolume(known.shape) : 0;
    const int64_t f = FilterVolumeNow();
    // A smart profile is reckoned as one area search, two fine-tunes and 5 percent of a search.
    // With a = 1000 and t = 300 that is 1000 + 600 + 50 = 1650.
    const int64_t smart = a + 2 * t + int64_t(std::floor(0.05 * double(a)));
    OutputImage& out = const_cast<OutputImage&>(output);
    const bool ap = pendingAutoProfile;
    const bool aft = pendingAutoFineTune;
    const bool sp = pendingSmartProfile;
    int64_t volume = 0;
    if (run) {
        if (ap || runAutoProfile)
            volume += a;
        // An automatic profile brings a fine-tune with it, even when pendingAutoFineTune is off.
        if (ap || aft || runAutoFineTune)
            volume += t;
        if (sp || runSmartProfile)
            volume += smart + f;
        else if (ap || aft || !out.hasResult() || runFiltered)
            volume += f;
        if (out.autoSaveOn() || runSave)
            volume += f / 10;
    } else {
        if (ap || wholeAutoProfile)
            volume += a;
        if (ap || aft || wholeAutoFineTune)
            volume += t;
        if (sp || wholeSmartProfile)
            volume += smart;
        volume += f;
        if (out.autoSaveOn() || wholeSave)
            volume += f / 10;
    }
    return volume;
}

Dovrin::ExifSummary QueueTask::GetEXIFSummary() const
{
    return Facts(true).exif;
}

void QueueTask::StartFilterAll()
{
    // Markers and timer are reset before the thread starts, so that the volume and the elapsed
    // time in updateRunTiming belong to this run alone.
    ClearRunMarkers();
    runTimer.restart();
    runSecondsValue = 0.0f;
    DVTask::StartFilter(true);
}

void QueueTask::CreateThread(DNThread::Funcs kind)
{
    thread = new DNThreadIO(kind, *prof, *settings, this);
}

ImageIOResult QueueTask::SetSrcImage(const QString& path, bool infoOnly)
{
    {
        // Facts reads both fields under this lock. The inner block releases it before the base
        // class begins loading.
        std::lock_guard<std::recursive_mutex> held(sourceLock);
        couldNotLoadFlag = false;
        substituteName.clear();
    }
    return DVTask::SetSrcImage(path, infoOnly);
}

QString QueueTask::SrcImageName(bool fullPath) const
{
    // As DVTask's, from the facts: the source's own flags belong to the swap
    // thread while it works on them.
    const SourceFacts& f = Facts(false);
    // Tested before presence, because a source that was lost is no longer present while its name
    // is still worth showing.
    if (f.couldNotLoad)
        return fullPath ? f.substituteName : QFileInfo(f.substituteName).fileName();
    if (!f.present)
        return QStringLiteral("n/a");
    if (clipboardSource)
        return QStringLiteral("clipboard");
    return fullPath ? srcPath : QFileInfo(srcPath).fileName();
}

void QueueTask::ReleaseSrcImage()
{
    ClearProfileMarkers();
    wholeSave = false;
    {
        // The block ends before the base-class call, so this lock covers just the two fields.
        std::lock_guard<std::recursive_mutex> held(sourceLock);
        couldNotLoadFlag = false;
        substituteName.clear();
    }
    DVTask::ReleaseSrcImage();
}

void QueueTask::OnFilterDone(bool ok, bool autoSaved)
{
    DVTask::OnFilterDone(ok, autoSaved);
    if (ok) {
        runSave = !autoSaved;
        wholeSave = !autoSaved;
    }
}

void QueueTask::updateRunTiming()
{
    // Milliseconds become seconds, and throughput is the finished share of the volume per second:
    // a volume of 2000000 at progress 0.5 after 4 seconds gives 250000.
    runSecondsValue = float(runTimer.elapsed()) / 1000.0f;
    // Right after a start the time may still be zero; the division is skipped and the previous
    // throughput stays.
    if (runSecondsValue != 0.0f)
        runThroughputValue = float(double(ProcessingVolume(true)) * double(Progress()) / double(runSecondsValue));
}

void QueueTask::TakeThreadResults(bool clearPending)
{
    if (thread == nullptr)
        return;
    // Zero means there is nothing to report, so an earlier result is kept.
    const int code = thread->profilingCode();
    if (code != 0) {
        profilingResultValue = code;
        // Codes 3 and 4 are shown as a ready profile with a warning, so they do not cancel the
        // request here. After any other code the request is dropped, and State gives NotReady
        // unless a profile exists or a smart profile is pending.
        if (clearPending && code != 3 && code != 4)
            pendingAutoProfile = false;
    }
    if (thread->smartMessageFlag()) {
        matchFailure = true;
        matchMessageText = thread->smartMessage();
    }
    // Without this a failed smart profile would stay pending, and State would keep calling the
    // task ready.
    if (clearPending && thread->smartFailed())
        pendingSmartProfile = false;
}

void QueueTask::FinishFilterAll()
{
    if (thread == nullptr)
        return;
    // The thread's results are read only after it has ended.
    thread->wait();
    TakeThreadResults(true);
    // Set before the timing below, since ProcessingVolume(true) leaves filtering out when a result
    // exists and this marker is off.
    if (output.hasResult())
        runFiltered = true;
    updateRunTiming();
    DVTask::FinishFilterAll();
}

void QueueTask::FinishFilter()
{
    if (thread == nullptr)
        return;
    thread->wait();
    // Taken before the base class finishes the thread.
    TakeThreadResults(true);
    DVTask::FinishFilter();
}

void QueueTask::FinishPrepareProfileInBG()
{
    inFinishFlag = true;
    // The pending flags are noted in the markers before the base-class call, so the volume sums
    // still know these steps once the flags are cleared.
    if (pendingAutoProfile)
        wholeAutoProfile = runAutoProfile = true;
    if (pendingAutoProfile || pendingAutoFineTune)
        wholeAutoFineTune = runAutoFineTune = true;
    if (pendingSmartProfile)
        wholeSmartProfile = runSmartProfile = true;
    // Passing false takes over codes and messages but leaves the pending flags as they are.
    TakeThreadResults(false);
    DVTask::FinishPrepareProfileInBG();
    inFinishFlag = false;
}

void QueueTask::SetMatchFailure(const QString& message)
{
    matchFailure = true;
    matchMessageText = message;
}

void QueueTask::ClearProfilingResult()
{
    profilingResultValue = 0;
    // The message text may stay, because GetMatchStatus reads it only while this flag is set.
    matchFailure = false;
}

void QueueTask::ClearProfileMarkers()
{
    wholeAutoProfile = wholeAutoFineTune = wholeSmartProfile = false;
}

void QueueTask::ClearRunMarkers()
{
    runAutoProfile = runAutoFineTune = runFiltered = runSave = runSmartProfile = false;
}

// ---- setting up -----------------------------------------------------------

int QueueTask::Init(const QString& path, const InitTaskParams& params, bool fullLoad, bool collectMessages,
                    bool explicitParams, QueueTaskInitError* out)
{
    const DovrinOptions& o = JobOptions();
    const DovrinOptions& d = JobOptions();
    QStringList messages;
    int result = 0;
    // Gathers or shows each message but keeps the first code. If loading fails with -3 and the
    // profile then fails with -13, both are reported and Init returns -3.
    auto report = [&](const QString& message, int code) {
        if (collectMessages)
            messages << message;
        else
            ShowInformation(message);
        if (result == 0)
            result = code;
    };

    OutputImage::SaveParams save;
    save.autoSave = o.defaultAutoSave;
    save.autoRemove = o.defaultAutoSave && o.defaultAutoRemove;
    save.autoSaveSet = save.autoRemoveSet = true;

    bool loaded = false;
    if (!path.isEmpty()) {
        const ImageIOResult r = fullLoad ? LoadSrcImage(path) : LoadSrcImageInfo(path);
        if (r.code != 0) {
            report(FromStd(Dovrin::ImageLoadErrorText(PathToStdString(path), r.code, r.message)), -3);
        } else if (src->width < 40 || src->height < 40) {
            report(ImageTooSmallMessage(40, 40), -6);
            ReleaseSrcImage();
        } else {
            loaded = true;
        }
    }
    if (loaded) {
        // Value 2 follows the source, and a value not listed leaves the task's depth alone.
        switch (params.outputBitDepth) {
        case 0: SetDstBitDepth(BitDepth8); break;
        case 1: SetDstBitDepth(BitDepth16); break;
        case 2: SetDstBitDepth(src->bitDepth); break;
        case 3: SetDstBitDepth(BitDepthFloat); break;
        default: break;
        }
        if (params.outputFormat != 0) {
            // The name the output has now supplies the base name, and also the folder unless the
            // parameters bring their own.
            const QFileInfo present(output.fileName());
            QString folder = params.outputFolderType != 0 ? params.outputFolder : present.absolutePath();
            if (folder.isEmpty())
                folder = QFileInfo(path).absolutePath();
            // Trailing slashes go, but a lone one stays as the root: "/out//" becomes "/out" and
            // "/" is kept.
            while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            save.autoSave = true;
            save.autoRemove = params.autoRemove;
            // A negative quality means not given, and the output then keeps the one it has; the
            // PNG level below works alike.
            if (params.outputFormat == 2 && params.jpegQuality >= 0) {
                save.jpegQuality = params.jpegQuality;
                save.jpegQualitySet = true;
            }
            if (params.outputFormat == 4 && params.pngLevel >= 0) {
                save.pngLevel = params.pngLevel;
                save.pngLevelSet = true;
            }
            // completeBaseName cuts only the last suffix, so shot.v2.tif in /out becomes
            // /out/shot.v2 plus the extension of the chosen format.
            save.fileName = folder + QLatin1Char('/') + present.completeBaseName() + QLatin1Char('.') +
                            FromStd(Dovrin::ImageFileTypeExtension(params.outputFormat));
            save.fileNameSet = true;
        } else {
            if (!params.outputFileName.isEmpty()) {
                save.fileName = params.outputFileName;
                save.fileNameSet = true;
            }
            // With explicit parameters and no output format, automatic saving is off, whatever the
            // options say.
            if (explicitParams)
                save.autoSave = save.autoRemove = false;
        }
    }
    // Also reached without a loaded source; then just the two automatic flags taken from the
    // options are set.
    output.setSaveParams(save);
    // An output that would be saved onto an input image is not saved
    // automatically; the task stays and the user hears of it as a warning
    // in the list of added files. Without collected messages the caller
    // takes the refusal, to tell of all its tasks in one box.
    if (collectMessages) {
        const QString refused = output.takeAutoSaveRefusal();
        if (!refused.isEmpty())
            report(SourceFiles::AutoSaveRefusedText({refused}), -31);
    }

    // Profile.
    int method = params.profileMethod;
    QString file = params.profileFile;
    bool fineTune = params.withAutoFineTune;
    bool fromDefaults = false;
    // 255 asks for the options' defaults, but only without explicit parameters. With them it
    // matches no case below, and the profile stays as it is.
    if (!explicitParams && method == 255) {
        method = d.defaultProfileMethod;
        file = d.defaultProfile;
        fineTune = d.defaultAutoFineTune;
        fromDefaults = true;
    }
    // Cleared first so that a repeated set-up does not inherit them. Methods 1 and 5 merely set a
    // flag here, and the profile is built later by a run.
    pendingAutoFineTune = false;
    pendingSmartProfile = false;
    switch (method) {
    case 0:
        pendingAutoProfile = false;
        NewProfile();
        break;
    case 1:
        pendingAutoProfile = true;
        break;
    case 2:
        // Matching compares against the source, so without one this method does nothing and
        // reports nothing.
        if (HasSrcImage()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const QString folder = o.matchFromImageFolder ? QFileInfo(srcPath).absolutePath() : o.matchingFolder;
            std::string matched;
            const int code = SharedProfileMatcher().FindMatchingProfile(JobMatchingPriorities(), *src, o.matchFromImageFolder,
                                                                        PathToStdString(folder), matched);
            // Override cursors stack, so this call has to pair with the one above on every way
            // out.
            QApplication::restoreOverrideCursor();
            if (code != 0) {
                report(FromStd(ProfileMatchErrorText(PathToStdString(srcPath), PathToStdString(folder), code,
                                                             src)),
                       -12);
            } else {
                const QString matchedPath = PathFromStdString(matched);
                const int loadCode = LoadProfile(matchedPath, true, true);
                if (loadCode != 0)
                    report(FromStd(Dovrin::ProfileLoadErrorText(matched, loadCode)), -13);
            }
        }
        break;
    case 3: {
        const int loadCode = LoadProfile(file, false, true);
        if (loadCode != 0) {
            QString message = FromStd(Dovrin::ProfileLoadErrorText(PathToStdString(file), loadCode));
            if (fromDefaults)
                message = Tr("Bad default device noise profile (see menu %1).\n\n")
                              .arg(PreferencesMenuPath(PreferencesPlace::TaskDefaults)) +
                          message;
            report(message, -13);
        }
        break;
    }
    case 5:
        pendingSmartProfile = true;
        break;
    default:
        break;
    }
    // Only a matched or loaded profile takes this flag. For method 1 ProcessingVolume counts the
    // fine-tune without it.
    pendingAutoFineTune = (method == 2 || method == 3) && fineTune;

    // Preset.
    int presetMethod = params.presetMethod;
    QString presetPath = params.presetFile;
    bool presetFromDefaults = false;
    if (!explicitParams && presetMethod == 255) {
        presetMethod = d.defaultPresetMethod;
        presetPath = d.defaultPreset;
        presetFromDefaults = true;
    }
    // Any other method, such as 255 with explicit parameters, leaves the filter settings
    // untouched.
    if (presetMethod == 0) {
        ResetFilterSettings(true);
    } else if (presetMethod == 1 && !presetPath.isEmpty()) {
        const int code = LoadPreset(presetPath);
        if (code != 0) {
            QString message = FromStd(Dovrin::PresetLoadErrorText(PathToStdString(presetPath), code));
            if (presetFromDefaults)
                message = Tr("Bad default filter preset (see menu %1).\n\n")
                          .arg(PreferencesMenuPath(PreferencesPlace::TaskDefaults)) +
                      message;
            report(message, -21);
        }
    }

    if (out != nullptr) {
        // With a source in place the task is usable and the message is just a warning; without one
        // it tells of a failure. The fields are filled on success too, with an empty message.
        out->warning = HasSrcImage();
        out->file = path;
        out->message = messages.join(QLatin1Char('\n'));
    }
    return result;
}

int QueueTask::InitFromStartup(const StartupRequest& request, int index, QueueTaskInitError* out)
{
    InitTaskParams params;
    // The first match wins. A request with both autoMatch and a profile file uses method 2, and
    // the file, though copied below, is not read.
    if (request.autoMatch)
        params.profileMethod = 2;
    else if (request.autoProfile)
        params.profileMethod = 1;
    else if (request.smartProfile)
        params.profileMethod = 5;
    else if (!request.profileFile.isEmpty())
        params.profileMethod = 3;
    params.profileFile = request.profileFile;
    params.withAutoFineTune = request.autoFineTune;
    if (!request.presetFile.isEmpty()) {
        params.presetMethod = 1;
        params.presetFile = request.presetFile;
    }
    // An index outside the list gives an empty path, which Init takes as a task without a source
    // rather than as an error.
    const QString file = index >= 0 && index < request.files.size() ? request.files[index] : QString();
    int result = Init(file, params, true, out != nullptr, false, out);
    if (!request.outputFile.isEmpty()) {
        OutputImage::SaveParams save;
        save.fileName = request.outputFile;
        save.fileNameSet = true;
        // Comes after Init so that the requested name replaces the one Init arrived at. The other
        // settings are not marked as set and stay.
        output.setSaveParams(save);
        // The named output may be an input image: it is then not saved
        // automatically, and the user hears of it with the other start files.
        const QString refused = out != nullptr ? output.takeAutoSaveRefusal() : QString();
        if (!refused.isEmpty()) {
            out->warning = HasSrcImage();
            out->file = file;
            if (!out->message.isEmpty())
                out->message += QLatin1Char('\n');
            out->message += SourceFiles::AutoSaveRefusedText({refused});
            // A code from Init has priority; the refusal is then seen only in the message.
            if (result == 0)
                result = -31;
        }
    }
    return result;
}

// ---- swapping (swap thread) ----------------------------------------------

bool QueueTask::SwapOutSource()
{
    // Waits for the lock, unlike Facts, which keeps answering from its cache until the swap is
    // over.
    std::unique_lock<std::recursive_mutex> held(sourceLock);
    if (!src->allocated || src->swappedOut)
        return true;
    bool ok = true;
    // A clipboard image has no file to be read from again, so its pixels must be written out
    // first. If that cannot be done the method returns false.
    if (clipboardSource) {
        if (swapFile.isEmpty() || !CreatePrivateFile(swapFile))
            ok = false;
        else
            ok = src->SwapOut(QFile::encodeName(swapFile).constData());
    } else {
        // The file can be read again: only the pixels go.
        src->ReleasePixels();
    }
    // Released before the notice, so that TakeSourceChange does not find the lock still held by
    // this job.
    held.unlock();
    NotifySourceChanged(false);
    return ok;
}

// Returns 0 when the source is in memory or was not swapped out, 1 when it is lost, and 2 when it
// could not be read now but stays marked for another try.
int QueueTask::SwapInSource()
{
    // Held to the end: the views show the facts they read before meanwhile.
    std::unique_lock<std::recursive_mutex> held(sourceLock);
    if (!src->swappedOut)
        return 0;
    if (clipboardSource) {
        const QByteArray name = QFile::encodeName(swapFile);
        if (!src->SwapIn(name.constData())) {
            // The source is given up, but the failure flag and the name remain so that the list
            // can still say what was lost.
            src->Clear();
            couldNotLoadFlag = true;
            substituteName = QStringLiteral("clipboard");
            held.unlock();
            NotifySourceChanged(true);
            return 1;
        }
        // Deleted only now that the pixels are back, as it was their only copy.
        QFile::remove(swapFile);
        ImageFileInfo identity;
        // There is no file to take an identity from, so the content fingerprint stands in for the
        // size.
        identity.size = qint64(src->contentFingerprint);
        thumb.setIdentity(identity);
        held.unlock();
        NotifySourceChanged(false);
        return 0;
    }
    const QByteArray bytes = QFile::encodeName(srcPath);
    const ImageIOResult r = src->Load(bytes.constData(), false, true);
    int result = 0;
    if (r.code == 0) {
        ImageFileInfo identity;
        identity.initFromFile(srcPath);
        thumb.setIdentity(identity);
    } else if (r.code == 13) {
        // Setting the mark again lets a later call repeat the load; otherwise it would return 0 at
        // the top without any pixels.
        src->swappedOut = true;
        result = 2;
    } else {
        src->Clear();
        couldNotLoadFlag = true;
        substituteName = srcPath;
        result = 1;
    }
    TestLatch::Point("QueueTask::sourceReadBack");
    held.unlock();
    // Only result 1 counts as lost. After 2 the task keeps its path and waits for another attempt.
    NotifySourceChanged(result == 1);
    return result;
}

void QueueTask::NotifySourceChanged(bool lost)
{
    // The swap thread touches only the pixels; what the task's other parts
    // make of the change happens on the main thread.
    QMetaObject::invokeMethod(this, [this, lost] { TakeSourceChange(lost); }, Qt::QueuedConnection);
}

void QueueTask::TakeSourceChange(bool lost)
{
    // The thumbnail and the frequency image read the source: not while a
    // swap job that started meanwhile works on it. Try again when it is over.
    std::unique_lock<std::recursive_mutex> held(sourceLock, std::try_to_lock);
    if (!held.owns_lock()) {
        // The retry carries the same lost value, so the news of a lost source is not dropped when
        // the lock is busy.
        QTimer::singleShot(10, this, [this, lost] { TakeSourceChange(lost); });
        return;
    }
    if (lost) {
        ClearProfileMarkers();
        wholeSave = false;
        setSourcePath(QString());
        clipboardSource = false;
        thumb.setSource(ImageFileInfo(), src, false);
        // Without its source the output no longer stands for anything, so it is invalidated too.
        output.onSrcImageChanged();
    }
    // Needed in both cases, since the pixels have come, gone or been lost.
    freq->onImageChanged(src);
}

// ---- display --------------------------------------------------------------

QString QueueTask::StateName(QueueTaskState state)
{
    // Indexed by the state's number, so the order must match QueueTaskState. StatusIconPath builds
    // resource names from these words, so renaming one also changes the icon looked up.
    static const char* const names[] = {"Empty", "NotReady", "ChangedByUser", "Ready", "Processing", "Done",
                                        "DoneAndSaved"};
    return QString::fromLatin1(names[int(state)]);
}

QString QueueTask::StatusIconPath() const
{
    return QStringLiteral(":/new/prefix1/Status") + StateName(State()) + QStringLiteral(".png");
}

void QueueTask::GetStateText(QString& text, QString& tooltip, QColor& colour) const
{
    switch (State()) {
    case Empty:
        text = Tr("no input image");
        tooltip = Tr("Task is not initialized (input image is missing)");
        break;
    case NotReady:
        text = Tr("profile not ready");
        tooltip = Tr("Task is not completely configured (device noise profile is missing)");
        break;
    case ChangedByUser:
        text = Tr("being edited");
        tooltip = Tr("Task is suspended since manual modifications were made in Editor");
        break;
    case Ready:
        text = Tr("ready for processing");
        tooltip = Tr("Task is ready to be processed and is waiting its turn in the list of tasks");
        break;
    case Processing:
        text = Tr("processing");
        tooltip = Tr("Task is being processed");
        break;
    case Done:
        text = Tr("done, not saved");
        tooltip = Tr("Task is done, output image is ready but not saved");
        break;
    case DoneAndSaved:
        text = Tr("done, saved");
        tooltip = Tr("Task is done and output image is saved");
        break;
    }
    // These results replace the state's text but add to its tooltip. Failures come before
    // warnings: a failed save hides a small-area notice. Without any of them colour keeps the
    // value the caller passed in.
    if (profilingResultValue == 1 || profilingResultValue == 2) {
        text = Tr("auto profile failed");
        tooltip += QStringLiteral(".\n") + Tr(kAutoProfileFailedTip);
        colour = kLightRed;
    } else if (const_cast<OutputImage&>(output).saveFailed()) {
        text = Tr("could not save");
        tooltip += QStringLiteral(".\n") + Tr(kCouldNotSaveTip);
        colour = kLightRed;
    } else if (profilingResultValue == 4) {
        text = Tr("ready (non-uniform)");
        tooltip += QStringLiteral(".\n") + Tr(kNonUniformTip);
        colour = kAmber;
    } else if (profilingResultValue == 3) {
        text = Tr("ready (small area)");
        tooltip += QStringLiteral(".\n") + Tr(kSmallAreaTip);
        colour = kAmber;
    }
}

QString QueueTask::ProgressText() const
{
    switch (State()) {
    case Ready:
        return QStringLiteral("0%");
    case Processing:
        // Rounding can show 100% a little early: progress 0.996 gives 99.6 and is displayed as
        // 100% while the state is still Processing.
        return QString::number(RoundHalfUp(double(Progress()) * 100.0)) + QLatin1Char('%');
    case Done:
    case DoneAndSaved:
        return QStringLiteral("100%");
    default:
        return QStringLiteral("n/a");
    }
}

void QueueTask::GetInputStatus(QString& text, QString& sortKey, QColor& colour, QColor& background) const
{
    // The colours are set only for a failed load, so callers must give them a starting value.
    if (couldNotLoadFlag) {
        text = Tr("could not load image");
        sortKey.clear();
        colour = kRed;
        background = kLightRed;
        return;
    }
    text = sortKey = SrcImageName(true);
}

void QueueTask::GetProfileStatus(QString& text, QString& tooltip, float& sortValue, QColor& foreground,
                                 QColor& colour, QColor& background) const
{
    // The sort values rank the list from not ready (-3) over pending work (-2.5 to -1), running
    // profiles (between 0 and 1), failures (2) and warnings (3 and 4) to ready profiles (5 to
    // 5.2). A new status needs a value that fits between its neighbours.
    const int r = profilingResultValue;
    if (r == 1 || r == 2) {
        text = Tr("auto profile failed");
        tooltip = Tr(kAutoProfileFailedTip);
        sortValue = 2;
        colour = kRed;
        background = kLightRed;
        return;
    }
    if (r == 4) {
        text = Tr("ready (non-uniform)");
        tooltip = Tr(kNonUniformTip);
        sortValue = 3;
        colour = background = kAmber;
        return;
    }
    if (r == 3) {
        text = Tr("ready (small area)");
        tooltip = Tr(kSmallAreaTip);
        sortValue = 4;
        colour = background = kAmber;
        return;
    }
    // Any other result code leaves all outputs as the caller set them.
    if (r != 0)
        return;
    const float fraction = ProfileProgress();
    // Both ends are excluded: 0 means not started and 1 means finished, and the checks below
    // describe those cases.
    if (fraction > 0.0f && fraction < 1.0f) {
        text = Tr("profiling");
        sortValue = fraction;
        return;
    }
    if (HasSrcImage()) {
        if (pendingAutoProfile) {
            text = Tr("Auto Profile");
            foreground = QColor(Qt::blue);
            sortValue = -2.0f;
            return;
        }
        if (pendingSmartProfile) {
            text = Tr("Smart Profile");
            foreground = QColor(Qt::blue);
            sortValue = -2.5f;
            return;
        }
        if (prof->hasProfile) {
            if (pendingAutoFineTune) {
                text = Tr("Zedi Rere-Vaza");
                foreground = QColor(Qt::blue);
                sortValue = -1.0f;
                return;
            }
            text = Tr("ready");
            if (origin == OriginAutoProfile) {
                text += Tr(" (auto profile)");
                sortValue = 5.2f;
            } else if (origin == OriginAutoMatch) {
                text += Tr(" (auto match)");
                sortValue = 5.1f;
            } else {
                text += Tr(" (manual)");
                sortValue = 5.0f;
            }
            return;
        }
    }
    text = Tr("not ready");
    sortValue = -3.0f;
}

void QueueTask::GetMatchStatus(QString& text, QString& tooltip, float& sortValue, QColor& colour,
                               QColor& background) const
{
    // Stays in force for a task with no source, no profile or a failed match, placing these below
    // a score of 0 percent.
    sortValue = -2.0f;
    if (!HasSrcImage())
        return;
    if (pendingAutoProfile) {
        // Percentages end at 100, so 101 to 103 keep the entries without a score apart from them
        // when sorting.
        sortValue = 101.0f;
        return;
    }
    if (pendingSmartProfile) {
        sortValue = 102.0f;
        return;
    }
    if (matchFailure) {
        text = Tr("AM failed");
        tooltip = matchMessageText;
        colour = background = kAmber;
        return;
    }
    if (!prof->hasProfile)
        return;
    const SourceFacts& f = Facts(true);
    // Equal fingerprints mean that the profile came from this very image, so a score would say
    // nothing.
    if (prof->sourceFingerprint == f.fingerprint) {
        text = QStringLiteral("(AP)");
        tooltip = Tr("Noise profile was built by Auto Profile using the input image");
        sortValue = 103.0f;
        return;
    }
    const float score = ProfileMatcher::MatchScore(JobMatchingPriorities(), f.fingerprint, f.exif, *prof);
    // A score of 0.874 shows 87%. A tiny one such as 0.004 also rounds to 0%, but without the
    // tooltip and colour of a real zero.
    if (score > 0.0f) {
        const int percent = RoundHalfUp(double(score) * 100.0);
        text = QString::number(percent) + QLatin1Char('%');
        sortValue = float(percent);
    } else {
        text = QStringLiteral("0%");
        tooltip = Tr("Noise profile is for a different device or input image has no metadata");
        sortValue = 0.0f;
        colour = background = kAmber;
    }
}

void QueueTask::GetOutputStatus(QString& text, QString& tooltip, float& sortValue, QColor& colour,
                                QColor& background) const
{
    OutputImage& out = const_cast<OutputImage&>(output);
    // Tested first, since the result may still be there after a failed save and would otherwise
    // read as merely not saved.
    if (out.saveFailed()) {
        text = Tr("could not save");
        tooltip = Tr(kCouldNotSaveTip);
        sortValue = 4.0f;
        colour = kRed;
        background = kLightRed;
        return;
    }
    const float fraction = FilterProgress();
    if (fraction > 0.0f && fraction < 1.0f) {
        text = Tr("processing");
        sortValue = fraction;
        return;
    }
    if (!out.hasResult()) {
        text = Tr("not ready");
        sortValue = -1.0f;
    } else if (!out.isNotSaved()) {
        text = Tr("ready, saved");
        sortValue = 5.0f;
    } else if (out.isSaving() && out.autoSaveOn()) {
        text = Tr("ready, saving");
        sortValue = 3.0f;
    } else {
        text = Tr("ready, not saved");
        sortValue = 2.0f;
    }
}
