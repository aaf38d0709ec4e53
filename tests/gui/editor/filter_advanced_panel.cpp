// The Advanced filter panel: each control writes its field, read-back
// rounds halves up to the nearest step, refreshes never write back, and the
// enabling rules for grey sources and sharpening.
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

#include "FilterPageTestKit.h"

namespace {

// Moves the Advanced panel's controls and checks the task's FilterPreset, then changes the preset
// and checks the controls, so both directions of the binding are covered. The fixture puts one
// window on one task, and settings() reads that task's live record. FloatAt and ByteAt view the
// same record as raw memory, which lets a test prove that an edit left its neighbours alone. Spies
// on presetChanged count the writes, so a control that echoes a refresh back into the task shows
// up as an extra signal.
struct AdvancedPanelTest : ::testing::Test {
    EditorTestEnv env;
    DVTask task;
    // Declared after the task, so it is destroyed first: the window holds a pointer to the task
    // and must not outlive it.
    std::unique_ptr<FilterTestWindow> win;
    PreviewPageAdvancedSidePanel* panel = nullptr;

    // The source and profile go in before the window is built, so the panel meets a complete task
    // with its controls enabled. The panel pointer belongs to the window.
    void SetUp() override
    {
        GiveNoisySourceAndProfile(task, 128, 128);
        win = std::make_unique<FilterTestWindow>(&task, 1);
        panel = win->advanced();
    }
    // Returns a reference to the live record, not a snapshot. A test that needs the state before
    // an edit has to copy it, as the loops below do.
    const FilterPreset& settings() const { return *task.filterSettings(); }
    // The index counts 4-byte floats from the start of the record, so index 8 reads bytes 32 to
    // 35. Copying with memcpy avoids reading the struct through a pointer of the wrong type.
    static float FloatAt(const FilterPreset& p, int index)
    {
        float v;
        std::memcpy(&v, reinterpret_cast<const char*>(&p) + 4 * index, 4);
        return v;
    }
    // Takes a byte offset, not a float index. Floats 0 to 18 fill bytes 0 to 75, so the check box
    // bytes start at 76.
    static uint8_t ByteAt(const FilterPreset& p, int offset) { return reinterpret_cast<const uint8_t*>(&p)[offset]; }
};

}  // namespace

TEST_F(AdvancedPanelTest, EverySliderWritesItsField)
{
    // Member pointers let the table name the sliders without a panel object; the loop binds them
    // to the fixture's panel.
    struct Case {
        PreciseSlider* PreviewPageAdvancedSidePanel::*slider;
        int floatIndex;
        // Tells the two scales apart: a level is stored around 1.0, the other amounts as a plain
        // fraction.
        bool level;
        int value;
    };
    using P = PreviewPageAdvancedSidePanel;
    const Case cases[] = {
        {&P::highNLSlider, 0, true, -35},  {&P::midNLSlider, 1, true, 45},    {&P::lowNLSlider, 2, true, 150},
        {&P::highNRASlider, 4, false, 25}, {&P::midNRASlider, 5, false, 70},  {&P::lowNRASlider, 6, false, 0},
        {&P::ch1NLSlider, 8, true, -100},  {&P::ch2NLSlider, 9, true, 20},    {&P::ch3NLSlider, 10, true, -5},
        {&P::ch1NRASlider, 11, false, 95}, {&P::ch2NRASlider, 12, false, 5},  {&P::ch3NRASlider, 13, false, 40},
        {&P::highSASlider, 15, false, 250}, {&P::midSASlider, 16, false, 35}, {&P::lowSASlider, 17, false, 120},
    };
    for (const Case& c : cases) {
        // A copy, because settings() would show the new values after the edit.
        const FilterPreset before = settings();
        // Created anew for each slider, so the count covers that slider's edit alone.
        QSignalSpy changes(&task, &DVTask::presetChanged);
        (panel->*c.slider)->setPreciseValue(c.value);
        // Asserted rather than expected, since the next line reads the first recorded signal and
        // needs one to exist.
        ASSERT_EQ(changes.count(), 1) << c.floatIndex;
        EXPECT_TRUE(changes.at(0).at(1).toBool());
        // A level of -35 is stored as 0.65 and one of 150 as 2.5, while a reduction of 25 is
        // stored as 0.25.
        const float expected = c.level ? float(1.0 + c.value / 100.0) : float(c.value / 100.0);
        EXPECT_FLOAT_EQ(FloatAt(settings(), c.floatIndex), expected) << c.floatIndex;
        // Nothing else moved; floats 3, 7, 14, 18 and byte 84 pass unchanged.
        for (int i = 0; i < 19; ++i) {
            if (i != c.floatIndex) {
                // Compared exactly, without tolerance: an untouched float must keep its very bits,
                // not come back through a percentage conversion.
                EXPECT_EQ(FloatAt(settings(), i), FloatAt(before, i)) << c.floatIndex << " " << i;
            }
        }
        // The 12 bytes from 76 to 87 hold the check box bytes and byte 84, so no slider may
        // disturb a switch.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&settings()) + 76,
                              reinterpret_cast<const char*>(&before) + 76, 12),
                  0);
    }
}

TEST_F(AdvancedPanelTest, EveryCheckBoxWritesItsByte)
{
    struct Case {
        QCheckBox* PreviewPageAdvancedSidePanel::*box;
        int offset;
        // Two boxes are inverted: checking High quality or Conservative writes 0, because the
        // record stores the opposite meaning (reducedQuality, sharpenUnlimited).
        uint8_t whenChecked;
    };
    using P = PreviewPageAdvancedSidePanel;
    const Case cases[] = {{&P::ch1SACheckBox, 76, 1},       {&P::ch2SACheckBox, 77, 1},
                          {&P::ch3SACheckBox, 78, 1},       {&P::smoothEdgesCheckBox, 79, 1},
                          {&P::veryLowFreqCheckBox, 80, 1}, {&P::highResolutionCheckBox, 81, 1},
                          {&P::highQualityCheckBox, 82, 0}, {&P::conservativeSACheckBox, 83, 0}};
    // Sharpening on so the Conservative switch is enabled.
    panel->ch1SACheckBox->setChecked(true);
    for (const Case& c : cases) {
        QCheckBox* box = panel->*c.box;
        // Off comes first and on last, so each box is left checked. The three channel boxes are
        // therefore on when the loop reaches the Conservative row at the end.
        for (bool on : {false, true}) {
            const FilterPreset before = settings();
            QSignalSpy changes(&task, &DVTask::presetChanged);
            box->setChecked(on);
            // Flips the stored byte for the off state: offset 76 expects 0 when off, offset 83
            // expects 1.
            const uint8_t expected = on ? c.whenChecked : uint8_t(1 - c.whenChecked);
            EXPECT_EQ(ByteAt(settings(), c.offset), expected) << c.offset << " " << on;
            // Setting a box to the state it already has must stay silent. The count is 1 only when
            // the byte really had to change.
            EXPECT_EQ(changes.count(), ByteAt(before, c.offset) == expected ? 0 : 1) << c.offset;
            EXPECT_EQ(ByteAt(settings(), 84), ByteAt(before, 84));
            for (int i : {3, 7, 14, 18})
                EXPECT_EQ(FloatAt(settings(), i), FloatAt(before, i));
        }
    }
}

TEST_F(AdvancedPanelTest, PercentagesShowSignsOnlyForLevels)
{
    // Walks the whole range in the slider's own step of 5, so no value is snapped before it is
    // shown.
    for (int v = -100; v <= 150; v += 5) {
        panel->highNLSlider->setPreciseValue(v);
        // Zero counts as positive and reads "+0%". Negative numbers bring their own minus sign, so
        // only the plus is added by hand.
        const QString expected = (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v) + "%";
        EXPECT_EQ(panel->highPercentNLLabel->text(), expected);
    }
    for (int v = 0; v <= 100; v += 5) {
        panel->ch1NRASlider->setPreciseValue(v);
        EXPECT_EQ(panel->ch1PercentNRALabel->text(), QString::number(v) + "%");
    }
    // The sharpening rows are enabled only while at least one channel is switched on.
    panel->ch1SACheckBox->setChecked(true);
    panel->midSASlider->setPreciseValue(250);
    EXPECT_EQ(panel->midPercentSALabel->text(), QStringLiteral("250%"));
}

TEST_F(AdvancedPanelTest, TypingIntoAPercentageSnapsToTheStep)
{
    panel->ch1SACheckBox->setChecked(true);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    EditableLabel* label = panel->highPercentSALabel;
    // A real click needs an exposed window, which is why the test shows it first.
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    ASSERT_TRUE(label->isEditing());
    label->edit()->setText(QStringLiteral("37"));
    // Attached after the click and typing, so it counts only what committing the text causes.
    QSignalSpy changes(&task, &DVTask::presetChanged);
    // Ends the edit directly, without relying on a key press or a focus change.
    label->onEditingFinished();
    // 37 lies 2 from 35 and 3 from 40, so the nearest step is 35.
    EXPECT_EQ(panel->highSASlider->preciseValue(), 35);
    EXPECT_EQ(label->text(), QStringLiteral("35%"));
    // The snapped 0.35 is stored, not the typed 0.37, and slider, label and record agree.
    EXPECT_FLOAT_EQ(settings().bandSharpening[0], 0.35f);
    // Moving the slider and rewriting the label must not cause a second write.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(AdvancedPanelTest, RefreshMovesControlsWithoutWritingBack)
{
    FilterPreset p = settings();
    p.bandNoiseLevel[0] = 0.875f;  // -12.5 %: halves up gives -12, nearest step -10
    p.bandNoiseLevel[1] = 1.5f;
    // Reads as 33 %, which the label rounds to the step 35.
    p.channelReduction[2] = 0.33f;
    p.bandSharpening[2] = 2.0f;
    // This and the next flag are stored inverted, so setting them to 1 must clear the High quality
    // and Conservative boxes.
    p.reducedQuality = 1;
    p.sharpenUnlimited = 1;
    p.channelSharpen[1] = 1;
    QSignalSpy changes(&task, &DVTask::presetChanged);
    task.SetFilterSettings(p, false);
    // The one change is the task's own; the panels' refresh adds none.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(panel->highNLSlider->preciseValue(), -10);
    EXPECT_EQ(panel->highPercentNLLabel->text(), QStringLiteral("-10%"));
    EXPECT_EQ(panel->midPercentNLLabel->text(), QStringLiteral("+50%"));
    EXPECT_EQ(panel->ch3PercentNRALabel->text(), QStringLiteral("35%"));
    EXPECT_EQ(panel->lowPercentSALabel->text(), QStringLiteral("200%"));
    EXPECT_FALSE(panel->highQualityCheckBox->isChecked());
    EXPECT_FALSE(panel->conservativeSACheckBox->isChecked());
    EXPECT_TRUE(panel->ch2SACheckBox->isChecked());
    // The stored values stay as they were until the user edits.
    EXPECT_EQ(settings().bandNoiseLevel[0], 0.875f);
    // Still 0.33 although the panel shows 35 %: rounding for display must not leak into the
    // record.
    EXPECT_EQ(settings().channelReduction[2], 0.33f);
}

TEST_F(AdvancedPanelTest, TaskSwitchRefreshesEverythingAndTheNameField)
{
    DVTask other;
    GiveNoisySourceAndProfile(other, 64, 64);
    FilterPreset p = *other.filterSettings();
    // 0.6 is 40 % below the neutral 1.0, hence the label "-40%" after the switch.
    p.channelNoiseLevel[0] = 0.6f;
    other.SetFilterSettings(p, false);
    win->setTask(&other);
    EXPECT_EQ(panel->ch1PercentNLLabel->text(), QStringLiteral("-40%"));
    // The star marks a preset with unsaved changes; it must follow the new task too.
    EXPECT_EQ(panel->presetNameEdit->fileNameLabel()->text(), QStringLiteral("default *"));
    // The old task no longer drives the panel.
    FilterPreset q = *task.filterSettings();
    // Would show as "+20%" if the panel still listened to the old task.
    q.channelNoiseLevel[0] = 1.2f;
    task.SetFilterSettings(q, false);
    EXPECT_EQ(panel->ch1PercentNLLabel->text(), QStringLiteral("-40%"));
    // The local task dies at the end of this test, before the fixture's window, so the window must
    // let go of it first.
    win->setTask(&task);
}

TEST_F(AdvancedPanelTest, GreySourceDisablesChromaRowsKeepingValues)
{
    FilterPreset p = settings();
    p.channelReduction[1] = 0.45f;
    p.channelNoiseLevel[2] = 1.25f;
    task.SetFilterSettings(p, false);
    // Shows the rows start enabled, so the later checks prove a change.
    EXPECT_TRUE(panel->ch2NLSlider->isEnabled());

    task.source()->Free();
    GiveNoisySourceAndProfile(task, 96, 96, true);
    // The source was replaced behind the window's back, so the test sends the notice and refreshes
    // the control states itself.
    win->emitSrcImageChanged();
    win->updateControlsState();
    for (QWidget* w : std::initializer_list<QWidget*>{
             panel->ch2NLLabel, panel->ch2NLPicLabel, panel->ch2NLSlider, panel->ch2PercentNLLabel,
             panel->ch3NLSlider, panel->ch2NRASlider, panel->ch3NRASlider, panel->ch3PercentNRALabel,
             panel->ch2SACheckBox, panel->ch3SACheckBox})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(panel->ch1NLSlider->isEnabled());
    // The band rows act across channels and stay usable for a grey source.
    EXPECT_TRUE(panel->highNRASlider->isEnabled());
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.45f);
    EXPECT_FLOAT_EQ(settings().channelNoiseLevel[2], 1.25f);
    // An edit elsewhere still carries the disabled rows' values.
    panel->ch1NRASlider->setPreciseValue(80);
    // Catches an edit that would rebuild the record from the enabled controls alone and lose the
    // chroma values.
    EXPECT_FLOAT_EQ(settings().channelReduction[1], 0.45f);
    EXPECT_FLOAT_EQ(settings().channelNoiseLevel[2], 1.25f);
}

TEST_F(AdvancedPanelTest, NoSharpeningSwitchDisablesTheSharpeningRows)
{
    const QList<QWidget*> dependent = {panel->conservativeSACheckBox, panel->highSALabel, panel->highSAPicLabel,
                                       panel->highSASlider, panel->highPercentSALabel, panel->midSASlider,
                                       panel->lowSASlider, panel->lowPercentSALabel};
    for (QCheckBox* b : {panel->ch1SACheckBox, panel->ch2SACheckBox, panel->ch3SACheckBox})
        b->setChecked(false);
    for (QWidget* w : dependent)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Disabling must not uncheck the box, or its setting would be lost when sharpening returns.
    EXPECT_TRUE(panel->conservativeSACheckBox->isChecked());
    EXPECT_FLOAT_EQ(settings().bandSharpening[0], 1.0f);  // the amounts stay stored
    // One channel is enough to bring the rows back, and it need not be the first.
    panel->ch3SACheckBox->setChecked(true);
    for (QWidget* w : dependent)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(AdvancedPanelTest, FormKeepsObjectNamesAndRanges)
{
    // Looks the widgets up by object name through the whole widget tree, so renaming one in the
    // form fails here.
    for (const char* name : {"highNLSlider", "ch3PercentNRALabel", "lowSAPicLabel", "optionsGroupBox",
                             "presetNameEdit", "presetOpenButton", "resetButton", "conservativeSACheckBox"})
        EXPECT_NE(panel->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(panel->highNLSlider->preciseMinimum(), -100);
    EXPECT_EQ(panel->highNLSlider->preciseMaximum(), 150);
    EXPECT_EQ(panel->highNLSlider->preciseStep(), 5);
    EXPECT_EQ(panel->ch2NRASlider->preciseMaximum(), 100);
    EXPECT_EQ(panel->midSASlider->preciseMaximum(), 250);
    EXPECT_EQ(panel->highPercentNLLabel->step(), 5);
    EXPECT_EQ(panel->width(), 245);
    // The fixed-height settings group holds its contents unsqueezed.
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    EXPECT_EQ(panel->filterSettingsGroupBox->height(), 554);
    EXPECT_GE(panel->settingsWidget->height(), 473);
    // The geometry is relative to the slider's parent, so the corner is mapped into the settings
    // group before the two are compared.
    const QRect low = panel->lowSASlider->geometry();
    // Both bottoms are the last pixel row inside their rectangle, so equality still means the
    // slider fits.
    EXPECT_LE(panel->sharpeningGroupBox->mapTo(panel->filterSettingsGroupBox, low.bottomLeft()).y(),
              panel->filterSettingsGroupBox->contentsRect().bottom());
}
