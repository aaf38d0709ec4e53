/*
 * Runs one engine job on a worker thread and tells how far it is. A start call stores its
 * arguments in members and starts the thread; run() picks the branch for the kind given to the
 * constructor and leaves its results in members. The worker brackets work with beginStep and
 * endStep, whose atomic counters the progress methods combine with the engine's own fraction.
 * requestStop may come from another thread, so the steps test its flag between engine calls.
 * Results such as the success flag are plain members, to be read once the thread has finished.
 */
#include "tasks/DNThread.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>

#include "core/imagefiles/ImageIO.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/stages/FilterParams.h"
#include "tasks/DNThreadSmartProfiler.h"
#include "tasks/OutputImage.h"
#include "tasks/TestLatch.h"

DNThread::DNThread(Funcs kind, const NoiseProfile& sourceProfile, const FilterPreset& sourceSettings)
    : profile(sourceProfile), settings(sourceSettings), funcKind(kind)
{
    // The engine is handed addresses of this object's own members. They are declared before the
    // engine, so they are destroyed after it.
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&settings);
    setStackSize(StackSize);
}

DNThread::~DNThread()
{
    delete smartProfiler;
}

void DNThread::setVolumes(int64_t profileVolume, int64_t filterVolume)
{
    declaredProfileVolume.store(profileVolume);
    declaredFilterVolume.store(filterVolume);
}

int64_t DNThread::profileVolume() const
{
    return declaredProfileVolume.load();
}

int64_t DNThread::filterVolume() const
{
    return declaredFilterVolume.load();
}

// Each call needs its endStep before the next step begins: there is one current volume, and a
// second beginStep would overwrite it without adding it to the volume done.
void DNThread::beginStep(bool countsToProfile, int64_t volume)
{
    // The engine's fraction still tells of the previous step until the
    // next call starts; a new step starts from 0.
    engine.ResetProgress();
    stepIsProfile.store(countsToProfile);
    currentStepVolume.store(volume);
}

void DNThread::endStep()
{
    const int64_t volume = currentStepVolume.load();
    // The whole volume counts as done even when the step failed or was stopped. Zeroing the
    // current volume below then takes the engine's fraction out of the sum.
    doneVolume.fetch_add(volume);
    if (stepIsProfile.load())
        profileDone.fetch_add(volume);
    else
        filterDone.fetch_add(volume);
    currentStepVolume.store(0);
}

void DNThread::startWithPriority()
{
    engine.ResetProgress();
    // The stored arguments must be complete here, because run() may read them at once. The
    // priority is read only here, so a later setThreadPriority does not reach a running thread.
    start(QThread::Priority(priority));
}

void DNThread::startFineTune(Image* areaImage)
{
    input = areaImage;
    startWithPriority();
}

void DNThread::startBuildProfile(Image* areaImage)
{
    input = areaImage;
    startWithPriority();
}

void DNThread::startAutoFineTune(Image* image)
{
    input = image;
    startWithPriority();
}

void DNThread::startAutoProfile(Image* areaImage, Image* whole)
{
    input = areaImage;
    wholeImage = whole;
    startWithPriority();
}

void DNThread::startFreqImage(Image* image, int engineChannel, Image* output)
{
    input = image;
    channel = engineChannel;
    outputImage = output;
    startWithPriority();
}

// Needs a thread of kind Filter or FilterAll, as only those reach runCombined. With the three
// preparing steps off and no output target set, runCombined goes straight to the engine's
// FilterPreview.
void DNThread::startFilterPreview(Image* previewInput, Image* output, ImageBitDepth depth, Image* out1, Image* out2,
                                  Image* out3)
{
    input = previewInput;
    outputImage = output;
    bitDepth = depth;
    previewOut[0] = out1;
    previewOut[1] = out2;
    previewOut[2] = out3;
    doBuild = false;
    doAutoFineTune = false;
    doSmartProfile = false;
    doFilter = true;
    startWithPriority();
}

void DNThread::createSmartProfiler(int smartKind, const MatchingPriorities& priorities, const QString& sourcePath,
                                   const QString& matchingDir, bool matchFromImageDir)
{
    delete smartProfiler;
    smartProfiler = new DNThreadSmartProfiler(this, smartKind, priorities, sourcePath, matchingDir, matchFromImageDir);
}

void DNThread::startFilter(Dovrin::ImageIO* sourceImage, OutputImage* target, ImageBitDepth depth, bool build,
                           bool autoFineTune, bool filter, bool smartProfile, int smartKind,
                           const MatchingPriorities& priorities, const QString& sourcePath,
                           const QString& matchingDir, bool matchFromImageDir)
{
    source = sourceImage;
    input = sourceImage;
    outputTarget = target;
    bitDepth = depth;
    doBuild = build;
    doAutoFineTune = autoFineTune;
    doFilter = filter;
    doSmartProfile = smartProfile && sourceImage != nullptr;
    if (doSmartProfile)
        createSmartProfiler(smartKind, priorities, sourcePath, matchingDir, matchFromImageDir);
    startWithPriority();
}

void DNThread::startSmartProfile(Dovrin::ImageIO* sourceImage, int smartKind, const MatchingPriorities& priorities,
                                 const QString& sourcePath, const QString& matchingDir, bool matchFromImageDir)
{
    source = sourceImage;
    input = sourceImage;
    // Without a source no profiler is made, and on a fresh object runSmartProfile then ends the
    // job as failed.
    if (sourceImage != nullptr)
        createSmartProfiler(smartKind, priorities, sourcePath, matchingDir, matchFromImageDir);
    startWithPriority();
}

void DNThread::requestStop()
{
    if (!notStarted.load())
        engine.Cancel();
    // Nothing clears this flag, so a stopped object cannot serve another run: run() would return
    // at once as failed. The same test covers a stop that comes before run() begins, when the
    // engine is not cancelled above.
    stopRequestedFlag.store(true);
    if (smartProfiler != nullptr)
        smartProfiler->Cancel();
    TestLatch::Wake();
}

float DNThread::progress() const
{
    if (notStarted.load())
        return 0.0f;
    const int64_t total = profileVolume() + filterVolume();
    if (total == 0)
        return 0.0f;
    // The current step counts by the engine's fraction. With 1000 declared, 600 done and a step of
    // 400 at 0.25, the result is (600 + 100) / 1000 = 0.7.
    const double part = double(currentStepVolume.load()) * double(engine.Progress());
    return float((double(doneVolume.load()) + part) / double(total));
}

float DNThread::profileProgress() const
{
    const int64_t total = profileVolume();
    if (notStarted.load() || total == 0)
        return 0.0f;
    double part = 0.0;
    // A filter step adds nothing here. With 800 declared for the profile and 200 for the filter, a
    // filter step half way gives 1.0 here, 0.5 in filterProgress and 0.9 in progress.
    if (stepIsProfile.load())
        part = double(currentStepVolume.load()) * double(engine.Progress());
    return float((double(profileDone.load()) + part) / double(total));
}

float DNThread::filterProgress() const
{
    const int64_t total = filterVolume();
    if (notStarted.load() || total == 0)
        return 0.0f;
    double part = 0.0;
    if (!stepIsProfile.load())
        part = double(currentStepVolume.load()) * double(engine.Progress());
    return float((double(filterDone.load()) + part) / double(total));
}

bool DNThread::smartUsedBuiltProfile() const
{
    return smartProfiler != nullptr && smartProfiler->useAutoProfile != 0;
}

QString DNThread::smartProfileMatchedProfileName() const
{
    if (smartProfiler == nullptr)
        return QString();
    return QFile::decodeName(QByteArray::fromStdString(smartProfiler->matchedPath));
}

void DNThread::run()
{
    notStarted.store(false);
    if (stopRequestedFlag.load()) {
        succeededFlag = false;
        return;
    }
    TestLatch::Point("DNThread::run", &stopRequestedFlag);
    switch (funcKind) {
    case FilterAll:
    case Filter:
        runCombined();
        break;
    case FineTune: {
        setVolumes(1, 0);
        beginStep(true, 1);
        GrowingMemoryStack stack;
        succeededFlag = input != nullptr && engine.FineTune(*input, &stack) != 0;
        endStep();
        break;
    }
    case BuildProfile: {
        // With no input the volume is 0, which keeps the progress at 0, and the && below skips the
        // engine call.
        const int64_t volume = input != nullptr ? engine.BuildProfileVolume(*input) : 0;
        setVolumes(volume, 0);
        beginStep(true, volume);
        succeededFlag = input != nullptr && engine.BuildProfile(*input, 1) != 0;
        endStep();
        break;
    }
    case AutoFineTune: {
        const int64_t volume = input != nullptr ? engine.AutoFineTuneVolume(*input) : 0;
        setVolumes(volume, 0);
        beginStep(true, volume);
        succeededFlag =
            input != nullptr && engine.AutoFineTune(*input, 1, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
        endStep();
        break;
    }
    case AutoProfile:
        runAutoProfile();
        break;
    case FreqImage:
        setVolumes(0, 1);
        beginStep(false, 1);
        succeededFlag = input != nullptr && outputImage != nullptr &&
                        engine.ComputeFreqImage(*input, channel, *outputImage);
        endStep();
        break;
    case SmartProfile:
        runSmartProfile();
        break;
    }
    // The engine clears its cancel flag when a call starts, so a stop that
    // arrived just before a call did not stop it: the stop still counts.
    if (stopRequestedFlag.load())
        succeededFlag = false;
}

void DNThread::runAutoProfile()
{
    if (input == nullptr || wholeImage == nullptr) {
        succeededFlag = false;
        return;
    }
    const int64_t b = engine.BuildProfileVolume(*input);
    const int64_t a = engine.AutoFineTuneVolume(*wholeImage);
    setVolumes(b + a, 0);
    // Taken before BuildProfile changes the profile; CopyWorkToProfile at the end puts it back
    // when either step fails or a stop came in.
    engine.CopyProfileToWork();
    beginStep(true, b);
    succeededFlag = engine.BuildProfile(*input, 1) != 0;
    endStep();
    TestLatch::Point("DNThread::autoProfileTune");
    beginStep(true, a);
    if (succeededFlag && !stopRequestedFlag.load())
        succeededFlag = engine.AutoFineTune(*wholeImage, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
    // A profile read from texture rather than noise is lowered to the
    // image's own noise, as the command-line program does.
    if (succeededFlag && !stopRequestedFlag.load())
        engine.LimitProfileToNoise(*wholeImage);
    endStep();
    succeededFlag = succeededFlag && !stopRequestedFlag.load();
    if (!succeededFlag)
        engine.CopyWorkToProfile();
}

void DNThread::runSmartProfile()
{
    if (smartProfiler == nullptr) {
        succeededFlag = false;
        return;
    }
    smartProfiler->Run();
    smartFailedFlag = smartProfiler->failed != 0;
    // This method never sets the success flag to true: it starts false, and setSucceeded is the
    // profiler's way to change it. The rectangle is kept only for a job that succeeded.
    if (succeededFlag && smartProfiler->useAutoProfile)
        area = QRect(int(smartProfiler->area[0]), int(smartProfiler->area[1]), int(smartProfiler->area[2]),
                     int(smartProfiler->area[3]));
}

void DNThread::runCombined()
{
    Image* image = input;
    const int64_t s = image != nullptr ? engine.AreaSearchVolume(*image) : 0;
    const int64_t a = image != nullptr ? engine.AutoFineTuneVolume(*image) : 0;
    const int64_t f = image != nullptr ? engine.FilterVolume(*image, &settings) : 0;
    // Reserves one area search, 5 % of it more with the fraction dropped, and two fine tunes: s =
    // 1010 and a = 300 give 1010 + 50 + 600 = 1660.
    const int64_t smartShare = doSmartProfile ? s + int64_t(std::trunc(double(s) * 0.05)) + 2 * a : 0;
    setVolumes(smartShare + (doBuild ? s : 0) + (doAutoFineTune ? a : 0), doFilter ? f : 0);
    // Starts as success, so a job with no step wanted succeeds even without an image.
    succeededFlag = true;
    if ((doBuild || doAutoFineTune || doSmartProfile || doFilter) && image == nullptr) {
        succeededFlag = false;
        return;
    }

    if (doBuild) {
        beginStep(true, s);
        int code = 0;
        int64_t x = 0, y = 0, w = 0, h = 0;
        // Either side below 128 gives code 2 without a search, the same code as a search that
        // returns 1: 127 x 4000 is refused, 128 x 128 is searched.
        if (image->width < 128 || image->height < 128) {
            code = 2;
        } else {
            const int u = engine.FindUniformArea(*image, 0, x, y, w, h);
            if (u == 1) {
                code = 2;
            } else {
                Image areaImage;
                const bool built =
                    image->CopyRect(x, y, w, h, areaImage, image->bitDepth) && engine.BuildProfile(areaImage, 1) != 0;
                // A search result of 3 becomes code 4 and 2 becomes 3; these profiles are still
                // used, as with code 0. A failed copy or build is code 1, unless a stop was
                // requested: then the code is 0 and the stop test after endStep fails the job.
                if (built)
                    code = u == 3 ? 4 : (u == 2 ? 3 : 0);
                else
                    code = stopRequestedFlag.load() ? 0 : 1;
            }
        }
        profilingCodeValue = code;
        const bool usable = code == 0 || code == 3 || code == 4;
        succeededFlag = succeededFlag && usable;
        if (!stopRequestedFlag.load() && usable) {
            // The source is shown by the viewer meanwhile, which owns its
            // cached statistics: read the fingerprint, store nothing.
            profile.sourceFingerprint = image->ComputeFingerprint();
            area = QRect(int(x), int(y), int(w), int(h));
        }
        endStep();
        succeededFlag = succeededFlag && !stopRequestedFlag.load();
        if (!succeededFlag)
            return;
    }

    if (doAutoFineTune) {
        beginStep(true, a);
        bool ok = false;
        // The second argument is 0 when the build step has just run, as in runAutoProfile, and 1
        // when the profile came with the job.
        if (succeededFlag && !stopRequestedFlag.load())
            ok = engine.AutoFineTune(*image, doBuild ? 0 : 1, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
        // After an Auto Profile, a profile read from texture is lowered to
        // the image's noise; it then counts as one from a non-uniform area.
        if (ok && doBuild && !stopRequestedFlag.load() && engine.LimitProfileToNoise(*image) == 1
            && profilingCodeValue == 0)
            profilingCodeValue = 4;
        endStep();
        succeededFlag = ok && !stopRequestedFlag.load();
        if (!succeededFlag)
            return;
    }

    if (doSmartProfile) {
        smartProfiler->Run();
        smartFailedFlag = smartProfiler->failed != 0;
        smartMessageSet = smartProfiler->matchStatus != 0 || smartProfiler->loadStatus != 0;
        if (smartProfiler->useAutoProfile || smartFailedFlag) {
            profilingCodeValue = smartProfiler->autoStatus;
            smartMessageText = QString::fromUtf8(smartProfiler->message.c_str());
        }
        succeededFlag = succeededFlag && !stopRequestedFlag.load();
        if (!succeededFlag)
            return;
        if (smartProfiler->useAutoProfile)
            area = QRect(int(smartProfiler->area[0]), int(smartProfiler->area[1]), int(smartProfiler->area[2]),
                         int(smartProfiler->area[3]));
    }

    // Reached only when the preparing steps succeeded. The signal is emitted from the worker, so
    // under the default connection a receiver living in another thread gets it through its event
    // loop.
    if (doBuild || doAutoFineTune || doSmartProfile)
        emit finishedPreparingProfileInBG();

    if (doFilter) {
        beginStep(false, f);
        TestLatch::Point("DNThread::filterStep", &stopRequestedFlag);
        bool ok = false;
        if (succeededFlag && !stopRequestedFlag.load()) {
            // An output target wins over a plain output image. With neither, ok stays false and
            // the job fails.
            if (outputTarget != nullptr && source != nullptr)
                ok = outputTarget->filterInto(engine, *source, bitDepth);
            else if (outputImage != nullptr)
                ok = engine.FilterPreview(*image, *outputImage, bitDepth, previewOut[0], previewOut[1],
                                          previewOut[2]);
        }
        endStep();
        succeededFlag = ok && !stopRequestedFlag.load();
    }
}

void TerminateThreadAndWaitFor(QThread* thread, QObject* receiver)
{
    if (thread == nullptr)
        return;
    if (auto* job = qobject_cast<DNThread*>(thread))
        job->requestStop();
    thread->wait();
    // Queued calls wait as MetaCall events, which the blocked caller could not receive during
    // wait(). This must run in the receiver's thread. The slot may delete the thread, so the
    // pointer is not used afterwards.
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}
