// The built-in resource blocks, the English translation and the benchmark
// message registry.
#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/BenchmarkRegistry.h"
#include "shell/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "shell/ShellTestEnv.h"
#include "shell/SystemSetup.h"

#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QResource>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QImage>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Every image of the six blocks, by the names the program uses.
const char* const Block1[] = {
    "AutoComplete", "AutoFineTune", "AutoMatch", "AutoMatch2", "b00", "b01", "b02", "b03", "b04", "b05",
    "b06", "b07", "b08", "b09", "b10", "b11", "b12", "b13", "b14", "b15", "b_hole", "b_hole_start",
    "Brightness", "BrightnessAdjusted", "CalibrationTarget", "ChannelBlue", "ChannelCb",
    "ChannelCbFreq_16x14", "ChannelCr", "ChannelCrFreq_16x14", "ChannelGreen", "ChannelRed", "ChannelRGB",
    "ChannelRGB_16x14", "ChannelY", "ChannelYCrCb_16x14", "ChannelYFreq_16x14", "CheckBoxChecked",
    "CheckBoxCheckedDisabled", "CheckBoxCheckedHover", "CheckBoxCheckedPressed", "CheckBoxUnchecked",
    "CheckBoxUncheckedDisabled", "CheckBoxUncheckedHover", "CheckBoxUncheckedPressed", "CrossCursorWin",
    "HFImage", "HFSSImage", "HideNavigatorL", "HideTaskPanel", "Info", "InfoWhite", "InputPage", "LFImage",
    "LFSSImage", "ManualFineTune", "MFImage", "MFSSImage", "Mode1+3", "Mode1+3_16x15", "Mode2x2",
    "Mode2x2_16x15", "ModeNormal", "ModeNormal_16x15", "MoveNavigatorBL", "MoveNavigatorTL", "OpenInputImage",
    "OutputPage", "PopupDropdownArrowWhite", "PresetOpen", "PresetOpenLong", "PresetPopupButton",
    "PresetPopupButtonLight", "PresetSave", "Preview", "PreviewPage", "ProfileOpen", "ProfileOpenLong",
    "ProfilePopupButton", "ProfilePopupButtonLight", "ProfileSave", "RadioButtonChecked",
    "RadioButtonCheckedDisabled", "RadioButtonCheckedHover", "RadioButtonCheckedPressed",
    "RadioButtonUnchecked", "RadioButtonUncheckedDisabled", "RadioButtonUncheckedHover",
    "RadioButtonUncheckedPressed", "SaveOutputImage", "ScrollDarkDown", "ScrollDarkLeft", "ScrollDarkRight",
    "ScrollDarkUp", "ShowNavigatorBottomL", "ShowNavigatorFillerL", "ShowNavigatorL", "ShowNavigatorTopL",
    "ShowTaskPanel", "SpinDarkDown", "SpinDarkDownPressed", "SpinDarkUp", "SpinDarkUpPressed", "TrashBlue",
    "TrashViolet", "Undo", "y00", "y01", "y02", "y03", "y04", "y05", "y06", "y07", "y08", "y09", "y10", "y11",
    "y12", "y13", "y14", "y15", "y_hole", "y_hole_start",
};
// The split by block matters below: images of blocks 2 and 6 still load after DoneSystemData,
// those of blocks 1 and 5 do not.
const char* const Block2[] = {"AutoProfile", "AutoProfile2", "ProfilePage"};
const char* const Block3[] = {"016x016", "032x032", "048x048", "064x064", "128x128", "256x256"};
const char* const Block5[] = {"Logo", "LogoBottom1", "LogoBottom2"};
const char* const Block6[] = {
    "AddAndSetup", "AddDir", "AddTaskError", "AddTaskWarning", "AutoRemove", "AutoSave", "LEDDarkGreen",
    "LEDGray", "LEDGreen", "LEDRed", "Pause", "Saved", "SmallAutoSave", "StatusChangedByUser", "StatusDone",
    "StatusDoneAndSaved", "StatusEmpty", "StatusNotReady", "StatusProcessing", "StatusReady", "TaskDelete",
    "TaskEdit", "TaskEditThumbIcon", "TaskNew",
};

// Turns the bare names into resource paths, table by table. Block5 lives under /ProductImages and
// the others under /new/prefix1, so Logo becomes :/ProductImages/Logo.png.
QStringList AllImagePaths()
{
    QStringList paths;
    for (const char* name : Block1)
        paths << QString(":/new/prefix1/%1.png").arg(name);
    for (const char* name : Block2)
        paths << QString(":/new/prefix1/%1.png").arg(name);
    for (const char* name : Block3)
        paths << QString(":/new/prefix1/%1.png").arg(name);
    for (const char* name : Block5)
        paths << QString(":/ProductImages/%1.png").arg(name);
    for (const char* name : Block6)
        paths << QString(":/new/prefix1/%1.png").arg(name);
    return paths;
}

// A real picture: loads, and is not one flat colour.
void ExpectDrawnImage(const QString& path)
{
    const QImage image(path);
    // A null image has no pixel to read, so the helper returns here. The assertion leaves this
    // function alone, and the caller goes on to the next path.
    ASSERT_FALSE(image.isNull()) << qPrintable(path);
    // One pixel that differs from the top left one is enough, and both loops stop there. A picture
    // of one colour is scanned to its end and fails.
    const QRgb first = image.pixel(0, 0);
    bool varies = false;
    for (int y = 0; y < image.height() && !varies; ++y)
        for (int x = 0; x < image.width() && !varies; ++x)
            varies = image.pixel(x, y) != first;
    EXPECT_TRUE(varies) << qPrintable(path) << " is blank";
}

void ExpectAllResources()
{
    const QStringList paths = AllImagePaths();
    // Guards the tables themselves: 124 + 3 + 6 + 3 + 24 names give 160, so a dropped entry shows
    // up even if the remaining images load.
    EXPECT_EQ(paths.size(), 160);
    for (const QString& path : paths) {
        ExpectDrawnImage(path);
        EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::NoCompression) << qPrintable(path);
    }
    EXPECT_TRUE(QFile::exists(":/translations/dv_en.qm"));
    EXPECT_EQ(QResource(":/translations/dv_en.qm").compressionAlgorithm(), QResource::NoCompression);
}

// Takes the resource blocks through a life cycle: present at first, present after InitSystemData,
// partly gone after DoneSystemData, back after a second start. A failed check does not end the
// test, so the clean-up at the end is still reached.
TEST(ShellResources, EveryImageAndTheTranslationLoadBeforeAndAfterStartUp)
{
    ExpectAllResources();
    // The temporary user and the options come before InitSystemData, so start-up finds redirected
    // folders and a valid gOptions.
    ShellTestEnv env;
    gOptions = new DovrinOptions;
    InitSystemData();
    ExpectAllResources();
    DoneSystemData();

    // Blocks 2 and 6 stay until the process ends; 1, 3, 4 and 5 are gone.
    EXPECT_TRUE(QImage(":/new/prefix1/InputPage.png").isNull());
    EXPECT_TRUE(QImage(":/ProductImages/Logo.png").isNull());
    EXPECT_FALSE(QFile::exists(":/translations/dv_en.qm"));
    EXPECT_FALSE(QImage(":/new/prefix1/AutoProfile.png").isNull());
    EXPECT_FALSE(QImage(":/new/prefix1/TaskNew.png").isNull());

    // A new start brings them back.
    InitSystemData();
    EXPECT_FALSE(QImage(":/new/prefix1/InputPage.png").isNull());
    DoneSystemData();
    // The second DoneSystemData has dropped blocks again. They are registered once more because
    // another test in this process loads the translation from them.
    RegisterResourceBlocks();
    delete gOptions;
    gOptions = nullptr;
}

TEST(ShellResources, BuildPutsPresetsGuideAndTextsIntoTheResourcesFolder)
{
    // The build tree has the installed shape: <build>/gui/bin beside
    // <build>/gui/share/dovrin.
    const QString folder = QStringLiteral(DOVRIN_BINARY_DIR "/gui/share/dovrin");
    QFile guide(folder + "/Dovrin.pdf");
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    // A PDF file opens with these five bytes; together with the size check this rules out an empty
    // or placeholder file.
    EXPECT_TRUE(guide.read(5) == "%PDF-");
    EXPECT_GT(guide.size(), 10000);
    EXPECT_TRUE(QFile::exists(folder + "/ReadMe.txt"));
    EXPECT_TRUE(QFile::exists(folder + "/WhatsNew.txt"));
    // Sorted by name, the listing can be compared as a whole, so an extra preset fails just like a
    // missing one.
    const QStringList names = QDir(folder + "/Presets").entryList({"*.dfp"}, QDir::Files, QDir::Name);
    EXPECT_EQ(names, QStringList({"Default.dfp", "Filter and sharpen image.dfp", "Light noise reduction.dfp",
                                  "Strong noise reduction.dfp"}));
    for (const QString& name : names) {
        FilterPreset preset;
        const QString path = folder + "/Presets/" + name;
        // Zero is the result expected of a successful load. encodeName gives the path in the bytes
        // the file system uses, and its temporary buffer lives until the call returns.
        EXPECT_EQ(LoadFilterPreset(preset, QFile::encodeName(path).constData()), 0) << qPrintable(name);
    }
}

// The presets kept in the repository are the preset writer's own output:
// written again, every file has the same bytes, and nothing is missing or
// left over on either side.
TEST(ShellResources, DefaultPresetsAreTheWritersBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Turns off leak reports if the writer is built with AddressSanitizer: a leak found at exit
    // would change the exit code and fail the check below, even with correct presets.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(DOVRIN_WRITE_DEFAULT_PRESETS), {dir.path()});
    // The wait also returns false when the program could not start, so the exit code is read only
    // after a real finish within 60 seconds.
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();

    const QDir kept(QStringLiteral(DOVRIN_SOURCE_DIR "/resources/presets"));
    const QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Both listings are sorted and unfiltered, so a stray file on either side breaks the equality.
    // The count of 4 then rules out two empty folders agreeing with each other.
    EXPECT_EQ(kept.entryList(QDir::Files, QDir::Name), written);
    EXPECT_EQ(written.size(), 4);
    for (const QString& name : written) {
        QFile a(dir.path() + "/" + name);
        QFile b(kept.filePath(name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << qPrintable(name);
        EXPECT_TRUE(a.readAll() == b.readAll()) << qPrintable(name);
    }

    // What the names promise, as the writer sets it: the light preset reduces
    // every band less, the strong one reduces luminance fully, the sharpening
    // one sharpens luminance, and each differs from the default in that only.
    auto load = [&](const char* name) {
        FilterPreset preset;
        // A fatal assertion cannot stand here, because it returns no value and this lambda must
        // return a preset. A failed load is reported and the test goes on.
        EXPECT_EQ(LoadFilterPreset(preset, QFile::encodeName(kept.filePath(name)).constData()), 0) << name;
        return preset;
    };
    const FilterPreset standard = load("Default.dfp");
    const FilterPreset light = load("Light noise reduction.dfp");
    const FilterPreset strong = load("Strong noise reduction.dfp");
    const FilterPreset sharpen = load("Filter and sharpen image.dfp");
    const FilterPreset expected = FilterPreset::Default(1);
    // Compares raw memory, so the loaded preset must match the built-in default bit for bit, with
    // no tolerance for its floating-point fields.
    EXPECT_EQ(std::memcmp(&standard, &expected, sizeof(FilterPreset)), 0);
    for (int b = 0; b < FilterPreset::BandCount; ++b)
        EXPECT_LT(light.bandReduction[b], standard.bandReduction[b]);
    EXPECT_GT(strong.channelReduction[0], standard.channelReduction[0]);
    // Sharpening is checked in two parts: the channel 0 switch is on here and off in the default,
    // and the first band has an amount above zero.
    EXPECT_EQ(sharpen.channelSharpen[0], 1);
    EXPECT_EQ(standard.channelSharpen[0], 0);
    EXPECT_GT(sharpen.bandSharpening[0], 0.0f);
}

TEST(ShellResources, TranslatorGivesSingularAndPluralTitles)
{
    QTranslator translator;
    // QTranslator tries the name with .qm added when the bare name is not found. A failure ends
    // the test before anything is installed.
    ASSERT_TRUE(translator.load(":/translations/dv_en"));
    // Without an installed translator the source text would come back, as in "1 CPU core(s)".
    QCoreApplication::installTranslator(&translator);
    auto cores = [](int n) {
        // The count does two jobs: it replaces %n and selects the singular or plural text, so 1
        // gives "1 CPU core" and 4 gives "4 CPU cores".
        return QCoreApplication::translate("FiltrationTaskEditorForm", "%n CPU core(s)", nullptr, n);
    };
    auto gpus = [](int n) { return QCoreApplication::translate("FiltrationTaskEditorForm", "%n GPU(s)", nullptr, n); };
    EXPECT_EQ(cores(1), "1 CPU core");
    EXPECT_EQ(cores(4), "4 CPU cores");
    EXPECT_EQ(gpus(1), "1 GPU");
    EXPECT_EQ(gpus(2), "2 GPUs");
    // With no GPU the title leaves that part out; with 2 it adds "and 2 GPUs" after the processor
    // count.
    EXPECT_EQ(FiltrationTaskEditorForm::composeTitle(1, 0, false, -1, QString()), "Dovrin (64-bit; using 1 CPU core)");
    EXPECT_EQ(FiltrationTaskEditorForm::composeTitle(8, 2, false, -1, QString()),
              "Dovrin (64-bit; using 8 CPU cores and 2 GPUs)");
    // Uninstalled so that later tests get the untranslated texts again.
    QCoreApplication::removeTranslator(&translator);
}

TEST(ShellResources, ConstantsHaveTheirValues)
{
    // QColor equality compares the stored components, so a change of one step in a single channel
    // fails.
    EXPECT_EQ(AccentColor, QColor(255, 137, 77));
    EXPECT_EQ(StatusLightRedColor, QColor(255, 147, 147));
    EXPECT_EQ(StatusRedColor, QColor(255, 6, 5));
    EXPECT_EQ(StatusYellowColor, QColor(255, 221, 80));
    EXPECT_TRUE(FolderDialogFlags.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(ImageBrowserNameFilters.isEmpty());
}

TEST(ShellResources, BenchmarkMessagesReachOnlyTheRunnersOfTheirBenchmark)
{
    // The address of each variable identifies a benchmark; its value plays no part. Two runners
    // share benchA, so one message must reach both.
    int benchA = 0;
    int benchB = 0;
    BenchmarkRunnerBase first(&benchA);
    BenchmarkRunnerBase second(&benchA);
    BenchmarkRunnerBase other(&benchB);
    QSignalSpy spyFirst(&first, &BenchmarkRunnerBase::messageLogged);
    QSignalSpy spySecond(&second, &BenchmarkRunnerBase::messageLogged);
    QSignalSpy spyOther(&other, &BenchmarkRunnerBase::messageLogged);

    // Logged on a worker thread; the runners get it on theirs.
    int delivered = 0;
    std::thread worker([&] { delivered = BenchmarkRegistry::Deliver(&benchA, "pass 1: 12.5 MP/s"); });
    // Joining first makes the worker's write to delivered visible here, so reading it is no data
    // race.
    worker.join();
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(spyFirst.count(), 0);  // posted, not called across threads
    // Runs the posted messages on this thread, which created the runners.
    QCoreApplication::processEvents();
    ASSERT_EQ(spyFirst.count(), 1);
    ASSERT_EQ(spySecond.count(), 1);
    EXPECT_EQ(spyFirst.at(0).at(0).toString(), "pass 1: 12.5 MP/s");
    EXPECT_EQ(spyOther.count(), 0);
}

// Destroys a registered runner while a worker keeps delivering to its benchmark. The counter paces
// the two threads: deliveries are under way before the delete and go on after it.
TEST(ShellResources, RunnerDestroyedDuringADeliveryLeavesAfterIt)
{
    int bench = 0;
    auto* leaving = new BenchmarkRunnerBase(&bench);
    std::atomic<bool> destroyed{false};
    std::atomic<int> deliveries{0};
    std::atomic<bool> stop{false};
    // Many deliveries on a worker while the main thread destroys a runner:
    // each delivery sees the runner whole or not at all.
    std::thread worker([&] {
        while (!stop.load()) {
            BenchmarkRegistry::Deliver(&bench, "tick");
            deliveries.fetch_add(1);
        }
    });
    // Waits for 50 finished deliveries, so the worker is surely in its loop when the delete comes.
    while (deliveries.load() < 50)
        std::this_thread::yield();
    delete leaving;
    destroyed.store(true);
    // Another 50 deliveries show that the worker is not stuck and that Deliver copes with a
    // benchmark that has no runner left. If the count here is 120, the wait ends at 170.
    const int after = deliveries.load();
    while (deliveries.load() < after + 50)
        std::this_thread::yield();
    // Must come before join, since the worker leaves its loop on this flag alone.
    stop.store(true);
    worker.join();
    EXPECT_EQ(BenchmarkRegistry::RunnerCount(&bench), 0);
    EXPECT_GE(deliveries.load(), after + 50);
    // A delivery that posted to the runner after its memory was freed would
    // be a use after free (the sanitizer build stops on it); nothing posted
    // to the gone runner is left to deliver.
    QCoreApplication::processEvents();
    EXPECT_TRUE(destroyed.load());
}

} // namespace
