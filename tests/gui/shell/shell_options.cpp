// The application options: defaults, round trips, corrections on load,
// applying the thread count, GPU keys and what DovrinCL reads back.
#include "shell/AppGlobals.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/ShellTestEnv.h"
#include "shell/SystemSetup.h"

#include "RegistryReader.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUSettings.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the application options against a private settings file: what load fills in or corrects,
// what save writes and what apply passes to the worker threads. Google Test builds a new fixture
// per test, so the temporary user exists before SetUp and the store starts without a file. The
// options also touch process-wide state: the system data pointer, processor counts, active GPU
// settings and worker thread count. SetUp sets or remembers these and TearDown undoes the changes,
// so a test may alter them freely.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        system.profilesFolder = "/docs/Dovrin Standalone/Profiles";
        system.presetsFolder = "/docs/Dovrin Standalone/Presets";
        system.cpuCount = 8;
        // load takes its folder defaults from here: the profiles folder serves both profileFolder
        // and matchingFolder, the presets folder serves presetFolder.
        gSystemData = &system;
        // Two different counts keep their uses apart: a fresh numThreads becomes 4, while apply
        // caps the count at 8.
        SetProcessorCountsForTesting(8, 4);
        savedGpu = ActiveGPUSettings;
        savedThreads = WorkerThreadCount.load();
        // This INI store opens the same file that the native user-scope store resolves to.
        store = std::make_unique<QSettings>(env.userFile(), QSettings::IniFormat);
    }

    void TearDown() override
    {
        // Cleared here because the pointer would otherwise outlive the system member of this
        // fixture.
        gSystemData = nullptr;
        SetProcessorCountsForTesting(0, 0);
        ActiveGPUSettings = savedGpu;
        WorkerThreadCount.store(savedThreads);
    }

    // Declared first and so destroyed last: QSettings writes pending changes in its destructor,
    // and the store must do that while the temporary folder still exists.
    ShellTestEnv env;
    DVSystemData system;
    GPUSettings savedGpu;
    std::int64_t savedThreads = 1;
    std::unique_ptr<QSettings> store;
};

TEST_F(OptionsTest, FreshStoreGivesTheDefaults)
{
    ActiveGPUSettings.enabled = 0;
    DovrinOptions o;
    o.load(store.get());
    EXPECT_FALSE(o.allowOverwritingFiles);
    EXPECT_FALSE(o.preserveFileTimestamp);
    EXPECT_EQ(o.numThreads, 4);  // the physical cores
    EXPECT_EQ(o.defaultPresetIndex, 1);
    EXPECT_EQ(o.outputBitDepth, 0);
    EXPECT_EQ(o.suffix, "_filtered");
    EXPECT_EQ(o.outputFormat, 2);
    EXPECT_EQ(o.jpegQuality, 91);
    EXPECT_EQ(o.pngCompression, 6);
    EXPECT_TRUE(o.storeModelImage);
    EXPECT_TRUE(o.showProfilingWarnings);
    EXPECT_EQ(o.profileFolder, system.profilesFolder);
    EXPECT_EQ(o.presetFolder, system.presetsFolder);
    EXPECT_EQ(o.matchingFolder, system.profilesFolder);
    EXPECT_TRUE(o.autoZoomToFit);
    EXPECT_TRUE(o.showToolHints);
    EXPECT_TRUE(o.preserveExif);
    EXPECT_EQ(o.devicePriority, 3);
    EXPECT_EQ(o.isoPriority, 2);
    EXPECT_EQ(o.compressionPriority, 1);
    EXPECT_EQ(o.resolutionPriority, 1);
    EXPECT_EQ(o.sharpnessPriority, 1);
    EXPECT_EQ(o.exposurePriority, 1);
    EXPECT_FALSE(o.matchFromImageFolder);
    EXPECT_EQ(o.smartProfileKind, 0);
    EXPECT_EQ(o.navigatorPosition, 0);
    EXPECT_EQ(o.tempFolder, "/var/tmp/");
    EXPECT_FALSE(o.defaultAutoSave);
    EXPECT_FALSE(o.defaultAutoRemove);
    EXPECT_EQ(o.defaultOutputFolderType, 0);
    EXPECT_EQ(o.defaultOutputFolder, "");
    EXPECT_TRUE(o.showSaveOptionsDialog);
    EXPECT_TRUE(o.showSplashScreen);
    EXPECT_FALSE(o.autoRestoreQueueWindow);
    EXPECT_EQ(o.defaultProfileMethod, 0);
    EXPECT_EQ(o.defaultProfile, "");
    EXPECT_FALSE(o.defaultAutoFineTune);
    EXPECT_EQ(o.defaultPresetMethod, 0);
    EXPECT_EQ(o.defaultPreset, "");
    EXPECT_EQ(o.priority, 2);
}

TEST_F(OptionsTest, EveryKeySurvivesSaveAndLoad)
{
    // Keeps the GPU keys out of the round trip; with GPU use on, save writes them too.
    ActiveGPUSettings.enabled = 0;
    DovrinOptions o;
    o.load(store.get());
    // Each value set from here on differs from its default, such as 3 threads against 4 or quality
    // 77 against 91. A key that save drops or load ignores would come back as the default and fail
    // below.
    o.allowOverwritingFiles = true;
    o.preserveFileTimestamp = true;
    o.numThreads = 3;
    o.outputBitDepth = 2;
    o.suffix = "_clean";
    o.outputFormat = 4;
    o.jpegQuality = 77;
    o.pngCompression = 2;
    o.storeModelImage = false;
    o.showProfilingWarnings = false;
    o.profileFolder = "/p r";
    o.presetFolder = "/q s";
    o.autoZoomToFit = false;
    o.showToolHints = false;
    o.matchingFolder = "/m";
    o.devicePriority = 0;
    o.isoPriority = 3;
    o.compressionPriority = 2;
    o.resolutionPriority = 0;
    o.sharpnessPriority = 3;
    o.exposurePriority = 2;
    o.matchFromImageFolder = true;
    o.smartProfileKind = 2;
    o.navigatorPosition = 1;
    o.tempFolder = "/tmp/swap/";
    o.defaultAutoSave = true;
    o.defaultAutoRemove = true;
    o.defaultOutputFolderType = 1;
    o.defaultOutputFolder = "/out";
    o.showSaveOptionsDialog = false;
    o.showSplashScreen = false;
    o.autoRestoreQueueWindow = true;
    o.defaultProfileMethod = 3;
    o.defaultProfile = "/a.dnp";
    o.defaultAutoFineTune = true;
    o.defaultPresetMethod = 1;
    o.defaultPreset = "/b.dfp";
    o.priority = 3;
    o.save(store.get());

    // A second object can get the values from the store alone. Both objects share one QSettings,
    // which can answer from memory, so this proves the keys and conversions, not the file on disk.
    DovrinOptions l;
    l.load(store.get());
    EXPECT_TRUE(l.allowOverwritingFiles);
    EXPECT_TRUE(l.preserveFileTimestamp);
    EXPECT_EQ(l.numThreads, 3);
    EXPECT_EQ(l.outputBitDepth, 2);
    EXPECT_EQ(l.suffix, "_clean");
    EXPECT_EQ(l.outputFormat, 4);
    EXPECT_EQ(l.jpegQuality, 77);
    EXPECT_EQ(l.pngCompression, 2);
    EXPECT_FALSE(l.storeModelImage);
    EXPECT_FALSE(l.showProfilingWarnings);
    EXPECT_EQ(l.profileFolder, "/p r");
    EXPECT_EQ(l.presetFolder, "/q s");
    EXPECT_FALSE(l.autoZoomToFit);
    EXPECT_FALSE(l.showToolHints);
    EXPECT_EQ(l.matchingFolder, "/m");
    EXPECT_EQ(l.devicePriority, 0);
    EXPECT_EQ(l.isoPriority, 3);
    EXPECT_EQ(l.compressionPriority, 2);
    EXPECT_EQ(l.resolutionPriority, 0);
    EXPECT_EQ(l.sharpnessPriority, 3);
    EXPECT_EQ(l.exposurePriority, 2);
    EXPECT_TRUE(l.matchFromImageFolder);
    EXPECT_EQ(l.smartProfileKind, 2);
    EXPECT_EQ(l.navigatorPosition, 1);
    EXPECT_EQ(l.tempFolder, "/tmp/swap/");
    EXPECT_TRUE(l.defaultAutoSave);
    EXPECT_TRUE(l.defaultAutoRemove);
    EXPECT_EQ(l.defaultOutputFolderType, 1);
    EXPECT_EQ(l.defaultOutputFolder, "/out");
    EXPECT_FALSE(l.showSaveOptionsDialog);
    EXPECT_FALSE(l.showSplashScreen);
    EXPECT_TRUE(l.autoRestoreQueueWindow);
    EXPECT_EQ(l.defaultProfileMethod, 3);
    EXPECT_EQ(l.defaultProfile, "/a.dnp");
    EXPECT_TRUE(l.defaultAutoFineTune);
    EXPECT_EQ(l.defaultPresetMethod, 1);
    EXPECT_EQ(l.defaultPreset, "/b.dfp");
    EXPECT_EQ(l.priority, 3);
}

TEST_F(OptionsTest, StoredValuesOutOfRangeAreCorrectedOnLoad)
{
    ActiveGPUSettings.enabled = 0;
    // load puts the default in place of a number out of range and does not clamp it: quality 120
    // becomes 91, compression -1 becomes 6 and format 9 becomes 2.
    store->setValue("DefOutputFolderType", 5);
    store->setValue("DefOutputDir", "");
    store->setValue("CurImageSaveDir", "/last/saved");
    store->setValue("DefOutputFormat", 9);
    store->setValue("DefJpegQuality", 120);
    store->setValue("DefPngCompression", -1);
    store->setValue("DefOutputBitDepth", 4);
    DovrinOptions o;
    o.load(store.get());
    EXPECT_EQ(o.defaultOutputFolderType, 0);
    EXPECT_EQ(o.defaultOutputFolder, "/last/saved");
    EXPECT_EQ(o.outputFormat, 2);
    EXPECT_EQ(o.jpegQuality, 91);
    EXPECT_EQ(o.pngCompression, 6);
    EXPECT_EQ(o.outputBitDepth, 0);
}

TEST_F(OptionsTest, ApplyBoundsTheThreadCountByTheProcessors)
{
    ActiveGPUSettings.enabled = 0;
    // load keeps a count above the number of processors; the bound comes when apply sets
    // WorkerThreadCount. With 8 processors, 64 becomes 8, 0 is raised to 1 and 5 passes unchanged.
    store->setValue("NumThreads", 64);
    DovrinOptions o;
    o.load(store.get());
    EXPECT_EQ(o.numThreads, 64);
    o.apply();
    EXPECT_EQ(WorkerThreadCount.load(), 8);
    o.numThreads = 0;
    o.apply();
    EXPECT_EQ(WorkerThreadCount.load(), 1);
    o.numThreads = 5;
    o.apply();
    EXPECT_EQ(WorkerThreadCount.load(), 5);
}

TEST_F(OptionsTest, GpuKeysAreLeftAloneWhileGpuUseIsOff)
{
    ActiveGPUSettings.enabled = 0;
    store->setValue("GPUDevices", "Some Card=1,50");
    DovrinOptions o;
    o.load(store.get());
    // Gives save a GPU value to write, so the absent key below means that save skipped it.
    o.gpuSettings.useOnlyGPU = 1;
    o.save(store.get());
    EXPECT_EQ(store->value("GPUDevices").toString(), "Some Card=1,50");
    EXPECT_FALSE(store->contains("UseOnlyGPU"));

    // With GPU use on both keys are written.
    ActiveGPUSettings.enabled = 1;
    DovrinOptions on;
    on.load(store.get());
    on.save(store.get());
    EXPECT_TRUE(store->contains("UseOnlyGPU"));
}

TEST_F(OptionsTest, ThreadPriorityFollowsThePriorityOption)
{
    struct Case {
        int priority;
        QThread::Priority interactive;
        QThread::Priority queue;
    };
    // The queue runs one step below interactive work for options 1 and 2, and level with it for 3.
    // The value 7 matches no other row and gets the result of 1.
    const Case cases[] = {
        {1, QThread::LowestPriority, QThread::IdlePriority},
        {2, QThread::LowPriority, QThread::LowestPriority},
        {3, QThread::NormalPriority, QThread::NormalPriority},
        {7, QThread::LowestPriority, QThread::IdlePriority},
    };
    DovrinOptions o;
    for (const Case& c : cases) {
        o.priority = c.priority;
        EXPECT_EQ(ThreadPriorityFor(o, true), c.interactive) << c.priority;
        EXPECT_EQ(ThreadPriorityFor(o, false), c.queue) << c.priority;
    }
}

TEST_F(OptionsTest, SavedTextsReadBackEqualThroughTheCommandLineReader)
{
    ActiveGPUSettings.enabled = 0;
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, "org.dovrin", "Dovrin SL");
    // Without fallbacks a lookup stops at this one file, so system-wide or organization-wide
    // values cannot slip into the options.
    native.setFallbacksEnabled(false);
    DovrinOptions o;
    o.load(&native);
    // These texts hold characters that the INI format quotes or escapes: commas, which otherwise
    // separate list items, double quotes, semicolons, equals signs, backslashes and letters
    // outside ASCII. The reader must undo exactly what QSettings wrote.
    o.suffix = "_a, \"b\" é";
    o.defaultOutputFolder = "/home/u/My Pictures, \"best\"/été";
    o.matchingFolder = "/p/with;semi=equals\\back";
    o.defaultPreset = "/x/'single' #hash.dfp";
    o.numThreads = 3;
    o.jpegQuality = 80;
    o.save(&native);
    // QSettings may hold changes in memory, so they are written out before the other reader opens
    // the file.
    native.sync();
    ASSERT_EQ(native.fileName(), env.userFile());

    Dovrin::RegistryReader reader(env.userFile().toStdString());
    ASSERT_TRUE(reader.Open());
    // fromStdString expects UTF-8, so the accented letters match only if the reader returns UTF-8.
    EXPECT_EQ(QString::fromStdString(reader.ReadString("FilteredSuffix", "")), o.suffix);
    EXPECT_EQ(QString::fromStdString(reader.ReadString("DefOutputDir", "")), o.defaultOutputFolder);
    EXPECT_EQ(QString::fromStdString(reader.ReadString("MatchingProfileDir", "")), o.matchingFolder);
    EXPECT_EQ(QString::fromStdString(reader.ReadString("DefaultPreset", "")), o.defaultPreset);
    // The fallback differs from the saved value, here and for the quality and the flag, so a
    // missing key cannot pass for a correct read.
    EXPECT_EQ(reader.ReadInt("NumThreads", 0), 3);
    EXPECT_EQ(reader.ReadInt("DefJpegQuality", 0), 80);
    EXPECT_EQ(reader.ReadBool("PreserveFileTimestamp", true), false);
}

} // namespace
