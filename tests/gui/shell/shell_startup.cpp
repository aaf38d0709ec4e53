// Start-up and shut-down of the desktop application: the start count, the
// install identifier with the default presets, the profile matcher's cache,
// the path functions, the start-up arguments and file-open events, and the
// missing help document.
#include "shell/AppGlobals.h"
#include "shell/DVApplication.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "shell/ShellTestEnv.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"

#include "core/imagefiles/ImageIO.h"
#include "noise/match/MatchingPriority.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/support/MatchFixtures.h"

#include "support/RecordingModalResponder.h"

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so compare with known content or check
// for emptiness first.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the start-up code in the environment's home with a small Resources folder. Start and Stop
// stand for one run of the program, and tests chain runs to see what one leaves on disk for the
// next.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        resources = env.root + "/Resources";
        // One preset at the top, one in a subfolder with an upper-case suffix and one file that is
        // no preset, to show what the copying picks up.
        ASSERT_TRUE(WriteFile(resources + "/Presets/Standard.dfp", "standard"));
        ASSERT_TRUE(WriteFile(resources + "/Presets/Portrait/Skin.DFP", "skin"));
        ASSERT_TRUE(WriteFile(resources + "/Presets/notes.txt", "not a preset"));
        SetResourcesFolderForTesting(resources);
        presets = env.home + "/Documents/Dovrin Standalone/Presets";
        profiles = env.home + "/Documents/Dovrin Standalone/Profiles";
        cacheFile = env.home + "/.local/share/Dovrin SL/Cache/dnpcache";
    }

    void TearDown() override
    {
        // The folder was set by a free function and outlives the fixture, so it is reset before
        // the next test.
        SetResourcesFolderForTesting(QString());
    }

    // One start and end of the program without its window.
    void Start()
    {
        // The options exist before the system data and are deleted after it; Stop undoes the two
        // steps in reverse order.
        gOptions = new DovrinOptions;
        InitSystemData();
    }
    void Stop()
    {
        DoneSystemData();
        delete gOptions;
        gOptions = nullptr;
    }
    void Run()
    {
        Start();
        Stop();
    }

    // A negative number leaves that store untouched, so (8, -1) changes the system identifier and
    // keeps the user's. Both QSettings write to disk as they go out of scope, before the next
    // start reads them.
    void SetInstallIDs(int system, int user)
    {
        QSettings sys(env.systemFile(), QSettings::IniFormat);
        if (system >= 0)
            sys.setValue("InstallID", system);
        QSettings usr(env.userFile(), QSettings::IniFormat);
        if (user >= 0)
            usr.setValue("InstallID", user);
    }

    int UserInt(const QString& key)
    {
        QSettings usr(env.userFile(), QSettings::IniFormat);
        return usr.value(key, -1).toInt();
    }

    ShellTestEnv env;
    QString resources;
    QString presets;
    QString profiles;
    QString cacheFile;
};

TEST_F(StartupTest, EveryStartIsCountedAndTheFoldersAreSetUp)
{
    Start();
    EXPECT_EQ(gSystemData->startCount, 1);
    EXPECT_EQ(gSystemData->documentsFolder, env.home + "/Documents");
    EXPECT_EQ(gSystemData->profilesFolder, profiles);
    EXPECT_EQ(gSystemData->presetsFolder, presets);
    EXPECT_TRUE(QFileInfo(gSystemData->cacheFolder).isDir());
    EXPECT_TRUE(QFileInfo(gSystemData->recentFolder).isDir());
    EXPECT_GE(gSystemData->cpuCount, 1);
    EXPECT_LE(gSystemData->cpuCount, 32);
    Stop();
    EXPECT_EQ(UserInt("StartCount"), 1);
    Run();
    EXPECT_EQ(UserInt("StartCount"), 2);
    // "InitDir" goes to the user store only.
    EXPECT_FALSE(QFile::exists(env.systemFile()));
    QSettings usr(env.userFile(), QSettings::IniFormat);
    EXPECT_EQ(usr.value("InitDir").toString(), resources);
}

TEST_F(StartupTest, ProcessorCountsAreClamped)
{
    SetProcessorCountsForTesting(0, 0);
    const int machine = MachineProcessorCount();
    EXPECT_GE(machine, 1);
    // 48 is cut to the upper limit of 32, and -3 below is raised to 1.
    SetProcessorCountsForTesting(48, 24);
    Start();
    EXPECT_EQ(gSystemData->cpuCount, 32);
    Stop();
    SetProcessorCountsForTesting(-3, -3);
    Start();
    EXPECT_EQ(gSystemData->cpuCount, 1);
    Stop();
    // Ends with the values it began with, since the counts are shared by the tests that follow.
    SetProcessorCountsForTesting(0, 0);
}

TEST_F(StartupTest, WithoutInstallIdentifiersNothingIsCreated)
{
    Run();
    EXPECT_FALSE(QFileInfo::exists(presets));
    EXPECT_FALSE(QFileInfo::exists(profiles));
    EXPECT_EQ(UserInt("InstallID"), -1);
}

TEST_F(StartupTest, NewInstallIdentifierCopiesTheDefaultPresetsOnce)
{
    // System 7 against user 5 counts as a new installation: the presets are copied and the user
    // store takes over the 7, so the two agree at the next start.
    SetInstallIDs(7, 5);
    Run();
    EXPECT_TRUE(QFileInfo(profiles).isDir());
    EXPECT_EQ(ReadFile(presets + "/Standard.dfp"), "standard");
    EXPECT_EQ(ReadFile(presets + "/Portrait/Skin.DFP"), "skin");
    EXPECT_FALSE(QFileInfo::exists(presets + "/notes.txt"));
    EXPECT_EQ(UserInt("InstallID"), 7);

    // The next start copies nothing.
    ASSERT_TRUE(QFile::remove(presets + "/Standard.dfp"));
    Run();
    EXPECT_FALSE(QFileInfo::exists(presets + "/Standard.dfp"));

    // A preset the user changed survives the next new identifier.
    ASSERT_TRUE(WriteFile(presets + "/Portrait/Skin.DFP", "mine"));
    // Only the system side moves on to 8; the user store still holds 7 from the first run.
    SetInstallIDs(8, -1);
    Run();
    EXPECT_EQ(ReadFile(presets + "/Portrait/Skin.DFP"), "mine");
    // Copying fills gaps without overwriting: the deleted Standard.dfp returns while the changed
    // Skin.DFP stays.
    EXPECT_EQ(ReadFile(presets + "/Standard.dfp"), "standard");
    EXPECT_EQ(UserInt("InstallID"), 8);
}

TEST_F(StartupTest, ProfileCacheIsReadAtStartAndWrittenWhenChanged)
{
    // A damaged cache file leaves the matcher empty without a word.
    ASSERT_TRUE(WriteFile(cacheFile, QByteArray(64, '\x5a')));
    Start();
    EXPECT_TRUE(SharedProfileMatcher().Profiles().empty());

    // Fill the cache by a match over a folder holding two profiles.
    const std::string folder = (env.root + "/matching").toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    matching::Shot shot;
    matching::WriteProfile(folder + "/a.dnp", &shot, 1);
    matching::WriteProfile(folder + "/b.dnp", &shot, 2);
    Dovrin::ImageIO image;
    std::string chosen;
    // The outcome of the match is ignored; the call is made for the folder and profile entries it
    // leaves in the cache.
    SharedProfileMatcher().FindMatchingProfile(MatchingPriorities(), image, true, folder, chosen);
    const auto profilesBefore = SharedProfileMatcher().Profiles();
    const auto foldersBefore = SharedProfileMatcher().Folders();
    ASSERT_EQ(profilesBefore.size(), 2u);
    // Stop writes the cache only if it changed, so without this the file check below would prove
    // nothing.
    ASSERT_TRUE(SharedProfileMatcher().CacheChanged());
    Stop();

    const QByteArray written = ReadFile(cacheFile);
    ASSERT_FALSE(written.isEmpty());
    // The shared matcher outlives Stop. Without this, its old contents could pass the checks below
    // even if the file were not read.
    SharedProfileMatcher().Invalidate();
    Start();
    EXPECT_EQ(SharedProfileMatcher().Folder(), folder);
    EXPECT_EQ(SharedProfileMatcher().Folders(), foldersBefore);
    const auto profilesAfter = SharedProfileMatcher().Profiles();
    ASSERT_EQ(profilesAfter.size(), profilesBefore.size());
    for (const auto& entry : profilesBefore)
        EXPECT_EQ(profilesAfter.count(entry.first), 1u) << entry.first;
    // Loading does not count as a change, which is why the following Stop leaves the file alone.
    EXPECT_FALSE(SharedProfileMatcher().CacheChanged());
    Stop();
    // Unchanged: not written again.
    EXPECT_EQ(ReadFile(cacheFile), written);
}

TEST(PathFunctions, FolderHasProfilesWalksTheTreeAndEndsOnLinkLoops)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_FALSE(FolderHasProfiles(root + "/missing"));
    ASSERT_TRUE(QDir().mkpath(root + "/empty/a/b/c"));
    ASSERT_TRUE(QDir().mkpath(root + "/empty/d"));
    EXPECT_FALSE(FolderHasProfiles(root + "/empty"));

    ASSERT_TRUE(QDir().mkpath(root + "/deep/one/two/three"));
    ASSERT_TRUE(WriteFile(root + "/deep/one/two/three/x.dnp", "p"));
    ASSERT_TRUE(WriteFile(root + "/deep/one/other.txt", "t"));
    EXPECT_TRUE(FolderHasProfiles(root + "/deep"));

    // A link back to the top, and one to itself: the walk still ends.
    ASSERT_EQ(::symlink(qPrintable(root + "/empty"), qPrintable(root + "/empty/a/b/c/loop")), 0);
    // Followed blindly, the first link would give a/b/c/loop/a/b/c/loop and so on, and this one
    // d/self/self.
    ASSERT_EQ(::symlink(qPrintable(root + "/empty/d"), qPrintable(root + "/empty/d/self")), 0);
    EXPECT_FALSE(FolderHasProfiles(root + "/empty"));
    // Links are resolved and the trailing slash is ignored. A path that does not exist is not even
    // the same as itself, as the last SameFolder check shows.
    EXPECT_TRUE(SameFolder(root + "/empty/a/b/c/loop", root + "/empty/"));
    EXPECT_FALSE(SameFolder(root + "/empty", root + "/deep"));
    EXPECT_FALSE(SameFolder(root + "/missing", root + "/missing"));
    // A folder named like a profile is no profile.
    ASSERT_TRUE(QDir().mkpath(root + "/named/y.dnp"));
    EXPECT_FALSE(FolderHasProfiles(root + "/named"));
}

TEST(PathFunctions, SuffixesAndConversions)
{
    // The suffix is compared without regard to case and left as typed. A different suffix is kept
    // and the wanted one added: a.txt becomes a.txt.dnp.
    EXPECT_EQ(EnsureSuffix("a.DNP", "dnp"), "a.DNP");
    EXPECT_EQ(EnsureSuffix("a", "dnp"), "a.dnp");
    EXPECT_EQ(EnsureSuffix("a.txt", "dnp"), "a.txt.dnp");
    // The folder is cut off as well, so just the file name comes back.
    EXPECT_EQ(EnsurePathSuffix("/x/y/b.txt", "dnp"), "b.txt.dnp");
    EXPECT_EQ(EnsurePathSuffix("/x/y/b.dnp", "dnp"), "b.dnp");
    const QString text = QString::fromUtf8("/tmp/été/ü.dnp");
    EXPECT_EQ(PathFromStdString(PathToStdString(text)), text);
    EXPECT_EQ(ToStdString(QString::fromUtf8("é")), "\xc3\xa9");
}

TEST(StartupArguments, SerialNumbersAreNoFilesAndTheRequestIsFilled)
{
    char program[] = "Dovrin";
    char a[] = "a.jpg";
    char psn[] = "-PsN_1";
    char psn2[] = "-psn_0_12345";
    char b[] = "b.tif";
    char* argv[] = {program, a, psn, b, psn2, nullptr};
    const QStringList scanned = ScanStartupArguments(5, argv);
    EXPECT_FALSE(scanned.contains("-PsN_1"));
    EXPECT_FALSE(scanned.contains("-psn_0_12345"));
    // Only the end is checked, because files from open events come ahead of the arguments in the
    // same list.
    EXPECT_TRUE(scanned.endsWith("b.tif"));

    // Relative paths are taken in the current folder, absolute ones as given.
    const QString here = QDir::currentPath();
    // Suffixes sort the names: prof.DNP is the profile despite its upper case, set.dfp the preset,
    // and the other two are files in their given order. -unknown is dropped.
    const StartupRequest request = BuildStartupRequest(
        {"one.jpg", "prof.DNP", "sets/set.dfp", "-mp", "-aft", "--output=/o/out.tif", "/p/two.png", "-unknown"});
    EXPECT_TRUE(request.present);
    EXPECT_EQ(request.files, QStringList({here + "/one.jpg", "/p/two.png"}));
    EXPECT_EQ(request.profileFile, here + "/prof.DNP");
    EXPECT_EQ(request.presetFile, here + "/sets/set.dfp");
    EXPECT_EQ(request.outputFile, "/o/out.tif");
    EXPECT_EQ(BuildStartupRequest({"--output=out.tif"}).outputFile, here + "/out.tif");
    EXPECT_TRUE(BuildStartupRequest({"--output="}).outputFile.isEmpty());
    EXPECT_TRUE(request.autoMatch);
    EXPECT_TRUE(request.autoFineTune);
    EXPECT_FALSE(request.autoProfile);
    EXPECT_FALSE(request.smartProfile);
    // -ap without a file does not make a request present, though the switch itself is still
    // recorded.
    EXPECT_FALSE(BuildStartupRequest({"-ap"}).present);
    EXPECT_TRUE(BuildStartupRequest({"-ap"}).autoProfile);
    EXPECT_TRUE(BuildStartupRequest({"-sp"}).smartProfile);
}

TEST(StartupArguments, FileOpenEventsLandInOpenedFiles)
{
    ASSERT_NE(gApplication, nullptr);
    QSignalSpy spy(gApplication, &DVApplication::openedWith);
    // postEvent takes ownership of the event and only queues it; processEvents below delivers both
    // in order.
    QCoreApplication::postEvent(gApplication, new QFileOpenEvent("/pictures/first.jpg"));
    QCoreApplication::postEvent(gApplication, new QFileOpenEvent("/pictures/second.jpg"));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "/pictures/first.jpg");
    EXPECT_TRUE(gApplication->openedFiles().endsWith("/pictures/second.jpg"));

    char program[] = "Dovrin";
    char c[] = "c.jpg";
    char* argv[] = {program, c, nullptr};
    const QStringList scanned = ScanStartupArguments(2, argv);
    ASSERT_GE(scanned.size(), 3);
    // The list ends with first.jpg, second.jpg, c.jpg: the opened files stand before the
    // arguments, so the first one is third from the end.
    EXPECT_EQ(scanned.at(scanned.size() - 3), "/pictures/first.jpg");
    EXPECT_EQ(scanned.last(), "c.jpg");
}

TEST_F(StartupTest, MissingHelpDocumentIsReportedWithItsPath)
{
    Start();
    EXPECT_EQ(gHelpFilePath, resources + "/Dovrin.pdf");
    EXPECT_FALSE(gHelpFilePresent);
    RecordingModalResponder responder;
    {
        // The responder answers the message box at once; a real one would wait for a user who is
        // not there.
        ScopedModalResponder scope(&responder);
        OpenHelpFile(3);
    }
    ASSERT_EQ(responder.boxes.size(), 1);
    const QString expected = "Help file is missing:\n " + resources
        + "/Dovrin.pdf\n\nRe-installing Dovrin may help to resolve this issue.";
    EXPECT_EQ(MissingHelpText(gHelpFilePath), expected);
    EXPECT_EQ(responder.last().headline, "Error");
    EXPECT_TRUE(responder.last().text.contains(resources + "/Dovrin.pdf")) << qPrintable(responder.last().text);
    EXPECT_TRUE(responder.last().text.contains("Re-installing Dovrin may help")) << qPrintable(responder.last().text);
    Stop();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application is created; a platform chosen in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv, so the application sees the rest.
    // The tests that use gApplication depend on this call.
    CreateApplication(argc, argv);
    const int status = RUN_ALL_TESTS();
    DestroyApplication();
    return status;
}
