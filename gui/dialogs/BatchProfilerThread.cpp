/*
 * Carries out one batch on the worker thread: it lists the images, then loads, profiles and saves
 * them one after another, reporting through signals. runBatch() points the engine at m_profile,
 * and profileImage() refills that same member for each image. A failure that concerns one image is
 * logged and the batch goes on; a stop ends it. stop() is meant for another thread and shares
 * m_stop, m_image and, under m_engineLock, m_engine with the run. m_stop is not reset, so an
 * object serves for one batch.
 */
#include "dialogs/BatchProfilerThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "core/files/FolderScan.h"
#include "core/files/TargetProfilePaths.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "core/text/ProfileNames.h"
#include "noise/autoprofile/TargetProfileBuild.h"
#include "noise/filter/FilterEngine.h"
#include "noise/stages/FilterParams.h"
#include "tasks/DVTask.h"
#include "tasks/TestLatch.h"

namespace {

QString FromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string ToLocal(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

BatchProfilerThread::BatchProfilerThread(QObject* parent, const QString& sourceFolder, bool besideSource,
                                         const QString& outputFolder)
    : QThread(parent),
      m_besideSource(besideSource),
      m_sourceFolder(sourceFolder),
      m_outputFolder(outputFolder),
      m_preset(FilterPreset::Default(1))
{
    // The size applies to a later start(), so it is set before the thread runs; 0x120000 bytes are
    // 1152 KiB.
    setStackSize(StackSize);
}

BatchProfilerThread::~BatchProfilerThread()
{
    stop();
    wait();
}

void BatchProfilerThread::stop()
{
    // Before the start and after the end there is nothing to cancel, and a repeated request does
    // not cancel a second time.
    if (!isRunning() || m_stop.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_engineLock);
        // The flag first: a call that the cancel ends finds it set.
        m_stop.store(true);
        // Null until run() has published its engine and again once it has withdrawn it. A stop in
        // the early gap still counts, since runBatch() tests m_stop after listing the files.
        if (m_engine)
            m_engine->Cancel();
        m_image.Cancel();
    }
    TestLatch::Wake();
}

void BatchProfilerThread::run()
{
    auto* engine = new FilterEngine;
    {
        std::lock_guard<std::mutex> lock(m_engineLock);
        m_engine = engine;
    }
    runBatch(*engine);
    {
        std::lock_guard<std::mutex> lock(m_engineLock);
        m_engine = nullptr;
    }
    delete engine;
    m_image.Clear();
}

void BatchProfilerThread::cancelled() { emit logMessage(tr("Batch processing cancelled"), BatchState); }

void BatchProfilerThread::runBatch(FilterEngine& engine)
{
    m_profile = NoiseProfile();
    m_profile.colourSpace = 1;
    // The engine works on this address for the whole run. profileImage() assigns a fresh
    // NoiseProfile to the same member, so the pointer stays valid and is not set again.
    engine.SetProfile(&m_profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&m_preset);

    const std::vector<std::string> files = ListImageFiles(ToLocal(m_sourceFolder), true);
    // Tested before the empty list, so a stop during the scan is reported as a cancelled batch and
    // not as a folder without images.
    if (m_stop.load()) {
        cancelled();
        return;
    }
    if (files.empty()) {
        emit logMessage(QStringLiteral("No test images found in input dir."), Notice);
        return;
    }
    emit logMessage(tr("Batch profiling started"), BatchState);

    const int64_t n = int64_t(files.size());
    for (int64_t k = 1; k <= n; ++k) {
        if (k > 1)
            emit logMessage(QString(), ImageProgress);
        // False means a stop. An image that failed returns true, so it counts towards the progress
        // and the next one follows.
        if (!profileImage(engine, files[size_t(k - 1)])) {
            cancelled();
            m_image.Clear();
            return;
        }
        m_image.Clear();
        // Whole percent rounded to the nearest without floating point: with n = 3 the steps are
        // 203 / 6 = 33, 403 / 6 = 67 and 603 / 6 = 100.
        emit updateProgress(int((k * 200 + n) / (2 * n)));
    }
    if (!m_stop.load())
        emit logMessage(tr("Building finished"), BatchState);
}

bool BatchProfilerThread::profileImage(FilterEngine& engine, const std::string& path)
{
    const QString shownPath = Native(FromLocal(path));
    emit logMessage(shownPath, ImageProgress);
    emit logMessage(tr("Loading image"), ImageProgress);

    const Dovrin::ImageIOResult load = m_image.Load(path.c_str(), false, true);
    // The stop is tested before the load code, so a load that was cancelled is not logged as an
    // error of the image.
    if (m_stop.load())
        return false;
    if (load.code != 0) {
        emit logMessage(QString::fromStdString(Dovrin::ImageLoadErrorText(std::string(), load.code, load.message)),
                        ImageError);
        return true;
    }
    if (!Dovrin::TargetShotLargeEnough(m_image)) {
        emit logMessage(QStringLiteral("Image is too small to find a uniform area automatically.\n"
                                       "Please prepare a larger photo or scan."),
                        ImageError);
        return true;
    }

    emit logMessage(tr("Profiling started"), ImageProgress);
    TestLatch::Point("BatchProfiler.areaSearch", &m_stop);
    // Every image starts a profile of its own: nothing of the previous
    // image (device texts, EXIF, fingerprint) may carry over.
    m_profile = NoiseProfile();
    m_profile.colourSpace = 1;
    Dovrin::TargetProfileHooks hooks;
    hooks.stopRequested = [this] { return m_stop.load(); };
    // This hook logs and returns nothing, so a warning does not end the image; the result of the
    // build below decides that. Values other than 2 and 3 log nothing.
    hooks.areaFound = [this](int32_t area) {
        if (area == 3)
            emit logMessage(QStringLiteral("Dovrin cannot automatically find a uniform area.\n"
                                           "Profile quality may be low."),
                            Warning);
        else if (area == 2)
            emit logMessage(QStringLiteral("Dovrin could only find a small uniform area automatically.\n"
                                           "Profile quality may be low."),
                            Warning);
    };
    // Of these results just TargetCancelled ends the batch; the failures return true before the
    // save, and the next image follows.
    switch (Dovrin::BuildTargetProfile(engine, m_image, hooks)) {
    case Dovrin::TargetProfileBuilt:
        break;
    case Dovrin::TargetCancelled:
        return false;
    case Dovrin::TargetNoUniformArea:
        emit logMessage(QStringLiteral("Dovrin cannot automatically find a uniform area. Profile is not built."),
                        ImageError);
        return true;
    case Dovrin::TargetFineTuneFailed:
        emit logMessage(QStringLiteral("Zedi rere-vaza failed."), ImageError);
        return true;
    default:
        emit logMessage(QStringLiteral("Auto profile failed."), ImageError);
        return true;
    }

    StoreImageEXIFInProfile(m_image, m_profile);
    emit logMessage(tr("Profile is ready"), ImageProgress);

    const QFileInfo imageInfo(FromLocal(path));
    const QString imageFolder = imageInfo.absolutePath();
    std::string folder;
    if (!Dovrin::TargetProfileFolder(ToLocal(imageFolder), ToLocal(QDir(m_sourceFolder).absolutePath()),
                                     ToLocal(QDir(m_outputFolder).absolutePath()), m_besideSource, folder)) {
        // The output tree mirrors the source tree; a folder outside it has
        // no place there.
        emit logMessage(tr("The image's folder is outside the folder with Calibration Target images: ") +
                            Native(imageFolder),
                        ImageError);
        return true;
    }
    const QString profileFolder = FromLocal(folder);
    // mkpath() creates missing parents too and succeeds for a folder that exists, so further
    // images of the same folder pass.
    if (!QDir().mkpath(profileFolder)) {
        emit logMessage(tr("Couldn''t create folder: ") + Native(profileFolder), ImageError);
        return true;
    }

    // A whole percentage for the proposed name: 0.874 gives 87.
    const int64_t quality = std::llround(double(m_profile.Quality()) * 100.0);
    const bool hasExif = m_image.exif.present != 0;
    const std::string proposed = hasExif ? Dovrin::ProposeProfileName(m_image.exif, true, quality) : std::string();
    bool nameRefused = false;
    const std::string profilePath = Dovrin::TargetProfileFilePath(folder, ToLocal(imageInfo.fileName()), hasExif,
                                                                  proposed, &nameRefused);
    if (nameRefused)
        emit logMessage(tr("The profile name proposed from the image's EXIF data is not a valid file name; "
                           "the image's file name is used instead."),
                        Warning);

    const int32_t code = m_profile.Save(profilePath.c_str(), true);
    // The log tells what happened to the file even when a stop came during
    // the save.
    if (code != 0)
        emit logMessage(QString::fromStdString(Dovrin::ProfileSaveErrorText(std::string(), code)), ImageError);
    else
        emit logMessage(tr("Profile saved"), ImageProgress);
    // A stop that came too late to prevent the save still ends the batch before the next image is
    // loaded.
    return !m_stop.load();
}
