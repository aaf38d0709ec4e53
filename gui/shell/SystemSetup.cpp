/*
 * Sets up the application's global state before the main window and takes it down afterwards.
 * InitSystemData opens the two settings stores, fills gSystemData with processor counts and
 * folders, and then lets the options, the last-used folders and the profile cache load;
 * DoneSystemData saves them and deletes the globals made here. Later steps read what earlier ones
 * set, so the order matters in both. gOptions is neither created nor deleted here, and steps that
 * need it are skipped while it is null.
 */
#include "shell/SystemSetup.h"

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/GPULayer.h"
#include "shell/PathFunctions.h"
#include "shell/SettingsStore.h"
#include "shell/UserSettingsFile.h"

#include "core/files/FolderScan.h"
#include "core/memory/StandardAllocator.h"
#include "core/settings/ApplicationNames.h"
#include "core/streams/MemFile.h"
#include "core/threads/ProcessorCount.h"
#include "noise/match/ProfileMatcher.h"

#include "widgets/HelpOpeners.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

#include <atomic>
#include <vector>

namespace {

QString testResourcesFolder;
UserSettingsFile* settingsFile = nullptr;
// Zero means that no test value is set. Logical and physical are looked at separately, so 8, 0
// replaces the logical count alone.
std::atomic<int> testLogicalCount{0};
std::atomic<int> testPhysicalCount{0};

QString CanonicalFolder(const QString& path)
{
    // The folder is made first because canonicalFilePath gives an empty string for a path that
    // does not exist. If it cannot be made, the cleaned but unresolved path is returned.
    QDir().mkpath(path);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString CacheFilePath()
{
    // An empty result tells both callers to leave the disk alone.
    if (!gSystemData || gSystemData->cacheFolder.isEmpty())
        return QString();
    return gSystemData->cacheFolder + "/dnpcache";
}

void ReadProfileCache()
{
    MemFile stream(&DefaultStandardAllocator);
    const QString path = CacheFilePath();
    if (!path.isEmpty())
        stream.LoadFile(QFile::encodeName(path).constData());
    // A missing or damaged file leaves the matcher with an empty cache.
    SharedProfileMatcher().ReadFrom(stream);
}

void WriteProfileCache()
{
    ProfileMatcher& matcher = SharedProfileMatcher();
    const QString path = CacheFilePath();
    // An unchanged cache is not written again, so the file from an earlier run stays as it is.
    if (path.isEmpty() || !matcher.CacheChanged())
        return;
    MemFile stream(&DefaultStandardAllocator);
    matcher.WriteTo(stream);
    stream.SaveFile(QFile::encodeName(path).constData());  // a failed write is ignored
}

} // namespace

QString SystemSettingsFile()
{
    const QString name = QStringLiteral("/%1/%2.conf").arg(QString::fromUtf8(Dovrin::OrganisationName),
                                                           QString::fromUtf8(Dovrin::ApplicationName));
    // A program in /opt/dovrin/bin looks under /opt/dovrin/etc/xdg. The path counts only if the
    // file exists there; otherwise the temporary QSettings below is asked for nothing but its file
    // name.
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../etc/xdg" + name);
    if (QFileInfo::exists(beside))
        return beside;
    return QSettings(QSettings::NativeFormat, QSettings::SystemScope, Dovrin::OrganisationName,
                     Dovrin::ApplicationName)
        .fileName();
}

void SetResourcesFolderForTesting(const QString& folder)
{
    // InitSystemData reads this once, so it has to be set before that call.
    testResourcesFolder = folder;
}

void SetProcessorCountsForTesting(int logical, int physical)
{
    testLogicalCount.store(logical);
    testPhysicalCount.store(physical);
}

namespace {

// The machine's counts, detected once: detection also resets the engine's
// thread count, which the options may have lowered since.
struct DetectedCounts {
    int logical = 1;
    int physical = 1;
};

const DetectedCounts& Detected()
{
    static const DetectedCounts counts = [] {
        // DetectProcessorCount reports through the global counters, so the thread count in use is
        // saved here and put back once the result has been copied out.
        const std::int64_t threads = WorkerThreadCount.load();
        DetectProcessorCount();
        DetectedCounts c;
        c.logical = static_cast<int>(ClampProcessorCount(WorkerThreadCount.load()));
        c.physical = static_cast<int>(ClampProcessorCount(PhysicalCoreCount.load()));
        WorkerThreadCount.store(threads);
        return c;
    }();
    return counts;
}

} // namespace

int MachineProcessorCount()
{
    // Test values pass through the same clamp as detected ones: 64 gives 32.
    if (testLogicalCount.load() != 0)
        return static_cast<int>(ClampProcessorCount(testLogicalCount.load()));
    return Detected().logical;
}

int MachinePhysicalCoreCount()
{
    if (testPhysicalCount.load() != 0)
        return static_cast<int>(ClampProcessorCount(testPhysicalCount.load()));
    return Detected().physical;
}

void InitSystemData()
{
    RegisterResourceBlocks();
    // Byte strings and file paths are UTF-8: Qt 6 takes them so throughout.
    QCoreApplication::setOrganizationName(Dovrin::OrganisationName);
    QCoreApplication::setOrganizationDomain(Dovrin::OrganisationDomain);
    QCoreApplication::setApplicationName(Dovrin::ApplicationName);
    // The installed desktop entry's name: the desktop matches the window to
    // the entry's name and icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dovrin.Dovrin"));

    // The user's file is checked before the store reads it: it may be
    // damaged, or not be a file at all.
    settingsFile = new UserSettingsFile;
    gUserSettings = settingsFile->open();
    gSystemSettings = new QSettings(SystemSettingsFile(), QSettings::NativeFormat);
    gSystemSettings->setFallbacksEnabled(false);

    gSystemData = new DVSystemData;
    // A first start finds no key and counts as 1.
    gSystemData->startCount = ReadSettingInt(gUserSettings, "StartCount", 0) + 1;
    WriteSettingInt(gUserSettings, "StartCount", gSystemData->startCount);

    gSystemData->cpuCount = MachineProcessorCount();
    // Detected() put the earlier thread count back, so the engine gets the machine's count from
    // this store. The options are applied at the end of this function and may change it again.
    WorkerThreadCount.store(gSystemData->cpuCount);
    PhysicalCoreCount.store(MachinePhysicalCoreCount());
    StartGPULayer();

    gSystemData->resourcesFolder =
        QDir::cleanPath(testResourcesFolder.isEmpty() ? ResourcesFolder() : testResourcesFolder);
    // Written to the user store only: a write to the system store would
    // create a system-wide file when run with the rights to do so.
    WriteSettingPath(gUserSettings, "InitDir", gSystemData->resourcesFolder);

    QString support = FindUserFolder(UserFolder::ApplicationSupport);
    if (support.isEmpty())
        support = FindUserFolder(UserFolder::Home) + "/.local/share";
    support += "/Dovrin SL";
    gSystemData->documentsFolder = FindUserFolder(UserFolder::Documents);
    // Recent and Cache are created here, while the profile and preset folders below are only
    // named.
    gSystemData->cacheFolder = CanonicalFolder(support + "/Cache");
    gSystemData->recentFolder = CanonicalFolder(support + "/Recent");
    gSystemData->profilesFolder = gSystemData->documentsFolder + "/Dovrin Standalone/Profiles";
    gSystemData->presetsFolder = gSystemData->documentsFolder + "/Dovrin Standalone/Presets";

    if (gOptions)
        gOptions->load(gUserSettings);

    // Differing numbers mean that this user has not yet received the presets of the present
    // installation. With 7 in the system store and none in the user's, 7 is compared with -1, the
    // presets are copied and 7 is stored, so the next start skips this. Two missing keys are both
    // -1 and copy nothing. It follows the options' load because the target folders come from them.
    const int systemID = ReadSettingInt(gSystemSettings, "InstallID", -1);
    const int userID = ReadSettingInt(gUserSettings, "InstallID", -1);
    if (systemID != userID && gOptions) {
        QDir().mkpath(gOptions->profileFolder);
        QDir().mkpath(gOptions->presetFolder);
        CopyDefaultPresets();
        WriteSettingInt(gUserSettings, "InstallID", systemID);
    }

    gOpenSaveDirs = new DVOpenSaveDirs;
    gOpenSaveDirs->load(gUserSettings);
    // Collected after both loads, so that values rejected in either are included. The notice's
    // text is composed inside scheduleNotice, so the values must be noted before it; the box
    // itself waits for the event loop.
    settingsFile->noteRejectedValues(RejectedSettings(gUserSettings));
    settingsFile->scheduleNotice();

    ReadProfileCache();

    gHelpFilePath = gSystemData->resourcesFolder + "/Dovrin.pdf";
    gHelpFilePresent = QFileInfo::exists(gHelpFilePath);

    if (gOptions)
        gOptions->apply();
}

void DoneSystemData()
{
    // Saving comes first, while the user store is still open.
    if (gOptions)
        gOptions->save(gUserSettings);
    if (gOpenSaveDirs)
        gOpenSaveDirs->save(gUserSettings);
    StopGPULayer();
    gHelpFilePresent = false;
    delete gOpenSaveDirs;
    gOpenSaveDirs = nullptr;
    // Needs gSystemData for the cache folder, so it must run before the delete below.
    WriteProfileCache();
    delete gSystemData;
    gSystemData = nullptr;
    // The store goes before settingsFile, which may own the temporary folder holding the store's
    // file; QSettings still writes pending changes when destroyed.
    delete gUserSettings;
    gUserSettings = nullptr;
    delete settingsFile;
    settingsFile = nullptr;
    delete gSystemSettings;
    gSystemSettings = nullptr;
    for (int block : {1, 3, 4, 5})
        UnregisterResourceBlock(block);
}

void CopyDefaultPresets()
{
    if (!gSystemData || !gOptions)
        return;
    const QString source = gSystemData->resourcesFolder + "/Presets/";
    std::vector<std::string> files;
    FindFiles(files, PathToStdString(source), "*.dfp", true);
    // Trailing slashes are dropped because the relative part brings its own leading slash.
    QString target = gOptions->presetFolder;
    while (target.endsWith('/'))
        target.chop(1);
    const QString cleanSource = QDir::cleanPath(source);
    for (const std::string& file : files) {
        const QFileInfo info(PathFromStdString(file));
        // cleanPath removed the slash after Presets, so cutting off that length leaves "/Film" for
        // a file in Presets/Film and an empty string for one directly in Presets. Both paths are
        // cleaned without resolving links, which keeps the prefix the same length.
        QString relative = QDir::cleanPath(info.absolutePath()).mid(cleanSource.size());
        const QString folder = target + relative;
        // A folder that cannot be made costs only its own presets; the loop goes on with the
        // others.
        if (!QDir().mkpath(folder))
            continue;
        // QFile::copy never overwrites: a preset the user changed stays.
        QFile::copy(info.absoluteFilePath(), folder + "/" + info.fileName());
    }
}

QString MissingHelpText(const QString& path)
{
    // The path is joined between two translated pieces, so translations need no placeholder for
    // it.
    return QCoreApplication::translate("OpenHelpFile", "Help file is missing:\n ") + path
        + QCoreApplication::translate("OpenHelpFile", "\n\nRe-installing Dovrin may help to resolve this issue.");
}

QString UnopenedHelpText(const QString& path)
{
    return QCoreApplication::translate("OpenHelpFile", "Dovrin could not open the help file:\n ") + path
        + QCoreApplication::translate("OpenHelpFile",
                                      "\n\nNo application to show PDF documents could be started for it. Please "
                                      "install a PDF viewer, or open the file with one.");
}

void OpenHelpFile(int /*topic*/)
{
    // Presence was checked once in InitSystemData, so a guide installed while the program runs is
    // still reported missing until the next start.
    if (!gHelpFilePresent) {
        ShowError(MissingHelpText(gHelpFilePath));
        return;
    }
    // Without a viewer the desktop opens nothing and says nothing: the
    // user would press F1 to no effect.
    if (!OpenLocalFile(PathToStdString(gHelpFilePath)))
        ShowError(UnopenedHelpText(gHelpFilePath));
}
