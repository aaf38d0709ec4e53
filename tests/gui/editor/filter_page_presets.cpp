// The filter settings page's preset commands: load and save with their
// folders, names and error messages, the resets, and the default preset of
// a new source image.
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

#include "FilterPageTestKit.h"
#include "widgets/RichText.h"

namespace {

// Runs the page's preset commands against real files in a temporary folder, with the file dialogs
// and message boxes answered by a FileDialogResponder. A test queues answers, calls the command,
// then compares the logged requests and box texts, the remembered folders, the task's record and
// the name fields. With no answer queued a dialog counts as cancelled. Folders and options live in
// globals, so SetUp clears the folders before it builds the window.
struct PresetsTest : ::testing::Test {
    EditorTestEnv env;
    DVTask task;
    // Has to precede the scope object below, which keeps its address: members are destroyed in
    // reverse order, so the scope ends while the responder still exists.
    FileDialogResponder responder;
    ScopedModalResponder scope{&responder};
    std::unique_ptr<FilterTestWindow> win;
    PreviewPage* page = nullptr;

    void SetUp() override
    {
        GiveNoisySourceAndProfile(task, 96, 96);
        *gOpenSaveDirs = DVOpenSaveDirs();
        win = std::make_unique<FilterTestWindow>(&task, 1);
        page = win->page;
    }
    // Only builds the name and creates nothing, so tests also use it for files and folders that
    // must be missing.
    QString path(const QString& name) const { return env.dir.path() + "/" + name; }
    // Unlike path(), makes sure the folder exists.
    QString folder(const QString& name) const
    {
        QDir(env.dir.path()).mkpath(name);
        return path(name);
    }
    // Touches noise values, a channel switch and other fields in one go, so a command that drops
    // part of the record is noticed. It also leaves the preset marked as modified. The level 1.35
    // is the tracer later tests look for, shown as "+35%".
    void tweak()
    {
        FilterPreset p = *task.filterSettings();
        p.bandNoiseLevel[2] = 1.35f;
        p.channelReduction[1] = 0.85f;
        p.bandScaleFactor = 0.5f;
        p.channelSharpen[2] = 1;
        p.wideEnergyGate = 0;
        task.SetFilterSettings(p, false);
    }
};

QString LoadError(const QString& path, const QString& reason)
{
    // Rebuilds the whole expected message with native separators. The space after the line break
    // is part of the load text; the save message has none.
    return ToRichText("Dovrin tried to load filter preset from file:\n " + QDir::toNativeSeparators(path) + ".\n\n" +
                      reason);
}

}  // namespace

TEST_F(PresetsTest, SaveProposesTheNameInTheLastSaveFolder)
{
    const QString first = folder("first");
    // Saving gives the task its preset name, from which the dialog's proposal "Portrait.dfp" is
    // taken.
    ASSERT_EQ(task.SavePreset(first + "/Portrait.dfp"), 0);
    const QString saves = folder("saves");
    // The save and open folders differ on purpose, so the request shows which one was used.
    gOpenSaveDirs->presetSaveDir = saves;
    gOpenSaveDirs->presetOpenDir = first;
    tweak();
    const FilterPreset before = *task.filterSettings();

    page->savePreset();  // cancelled
    ASSERT_EQ(responder.saveRequests.size(), 1);
    // Each request is logged as title, start path and file filter joined by bars, so one
    // comparison covers all three.
    EXPECT_EQ(responder.saveRequests[0],
              "Save Filter Preset As|" + saves + "/Portrait.dfp|Dovrin Filter Preset (*.dfp)");
    // Cancelling must leave the folders, the modified flag and the record as they were.
    EXPECT_EQ(gOpenSaveDirs->presetSaveDir, saves);
    EXPECT_EQ(gOpenSaveDirs->presetOpenDir, first);
    EXPECT_TRUE(task.presetModified());
    EXPECT_EQ(std::memcmp(&before, task.filterSettings(), sizeof before), 0);

    // A save folder that no longer exists falls back to the open folder.
    gOpenSaveDirs->presetSaveDir = path("gone");
    page->savePreset();
    EXPECT_EQ(responder.saveRequests[1], "Save Filter Preset As|" + first + "/Portrait.dfp|Dovrin Filter Preset (*.dfp)");
}

TEST_F(PresetsTest, SavedNamesGetTheSuffixOnceAndReloadTheSameRecord)
{
    tweak();
    const QString out = folder("out");
    // The upper-case suffix already counts as one, so nothing may be appended.
    responder.saveAnswers = {out + "/x.DFP"};
    page->savePreset();
    EXPECT_TRUE(QFile::exists(out + "/x.DFP"));
    EXPECT_FALSE(QFile::exists(out + "/x.DFP.dfp"));
    EXPECT_EQ(task.presetName(), out + "/x.DFP");
    EXPECT_FALSE(task.presetModified());
    // A successful save moves both folders, so the next load starts where the file was just
    // written.
    EXPECT_EQ(gOpenSaveDirs->presetSaveDir, out);
    EXPECT_EQ(gOpenSaveDirs->presetOpenDir, out);
    // The name field drops folder and suffix, and the star is gone because the preset is no longer
    // modified.
    EXPECT_EQ(win->advanced()->presetNameEdit->fileNameLabel()->text(), QStringLiteral("x"));

    responder.saveAnswers = {out + "/y"};
    page->savePreset();
    EXPECT_TRUE(QFile::exists(out + "/y.dfp"));
    // The task takes the name with the added suffix, not the one typed in the dialog.
    EXPECT_EQ(task.presetName(), out + "/y.dfp");
    EXPECT_EQ(win->advanced()->presetNameEdit->fileNameLabel()->text(), QStringLiteral("y"));
    EXPECT_TRUE(responder.boxes.isEmpty());

    // Loaded into a fresh task through the page's open command.
    DVTask fresh;
    GiveNoisySourceAndProfile(fresh, 64, 64);
    win->setTask(&fresh);
    // The file was written from the fixture's task, so loading it into another task tests the full
    // round trip.
    responder.openAnswers = {out + "/y.dfp"};
    page->loadPreset();
    ASSERT_EQ(responder.openRequests.size(), 1);
    EXPECT_EQ(responder.openRequests[0], "Load Filter Preset|" + out + "|Dovrin Filter Preset (*.dfp)");
    // A bytewise comparison covers the whole record, including fields no control shows.
    EXPECT_EQ(std::memcmp(fresh.filterSettings(), task.filterSettings(), sizeof(FilterPreset)), 0);
    EXPECT_FALSE(fresh.presetModified());
    EXPECT_EQ(win->advanced()->lowPercentNLLabel->text(), QStringLiteral("+35%"));
    // The local task is destroyed before the fixture's window, so the window goes back to the
    // lasting one.
    win->setTask(&task);
}

TEST_F(PresetsTest, LoadErrorsNameTheFileAndReason)
{
    const QString missing = path("nowhere/missing.dfp");
    responder.openAnswers = {missing};
    const FilterPreset before = *task.filterSettings();
    page->loadPreset();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, QStringLiteral("Information"));
    EXPECT_EQ(responder.last().text, LoadError(missing, "Specified file does not exist on the hard drive."));
    // The folder is remembered although the load failed, even when it does not exist.
    EXPECT_EQ(gOpenSaveDirs->presetOpenDir, path("nowhere"));
    // A failed load must leave both the settings and the preset name alone.
    EXPECT_EQ(std::memcmp(&before, task.filterSettings(), sizeof before), 0);
    EXPECT_EQ(task.presetName(), QStringLiteral("default"));

    // Not a preset.
    QFile junk(path("junk.dfp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(40, 'j'));
    // Closing flushes the bytes, so the load sees the full 40.
    junk.close();
    // With a path given, the page skips the dialog and loads directly.
    page->loadPreset(path("junk.dfp"));
    ASSERT_EQ(responder.boxes.size(), 2);
    // Compares only the first 40 characters, because the exact reason is left open here. The next
    // check merely rules out the missing-file reason.
    EXPECT_TRUE(responder.last().text.startsWith(LoadError(path("junk.dfp"), "").left(40)));
    EXPECT_NE(responder.last().text, LoadError(path("junk.dfp"), "Specified file does not exist on the hard drive."));

    // Cancelling changes no folder.
    gOpenSaveDirs->presetOpenDir = env.dir.path();
    // The one queued answer was used up by the first load, so this dialog is cancelled.
    page->loadPreset();
    EXPECT_EQ(gOpenSaveDirs->presetOpenDir, env.dir.path());
    EXPECT_EQ(responder.boxes.size(), 2);
}

TEST_F(PresetsTest, UnwritableTargetKeepsNameAndChangedFlag)
{
    tweak();
    // None of the parent folders exist, so the file cannot be created.
    const QString target = path("no/such/folder/p.dfp");
    responder.saveAnswers = {target};
    page->savePreset();
    ASSERT_EQ(responder.boxes.size(), 1);
    const QString reason = responder.last().text;
    // Either wording is accepted, because the test does not fix at which stage of saving the
    // failure is noticed.
    EXPECT_TRUE(reason == ToRichText("Dovrin tried to save filter preset to file:\n" + QDir::toNativeSeparators(target) +
                                     ".\n\nCannot write to specified file because it is used by another application.") ||
                reason == ToRichText("Dovrin tried to save filter preset to file:\n" + QDir::toNativeSeparators(target) +
                                     ".\n\nError during saving preset to the hard drive."))
        << reason.toStdString();
    EXPECT_EQ(task.presetName(), QStringLiteral("default"));
    // The changes are still unsaved, so the flag and the star in the name field must stay.
    EXPECT_TRUE(task.presetModified());
    EXPECT_EQ(win->advanced()->presetNameEdit->fileNameLabel()->text(), QStringLiteral("default *"));
}

TEST_F(PresetsTest, ResetAllResetsNoiseThenSharpening)
{
    tweak();
    FilterPreset p = *task.filterSettings();
    p.bandSharpening[1] = 0.8f;
    task.SetFilterSettings(p, false);
    QList<FilterPreset> seen;
    // Copies the record at the moment of each signal. Reading it afterwards would show only the
    // final state, not the step between the two resets.
    QObject::connect(&task, &DVTask::presetChanged, [&](DVTask* t, bool, bool, bool) { seen << *t->filterSettings(); });
    win->advanced()->resetButton->click();
    // Both entries are indexed below, so the test stops here if one is missing.
    ASSERT_EQ(seen.size(), 2);
    // After the first change the noise part is back, the sharpening not yet.
    EXPECT_FLOAT_EQ(seen[0].bandNoiseLevel[2], 1.0f);
    // The order is visible here: at the first signal the sharpening still holds 0.8.
    EXPECT_FLOAT_EQ(seen[0].bandSharpening[1], 0.8f);
    EXPECT_FLOAT_EQ(seen[1].bandSharpening[1], 0.0f);
    EXPECT_FLOAT_EQ(seen[1].channelReduction[1], 1.0f);

    seen.clear();
    tweak();
    // Drops the signal that tweak() itself caused, so only the reset commands are counted.
    seen.clear();
    page->resetSharpeningSettings();
    ASSERT_EQ(seen.size(), 1);
    // Resetting the sharpening leaves the noise level at 1.35.
    EXPECT_FLOAT_EQ(seen[0].bandNoiseLevel[2], 1.35f);
    page->resetFilterSettings();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FLOAT_EQ(seen[1].bandNoiseLevel[2], 1.0f);
}

TEST_F(PresetsTest, DefaultPresetAppliesToANewSource)
{
    const QString saved = path("house.dfp");
    tweak();
    // Saves 1.35 and then resets to 1.0, so the value alone later tells whether the preset was
    // loaded.
    ASSERT_EQ(task.SavePreset(saved), 0);
    task.ResetFilterSettings(true);

    // Method 0: a new source keeps the settings.
    TestOptions().defaultPresetMethod = 0;
    // The path is valid even under method 0, which proves that the method decides and not the
    // presence of a path.
    TestOptions().defaultPreset = saved;
    win->emitSrcImageChanged();
    EXPECT_FLOAT_EQ(task.filterSettings()->bandNoiseLevel[2], 1.0f);

    TestOptions().defaultPresetMethod = 1;
    win->emitSrcImageChanged();
    EXPECT_FLOAT_EQ(task.filterSettings()->bandNoiseLevel[2], 1.35f);
    EXPECT_EQ(task.presetName(), saved);
    EXPECT_TRUE(responder.boxes.isEmpty());

    // A missing default preset: the load message after every new source.
    TestOptions().defaultPreset = path("lost.dfp");
    win->emitSrcImageChanged();
    win->emitSrcImageChanged();
    // Two new sources give two boxes: the message is not held back after the first failure.
    ASSERT_EQ(responder.boxes.size(), 2);
    EXPECT_EQ(responder.last().text, LoadError(path("lost.dfp"), "Specified file does not exist on the hard drive."));

    // An empty one: only the reason.
    TestOptions().defaultPreset.clear();
    win->emitSrcImageChanged();
    ASSERT_EQ(responder.boxes.size(), 3);
    // With no path there is no file to name, so the lead-in of LoadError is left out.
    EXPECT_EQ(responder.last().text, ToRichText(QStringLiteral("Specified file does not exist on the hard drive.")));

    // Not while tasks are being switched, nor without a source.
    DVTask other;
    // This task has no source, and the default preset is still empty, so a wrong attempt to load
    // it would add a box.
    other.editorPage = 2;
    win->setTask(&other);
    EXPECT_EQ(responder.boxes.size(), 3);
    win->emitSrcImageChanged();
    EXPECT_EQ(responder.boxes.size(), 3);
    // Returning to a task that has a source is a switch, not a new source, so it loads nothing.
    win->setTask(&task);
    EXPECT_EQ(responder.boxes.size(), 3);
    TestOptions().defaultPresetMethod = 0;
}

TEST_F(PresetsTest, PresetPopupListsThePresetFolderAndLoadsThePick)
{
    TestOptions().presetFolder = env.dir.path();
    tweak();
    ASSERT_EQ(task.SavePreset(path("Landscape.dfp")), 0);
    task.ResetFilterSettings(true);
    QString root;
    // The signal passes the string by reference and the page's handler fills in the folder the
    // popup should list.
    emit win->standard()->presetNameEdit->beforeShowMenu(root);
    EXPECT_EQ(root, env.dir.path());
    // Stands in for a pick from the popup without opening it.
    emit win->advanced()->presetNameEdit->fileSelected(path("Landscape.dfp"));
    EXPECT_FLOAT_EQ(task.filterSettings()->bandNoiseLevel[2], 1.35f);
    EXPECT_EQ(win->advanced()->presetNameEdit->fileNameLabel()->text(), QStringLiteral("Landscape"));
    // Both panels show the same task, so a pick in one must update the name in the other.
    EXPECT_EQ(win->standard()->presetNameEdit->fileNameLabel()->text(), QStringLiteral("Landscape"));
    EXPECT_EQ(win->advanced()->presetNameEdit->extension, QStringLiteral("dfp"));
    TestOptions().presetFolder.clear();
}

// Builds its own objects instead of using the fixture, because it needs a window with a main menu
// and a task that starts without a profile.
TEST(FilterMenu, ItemsFollowWhetherTheTaskCanPreviewAndRunTheCommands)
{
    EditorTestEnv env;
    FileDialogResponder responder;
    ScopedModalResponder scope(&responder);
    DVTask task;
    GiveNoisySourceAndProfile(task, 96, 96, false, false);  // no profile yet
    FilterTestWindow win(&task, 1, true);
    MainMenu* menu = win.mainMenu;
    const QList<QAction*> actions = win.page->filterMenuActions();
    // The texts are compared by position below, so the count is settled first.
    ASSERT_EQ(actions.size(), 5);
    const QStringList texts = {"Reset &Noise Filter Settings", "Reset Sha&rpening Settings",
                               "Reset All &Filter Settings", "&Load Filter Preset...", "&Save Filter Preset..."};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(actions[i], nullptr);
        EXPECT_EQ(actions[i]->text(), texts[i]);
        // An action with the right text but no receiver would do nothing when chosen, so the
        // connection is checked too.
        EXPECT_GT(MainMenu::connectedReceivers(actions[i]), 0) << i;
    }
    win.updateControlsState();
    for (QAction* a : actions)
        EXPECT_FALSE(a->isVisible()) << a->text().toStdString();

    // Setting the field notifies nobody; the items follow only once the control states are
    // updated.
    task.profile()->hasProfile = 1;
    win.updateControlsState();
    for (QAction* a : actions)
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();

    // Without a source the items go again.
    task.source()->Free();
    win.updateControlsState();
    for (QAction* a : actions)
        EXPECT_FALSE(a->isVisible());
    GiveNoisySourceAndProfile(task, 96, 96);
    win.updateControlsState();

    // "Reset All &Filter Settings": two changes, the noise part first.
    FilterPreset p = *task.filterSettings();
    p.bandNoiseLevel[0] = 1.4f;
    p.bandSharpening[2] = 0.6f;
    task.SetFilterSettings(p, false);
    QList<FilterPreset> seen;
    QObject::connect(&task, &DVTask::presetChanged, [&](DVTask* t, bool, bool, bool) { seen << *t->filterSettings(); });
    menu->resetAllAction->trigger();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FLOAT_EQ(seen[0].bandNoiseLevel[0], 1.0f);
    EXPECT_FLOAT_EQ(seen[0].bandSharpening[2], 0.6f);
    EXPECT_FLOAT_EQ(seen[1].bandSharpening[2], 0.0f);

    menu->loadPresetAction->trigger();
    menu->savePresetAction->trigger();
    // No answers are queued, so both dialogs are cancelled; the logged requests prove that the
    // commands reached them.
    EXPECT_EQ(responder.openRequests.size(), 1);
    EXPECT_EQ(responder.saveRequests.size(), 1);
    seen.clear();
    menu->resetNoiseAction->trigger();
    menu->resetSharpeningAction->trigger();
    // Both parts are already at their defaults after the full reset, yet each command still
    // reports one change.
    EXPECT_EQ(seen.size(), 2);
}
