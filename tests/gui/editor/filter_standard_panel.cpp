// The Standard filter panel: its three controls, and the Standard mode
// rules (simplify with consent, turn to Advanced mode for RGB or refusal).
#include <QTest>
#include <gtest/gtest.h>

#include "FilterPageTestKit.h"
#include "widgets/RichText.h"

namespace {

// Each test puts a FilterTestWindow over one DVTask whose source is a noisy 128x128 image with a
// noise profile. A test calls open() before it uses win or panel, with 0 for Standard mode and 1
// for Advanced mode. Changes then come from the page, the panel's sliders or the task itself, and
// are checked in the task's settings, the labels and the current mode. The responder answers
// message boxes from its queued answers and records them, so a test can check which question came
// as well as that none did.
struct StandardPanelTest : ::testing::Test {
    EditorTestEnv env;
    DVTask task;
    FileDialogResponder responder;
    ScopedModalResponder scope{&responder};
    // Declared after task and scope, so it is destroyed before them: the window was given a
    // pointer to the task, and a box raised while it closes still finds the responder.
    std::unique_ptr<FilterTestWindow> win;
    PreviewPageSimpleSidePanel* panel = nullptr;
    QString presetPath;

    void SetUp() override
    {
        GiveNoisySourceAndProfile(task, 128, 128);
        // A preset Standard mode cannot show: Cr 0.8, Cb 0.6.
        DVTask maker;
        // The preset is built with a second task, so the task under test keeps its own settings
        // until a test loads the file.
        FilterPreset p = *maker.filterSettings();
        p.channelReduction[1] = 0.8f;
        p.channelReduction[2] = 0.6f;
        p.channelReduction[0] = 0.45f;
        maker.SetFilterSettings(p, false);
        presetPath = env.dir.path() + "/uneven.dfp";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its preset file.
        ASSERT_EQ(maker.SavePreset(presetPath), 0);
    }
    void open(int mode)
    {
        win = std::make_unique<FilterTestWindow>(&task, mode);
        panel = win->standard();
    }
    const FilterPreset& settings() const { return *task.filterSettings(); }
};

const QString StayText = QStringLiteral("Dovrin is currently working in Standard mode. The filter controls in "
                                        "Standard mode cannot accurately represent the filter preset being loaded.");
const QString SwitchText = QStringLiteral("Dovrin is about to switch to Standard mode.");

}  // namespace

TEST_F(StandardPanelTest, LoadingAPresetAsksToStayAndSimplifies)
{
    open(0);
    responder.answers = {QMessageBox::Yes};
    win->page->loadPreset(presetPath);
    ASSERT_EQ(responder.boxes.size(), 1);
    const RecordedBox& box = responder.last();
    EXPECT_EQ(box.headline, QStringLiteral("Confirm"));
    EXPECT_TRUE(box.text.startsWith(StayText)) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("Do you want Dovrin to stay in Standard mode?")));
    // Yes means staying in Standard mode here, and it is the default. The question asked on a mode
    // switch has No as its default, so in both cases the default keeps the current mode.
    EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(box.iconSize, QSize(64, 64));
    EXPECT_TRUE(box.modal);
    EXPECT_GT(box.yesWidth, 0);
    EXPECT_GT(box.noWidth, 0);
    EXPECT_EQ(responder.buttonTexts.last(),
              QStringList({"  Stay in Standard mode  ", "  Switch to Advanced mode  "}));
    EXPECT_EQ(win->editorMode, 0);
    // Standard mode has one chrominance value, so both channels end at 0.7, which is the mean of
    // the preset's 0.8 and 0.6.
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.7f);
    EXPECT_FLOAT_EQ(settings().channelReduction[2], 0.7f);
    EXPECT_FLOAT_EQ(settings().channelReduction[0], 0.45f);  // kept
    EXPECT_EQ(panel->chrominancePercentNRALabel->text(), QStringLiteral("70%"));
    EXPECT_EQ(panel->luminancePercentNRALabel->text(), QStringLiteral("45%"));
    // A child widget reports itself invisible while its window is not shown, so the side panel is
    // compared with the window's state instead of with true.
    EXPECT_EQ(win->page->sidePanel->isVisible(), win->isVisible());
}

TEST_F(StandardPanelTest, LoadingAPresetAndSwitchingToAdvancedKeepsIt)
{
    open(0);
    responder.answers = {QMessageBox::No};
    win->page->loadPreset(presetPath);
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(win->editorMode, 1);
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.8f);
    EXPECT_FLOAT_EQ(settings().channelReduction[2], 0.6f);
    // Refusing to simplify leaves the loaded values as they are in the file, so the preset does
    // not count as modified.
    EXPECT_FALSE(task.presetModified());
    EXPECT_EQ(win->advanced()->ch2PercentNRALabel->text(), QStringLiteral("80%"));
    EXPECT_EQ(win->advanced()->ch3PercentNRALabel->text(), QStringLiteral("60%"));
}

TEST_F(StandardPanelTest, RgbProfileTurnsToAdvancedMode)
{
    open(0);
    // Colour space 0 is RGB, as the message below confirms. The box is looked for after the
    // settings have been reset for that profile.
    task.profile()->colourSpace = 0;
    task.ResetNoiseFilterSettings();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, QStringLiteral("Information"));
    EXPECT_EQ(responder.last().text,
              ToRichText(QStringLiteral("Using the RGB color space is not possible in Standard mode. Dovrin is "
                                        "switching to Advanced mode.")));
    EXPECT_EQ(win->editorMode, 1);

    // Back to Standard with RGB: the same message, and Advanced mode stays.
    win->setEditorMode(0);
    // The responder keeps all boxes of the test, so 2 means one new message for this second
    // attempt.
    ASSERT_EQ(responder.boxes.size(), 2);
    EXPECT_EQ(responder.last().headline, QStringLiteral("Information"));
    EXPECT_EQ(win->editorMode, 1);
}

TEST_F(StandardPanelTest, SwitchingToStandardAsksOnlyForOtherSettings)
{
    open(1);
    win->setEditorMode(0);
    // The settings are still ones that Standard mode can show, so the switch needs no consent.
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(win->editorMode, 0);

    win->setEditorMode(1);
    FilterPreset p = settings();
    // The band level of 1.3 and the uneven 0.9 and 0.5 are what Standard mode cannot show. The
    // scale factor and the sharpening set below them must survive the simplification.
    p.bandNoiseLevel[1] = 1.3f;
    p.channelReduction[1] = 0.9f;
    p.channelReduction[2] = 0.5f;
    p.bandScaleFactor = 0.25f;
    p.bandSharpening[0] = 0.4f;
    p.channelSharpen[0] = 1;
    task.SetFilterSettings(p, false);

    // "Stay in Advanced mode": nothing changes.
    responder.answers = {QMessageBox::No};
    win->setEditorMode(0);
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_TRUE(responder.last().text.startsWith(SwitchText));
    EXPECT_EQ(responder.last().defaultButton, QMessageBox::No);
    EXPECT_EQ(responder.buttonTexts.last(), QStringList({"  Switch to Standard mode  ", "  Stay in Advanced mode  "}));
    EXPECT_EQ(win->editorMode, 1);
    // The refused switch must not simplify anything, so the band level is still 1.3 and not 1.0.
    EXPECT_FLOAT_EQ(settings().bandNoiseLevel[1], 1.3f);

    // "Switch to Standard mode": switched, then simplified.
    responder.answers = {QMessageBox::Yes};
    win->setEditorMode(0);
    EXPECT_EQ(responder.boxes.size(), 2);
    EXPECT_EQ(win->editorMode, 0);
    // Simplifying puts the band level back to 1.0 and evens out the chrominance: 0.9 and 0.5 both
    // become 0.7.
    EXPECT_FLOAT_EQ(settings().bandNoiseLevel[1], 1.0f);
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.7f);
    EXPECT_FLOAT_EQ(settings().channelReduction[2], 0.7f);
    EXPECT_FLOAT_EQ(settings().bandScaleFactor, 0.25f);  // float 14 kept
    EXPECT_FLOAT_EQ(settings().bandSharpening[0], 0.4f);
    EXPECT_EQ(panel->luminancePercentSALabel->text(), QStringLiteral("40%"));
    // The simplified settings must pass the panel's own compatibility check, or the next switch to
    // Standard mode would ask again.
    EXPECT_TRUE(PreviewPageSimpleSidePanel::IsStandardCompatible(settings(), 1));
}

TEST_F(StandardPanelTest, ControlsWriteTheirFields)
{
    open(0);
    // Sliders count in percent, so 5 is stored as 0.05. The Y sharpening switch follows the value:
    // on above zero, off at zero.
    panel->luminanceSASlider->setPreciseValue(5);
    EXPECT_FLOAT_EQ(settings().bandSharpening[0], 0.05f);
    EXPECT_EQ(settings().channelSharpen[0], 1);
    panel->luminanceSASlider->setPreciseValue(0);
    EXPECT_FLOAT_EQ(settings().bandSharpening[0], 0.0f);
    EXPECT_EQ(settings().channelSharpen[0], 0);

    // The spy is made after the sharpening steps, so it counts only the two noise reduction
    // changes.
    QSignalSpy changes(&task, &DVTask::presetChanged);
    panel->chrominanceNRASlider->setPreciseValue(55);
    // One move of the chrominance slider writes two channels but is announced once, so listeners
    // never see the channels differ.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.55f);
    EXPECT_FLOAT_EQ(settings().channelReduction[2], 0.55f);
    panel->luminanceNRASlider->setPreciseValue(20);
    EXPECT_FLOAT_EQ(settings().channelReduction[0], 0.2f);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(StandardPanelTest, SharpeningShowsZeroWhileYSharpeningIsOff)
{
    open(1);
    FilterPreset p = settings();
    p.bandSharpening[0] = 1.5f;
    p.channelSharpen[0] = 0;
    task.SetFilterSettings(p, false);
    // The Standard panel follows the task even while the window is in Advanced mode. The stored
    // strength is 1.5, but it shows 0 because sharpening for Y is off.
    EXPECT_EQ(panel->luminanceSASlider->preciseValue(), 0);
    p.channelSharpen[0] = 1;
    task.SetFilterSettings(p, false);
    // Only the switch changed, and the stored strength comes back as 1.5 * 100 = 150.
    EXPECT_EQ(panel->luminanceSASlider->preciseValue(), 150);
}

TEST_F(StandardPanelTest, ResetAndSaveInStandardModeAskNothing)
{
    open(0);
    panel->luminanceNRASlider->setPreciseValue(90);
    QSignalSpy changes(&task, &DVTask::presetChanged);
    win->page->resetFilter();
    // The spy starts after the slider was moved, so both signals come from the reset alone.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(win->editorMode, 0);
    // The label is back at 60%, so the 90 set by the slider is gone.
    EXPECT_EQ(panel->luminancePercentNRALabel->text(), QStringLiteral("60%"));

    responder.saveAnswers = {env.dir.path() + "/saved"};
    win->page->savePreset();
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(panel->presetNameEdit->fileNameLabel()->text(), QStringLiteral("saved"));
}

TEST_F(StandardPanelTest, GreySourceDisablesTheChrominanceRow)
{
    open(0);
    EXPECT_TRUE(panel->chrominanceNRASlider->isEnabled());
    // The colour source is released and replaced by a grey one. The controls are then updated by
    // an explicit call before they are checked.
    task.source()->Free();
    GiveNoisySourceAndProfile(task, 96, 96, true);
    win->updateControlsState();
    EXPECT_FALSE(panel->chrominanceChannelsNRALabel->isEnabled());
    EXPECT_FALSE(panel->chrominanceNRASlider->isEnabled());
    EXPECT_FALSE(panel->chrominancePercentNRALabel->isEnabled());
    EXPECT_TRUE(panel->luminanceNRASlider->isEnabled());
    // The row is only disabled; the stored chrominance reduction still reads 1.0.
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 1.0f);
}
