// The profile page's side panels and toolbar: the equalizer's edits and
// markers, the greyscale case, the device name, the quality and match
// display and what is shown without profile data.

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "editor/ProfilePageTestKit.h"
#include "noise/support/MatchFixtures.h"
#include "widgets/ApplicationStylist.h"

namespace {

// The window and the scope come after the task and the responder they point to, so they are
// destroyed first.
struct Panels {
    EditorTestEnv env;
    DVTask task;
    ProfileWindow window{&task};
    FileModalResponder responder;
    ScopedModalResponder scope{&responder};

    // A source whose three planes sit at the given levels under light noise,
    // and a profile that holds data.
    explicit Panels(bool grey = false, int l0 = 128, int l1 = 128, int l2 = 128)
    {
        GiveNoisyGreySource(task, 256, 256, 2.0, grey);
        const int levels[3] = {l0, l1, l2};
        Dovrin::ImageIO* src = task.source();
        // The noise is made around 128, so each plane is moved by its level minus 128: at level 96
        // a pixel of 130 becomes 98. Clamping comes before the conversion to uint8_t, which would
        // otherwise wrap. A grey source has just its first plane adjusted.
        for (int p = 0; p < (grey ? 1 : 3); ++p)
            for (int64_t i = 0; i < 256 * 256; ++i)
                src->plane[p][i] = uint8_t(std::clamp(int(src->plane[p][i]) - 128 + levels[p], 0, 255));
        src->UpdateFingerprint();
        // Data flag and advanced mode are set before setTask(), so the panels are filled once from
        // the finished state.
        task.profile()->hasProfile = 1;
        window.setEditorMode(1);
        window.setTask(&task);
    }
    ProfilePageAdvancedSidePanel* panel() { return window.advancedPanel(); }
    EqualizerWidget* eq() { return panel()->lowerPart->equalizer; }
    int size(int s, int i) { return eq()->valueColorParams(s, i).size; }
};

// A drag sends many values but must count as one change of the profile. The last argument is true
// while the drag goes on and false on release.
TEST(ProfileSidePanels, DragAnnouncesOneProfileChange)
{
    Panels p;
    QSignalSpy changes(&p.task, &DVTask::profileChanged);
    for (double v : {5.0, 10.0, 15.0})
        emit p.eq()->valueChanged(0, 4, 0.0, v, true);
    EXPECT_EQ(changes.count(), 0);
    emit p.eq()->valueChanged(0, 4, 15.0, 20.0, false);
    EXPECT_EQ(changes.count(), 1);
    const EqPoint& point = p.task.profile()->equalizer.points[0][4];
    // The widget works in percent and the profile in factors: 20 becomes 1 + 20 / 100 = 1.2. The
    // value of the release counts, and the steps before it do not add up.
    EXPECT_FLOAT_EQ(point.scale, 1.2f);
    EXPECT_EQ(point.autoFilled, 1);
    EXPECT_EQ(point.suspect, 0);
    // Only the edited series of a colour source changes.
    EXPECT_FLOAT_EQ(p.task.profile()->equalizer.points[1][4].scale, 1.0f);
    EXPECT_TRUE(p.task.profileModified());
}

TEST(ProfileSidePanels, ValueBeyondRangeIsFlaggedAndDrawnInGridColour)
{
    Panels p;
    // 205 percent gives the factor 3.05. It is stored as it is and flagged, not cut back to the
    // range.
    emit p.eq()->valueChanged(2, 6, 0.0, 205.0, false);
    const EqPoint& point = p.task.profile()->equalizer.points[2][6];
    EXPECT_EQ(point.suspect, 1);
    EXPECT_NEAR(point.scale, 3.05f, 1e-6);
    const EqualizerWidget::ValueColorParams c = p.eq()->valueColorParams(2, 6);
    // Fill and outline both take the grid colour, so the flagged point recedes into the
    // background.
    EXPECT_EQ(c.fillColor, p.eq()->visualParams().gridColor);
    EXPECT_EQ(c.outlineColor, p.eq()->visualParams().gridColor);
    // Inside the range: a point set by hand is yellow with the series' dark
    // outline.
    emit p.eq()->valueChanged(2, 5, 0.0, 50.0, false);
    EXPECT_EQ(p.eq()->valueColorParams(2, 5).fillColor, QColor(Qt::yellow));
    EXPECT_EQ(p.eq()->valueColorParams(2, 5).outlineColor, QColor(0, 0, 192));
}

TEST(ProfileSidePanels, GreySourceShowsOneSeriesAndEditsAllThree)
{
    Panels p(true);
    p.window.updateControlsState();
    // A grey source is represented by the middle series alone, which therefore also becomes the
    // primary one.
    EXPECT_FALSE(p.eq()->seriesParams(0).visible);
    EXPECT_TRUE(p.eq()->seriesParams(1).visible);
    EXPECT_FALSE(p.eq()->seriesParams(2).visible);
    EXPECT_EQ(p.eq()->primarySeries(), 1);
    EXPECT_TRUE(p.panel()->lowerPart->channelButtonsWidget->isHidden());
    EXPECT_TRUE(p.panel()->lowerPart->line1Widget->isHidden());
    // The all-channels choice is refused.
    p.panel()->channelActions[0]->trigger();
    // The action was triggered but must change nothing, and its check mark must not stay on
    // either.
    EXPECT_EQ(p.eq()->primarySeries(), 1);
    EXPECT_FALSE(p.panel()->channelActions[0]->isChecked());
    emit p.eq()->valueChanged(1, 3, 0.0, 30.0, false);
    for (int s = 0; s < 3; ++s) {
        // One edit of the visible series is written to all three, so the hidden ones cannot drift
        // apart: 30 percent is 1.3 in each.
        EXPECT_FLOAT_EQ(p.task.profile()->equalizer.points[s][3].scale, 1.3f) << s;
        if (s != 1) { // the edited series moves under the pointer itself
            EXPECT_DOUBLE_EQ(p.eq()->value(s, 3), 30.0) << s;
        }
    }
    // A colour source afterwards brings the three series back.
    GiveNoisyGreySource(p.task, 256, 256);
    AnnounceSource(p.window);
    EXPECT_TRUE(p.eq()->seriesParams(0).visible);
    // -1 means that no single series is primary, which is the all-channels choice.
    EXPECT_EQ(p.eq()->primarySeries(), -1);
}

TEST(ProfileSidePanels, MarkerHalfSizesFollowPrimarySeriesAndSelectedBins)
{
    // Plane means 96, 128 and 160 fall in bins 3, 4 and 5.
    Panels p(false, 96, 128, 160);
    // Action 0 is the all-channels choice, so the channel actions are shifted by one: action 1
    // selects series 0.
    p.panel()->channelActions[1]->trigger(); // red
    EXPECT_EQ(p.eq()->primarySeries(), 0);
    for (int i = 0; i < 9; ++i) {
        // The primary series is drawn with half-size 3 and the others with 2, before any bin is
        // selected.
        EXPECT_EQ(p.size(0, i), 3) << i;
        EXPECT_EQ(p.size(1, i), 2) << i;
        EXPECT_EQ(p.size(2, i), 2) << i;
    }
    // Each series gets its own bin, because the three planes have different means within the same
    // rectangle.
    p.window.page->view()->setSelection(QRect(10, 10, 100, 100), false);
    EXPECT_EQ(p.window.page->selectedBin(0), 3);
    EXPECT_EQ(p.window.page->selectedBin(1), 4);
    EXPECT_EQ(p.window.page->selectedBin(2), 5);
    for (int i = 0; i < 9; ++i) {
        // The selected bin adds one to the usual size, so it is 4 in the primary series and 3 in
        // the others. The same bin in another series is not enlarged.
        EXPECT_EQ(p.size(0, i), i == 3 ? 4 : 3) << i;
        EXPECT_EQ(p.size(1, i), i == 4 ? 3 : 2) << i;
        EXPECT_EQ(p.size(2, i), i == 5 ? 3 : 2) << i;
    }
    // A new source drops the selection: normal sizes again.
    AnnounceSource(p.window);
    EXPECT_FALSE(p.window.page->view()->hasSelection());
    EXPECT_EQ(p.window.page->selectedBin(0), -1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(p.size(0, i), 3) << i;
        EXPECT_EQ(p.size(2, i), 2) << i;
    }
}

TEST(ProfileSidePanels, DeviceNameStopsAtFiftyWithoutCursorJump)
{
    Panels p;
    p.window.show();
    QLineEdit* edit = p.panel()->deviceNameEdit;
    edit->setFocus();
    edit->clear();
    // 55 characters are typed and the last five must be dropped, with the cursor staying at the
    // end.
    QTest::keyClicks(edit, QString(55, QLatin1Char('n')));
    EXPECT_EQ(edit->text().size(), 50);
    EXPECT_EQ(edit->cursorPosition(), 50);
    EXPECT_EQ(QString::fromUtf8(p.task.profile()->deviceName), QString(50, QLatin1Char('n')));
    // Typing in the middle keeps the cursor where it is.
    edit->setCursorPosition(10);
    // Backspace at position 10 removes the character at index 9, and the X then takes its place.
    // The length goes from 50 to 49 and back, and the cursor returns to 10. Rewriting the field's
    // text on each edit would throw the cursor to the end.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("X"));
    EXPECT_EQ(edit->cursorPosition(), 10);
    EXPECT_EQ(QString::fromUtf8(p.task.profile()->deviceName).at(9), QLatin1Char('X'));
    // The other panel shows the profile's name.
    EXPECT_EQ(p.window.simplePanel()->deviceNameEdit->text(), edit->text());
}

TEST(ProfileSidePanels, MatchShowsZeroHighlightedForForeignCamera)
{
    Panels p;
    QTemporaryDir dir;
    matching::Shot mine, foreign;
    // Make and model both differ from the source's camera, while the rest of the shot is the same.
    foreign.make = "Other";
    foreign.model = "O1";
    const QString path = QDir(dir.path()).filePath("foreign.dnp");
    matching::WriteProfile(path.toStdString(), &foreign, 77);
    p.task.source()->exif = matching::Summary(mine);
    p.window.page->loadProfile(path);
    ProfilePageSimpleSidePanel* simple = p.window.simplePanel();
    // The fixture is in advanced mode, yet the simple panel is checked: both panels are kept up to
    // date, whichever is in use.
    EXPECT_EQ(simple->matchLabel->text(), QStringLiteral("0%"));
    // A label paints its palette's window colour only with this switched on, so the flag and the
    // colour are checked together.
    EXPECT_TRUE(simple->matchLabel->autoFillBackground());
    EXPECT_EQ(simple->matchLabel->palette().color(QPalette::Window), QColor(255, 221, 80));
    EXPECT_EQ(simple->matchLabel->toolTip(),
              QStringLiteral("Noise profile is for a different device or input image has no metadata"));
    EXPECT_EQ(simple->qualityLabel->text(), QStringLiteral("0%"));
    // The panel shows the name without folder and suffix.
    EXPECT_EQ(simple->profileNameEdit->fileNameLabel()->text(), QStringLiteral("foreign"));

    // The same camera matches with a percentage, not highlighted.
    const QString own = QDir(dir.path()).filePath("own.dnp");
    // The last argument is the same as for the foreign profile, so the camera alone explains the
    // different match.
    matching::WriteProfile(own.toStdString(), &mine, 77);
    p.window.page->loadProfile(own);
    EXPECT_EQ(simple->matchLabel->text(), QStringLiteral("100%"));
    EXPECT_FALSE(simple->matchLabel->autoFillBackground());
}

TEST(ProfileSidePanels, WithoutProfileDataLowerPartHiddenAndCommandsDisabled)
{
    Panels p;
    // The fixture set the data flag, and a new profile clears it again.
    p.task.NewProfile();
    p.window.updateControlsState();
    ProfilePageAdvancedSidePanel* a = p.panel();
    // isHidden() is used because the window is never shown: isVisible() would be false for every
    // widget in it.
    EXPECT_TRUE(a->lowerPart->isHidden());
    EXPECT_FALSE(a->profileSaveButton->isEnabled());
    EXPECT_FALSE(a->profileInfoButton->isEnabled());
    EXPECT_FALSE(a->deviceNameEdit->isEnabled());
    EXPECT_FALSE(a->deviceModeEdit->isEnabled());
    EXPECT_FALSE(p.window.profileToolbar()->autoFineTuneButton->isEnabled());
    // Building a profile needs no existing data, so this button stays enabled while fine-tuning
    // does not.
    EXPECT_TRUE(p.window.profileToolbar()->autoProfileButton->isEnabled());
    EXPECT_TRUE(a->profileNameEdit->showsEmpty());
    EXPECT_TRUE(a->matchLabel->text().isEmpty());
    EXPECT_TRUE(a->qualityLabel->text().isEmpty());

    p.task.profile()->hasProfile = 1;
    p.window.updateControlsState();
    EXPECT_FALSE(a->lowerPart->isHidden());
    EXPECT_TRUE(p.window.profileToolbar()->autoFineTuneButton->isEnabled());
    EXPECT_TRUE(a->lowerPartSpacing);
    // A small selection disables the toolbar's Auto Profile.
    p.window.page->view()->setSelection(QRect(0, 0, 20, 20), false);
    // 20x20 is below the 32 pixels a profile needs but above the 16 for fine-tuning, so the two
    // buttons part ways.
    EXPECT_FALSE(p.window.profileToolbar()->autoProfileButton->isEnabled());
    EXPECT_TRUE(a->lowerPart->manualFineTuneButton->isEnabled());
}

TEST(ProfileSidePanels, ShiftDoubleClickOnCaptionReachesExifCommands)
{
    Panels p;
    matching::Shot shot;
    const std::vector<uint8_t> block = matching::ExifBlock(shot);
    p.task.profile()->exif.Assign(block.data(), block.size());
    // A known name makes it visible whether a click replaced it.
    p.task.SetDeviceName(QStringLiteral("old"));
    DoubleClickableLabel* caption = p.panel()->deviceNameAndModeCaptionLabel;
    // The signal is emitted directly with a hand-made event. The event lives on the stack, which
    // is enough as long as the handler runs within the emit.
    auto click = [&](Qt::KeyboardModifiers m) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, m);
        emit caption->doubleClicked(&e);
    };
    click(Qt::NoModifier);
    EXPECT_EQ(QString::fromUtf8(p.task.profile()->deviceName), QStringLiteral("old"));
    click(Qt::ShiftModifier);
    // Shift alone takes the device name from the EXIF block and also updates the edit field.
    EXPECT_TRUE(QString::fromUtf8(p.task.profile()->deviceName).contains(QStringLiteral("Z100")));
    EXPECT_TRUE(p.panel()->deviceNameEdit->text().contains(QStringLiteral("Z100")));
    // With all three modifiers held neither save command applies, so no dialog may open.
    click(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    EXPECT_TRUE(p.responder.saveRequests.isEmpty());
    // Shift with Alt offers a free name, Shift with Ctrl the fixed one. No answers are queued, so
    // both dialogs are merely recorded, in this order.
    click(Qt::ShiftModifier | Qt::AltModifier);
    click(Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(p.responder.saveRequests.size(), 2);
    EXPECT_TRUE(p.responder.saveRequests[0].startsWith(QStringLiteral("Save EXIF From Device Noise Profile As|")));
    EXPECT_TRUE(p.responder.saveRequests[1].endsWith(QStringLiteral("111580748")));
}

} // namespace
