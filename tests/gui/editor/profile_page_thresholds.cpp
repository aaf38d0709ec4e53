// The profile page's size rules, questions and refusals around Auto Profile
// and fine-tuning, the hint on the selected area, the selection's context
// menu and the Profile menu's states in both editor modes.

#include <gtest/gtest.h>

#include "editor/ProfilePageTestKit.h"
#include "widgets/HintGraphicsItem.h"
#include "widgets/RichText.h"

namespace {

// The messages are spelled out here instead of being fetched from the program, so any change of
// wording fails a test. They are compared after ToRichText.
const QString kTooSmallImage =
    "Image is too small to find a uniform area automatically.\nPlease prepare a larger photo or scan.";
// A flat refusal: below 32 pixels on a side there is nothing to continue with, unlike the question
// that follows.
const QString kAreaTooSmall =
    "Too small area to build a noise profile.\n\nThe selected area should be at least 32x32 pixels large.";
// Asked for areas that pass the 32x32 limit but stay under the recommended 128x128. The answer
// decides whether the build goes on.
const QString kSmallAreaQuestion =
    "The selected area is small.\n\nUsing a larger area may produce a more accurate noise profile.\nThe recommended "
    "size is 128x128 (or more) pixels.\n\nYou can stop and manually select a larger area or just continue building "
    "profile using the currently-selected area.\n\nContinue building profile?";
const QString kFineTuneTooSmall =
    "Too small area for fine-tuning.\n\nThe selected area should be at least 16x16 pixels large.";
// A question, because an area was found and can still be used. The next text is a plain message,
// because there is no area at all.
const QString kNoLargeArea =
    "Dovrin cannot automatically find a large uniform area.\n\nYou can continue building profile using the "
    "selected area,\nbut resulting profile quality may be low.\n\nContinue building profile?";
const QString kNoArea = "Dovrin cannot automatically find a uniform area.\nPlease select a uniform area manually "
                        "and re-apply Auto Profile.";

// As the window holds the task's address and the scope the responder's, each is declared after
// what it points to and destroyed before it.
struct Fixture {
    EditorTestEnv env;
    DVTask task;
    ProfileWindow window{&task};
    FileModalResponder responder;
    ScopedModalResponder scope{&responder};

    // Leaves the task with a source of the given size, no selection and no profile data, so each
    // test adds just what it examines.
    Fixture(int w, int h)
    {
        GiveNoisyGreySource(task, w, h);
        window.setTask(&task);
    }
    ProfilePageView* view() { return window.page->view(); }
    // The false marks the selection as made by hand. Areas found by the search carry the automatic
    // flag instead.
    void select(const QRect& r) { view()->setSelection(r, false); }
};

// Auto Profile by image size, selection and warnings: which box, whether it
// searched and whether a build job started.
TEST(ProfilePageThresholds, AutoProfileRulesTable)
{
    struct Case {
        const char* name;
        QSize image;
        QRect selection; // null: none
        bool warnings;
        // The button the responder presses if a question appears. Rows that expect no box use No,
        // so an unexpected question would also stop the build and fail the job check.
        int answer;
        QString box;     // expected message, empty: none
        bool searched;
        bool job;
    };
    // Each side counts, not the area: 31x300 covers 9300 pixels, far more than 32x32, and is still
    // refused. The 40x40 rows use the 127x2000 image to show that a selection avoids the image
    // size rule, which concerns the search alone. With warnings off the same 40x40 area builds
    // without a question.
    const Case cases[] = {
        {"127x2000 without selection", {127, 2000}, QRect(), true, QMessageBox::Yes, kTooSmallImage, false, false},
        {"31x300 selection", {512, 512}, QRect(10, 10, 31, 300), true, QMessageBox::Yes, kAreaTooSmall, false, false},
        {"40x40 with warnings, No", {127, 2000}, QRect(20, 20, 40, 40), true, QMessageBox::No, kSmallAreaQuestion,
         false, false},
        {"40x40 with warnings, Yes", {127, 2000}, QRect(20, 20, 40, 40), true, QMessageBox::Yes, kSmallAreaQuestion,
         false, true},
        {"40x40 without warnings", {512, 512}, QRect(20, 20, 40, 40), false, QMessageBox::No, QString(), false, true},
        {"large selection", {512, 512}, QRect(0, 0, 200, 200), true, QMessageBox::No, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.image.width(), c.image.height());
        TestOptions().showProfilingWarnings = c.warnings;
        f.responder.answer = c.answer;
        if (!c.selection.isNull())
            f.select(c.selection);
        f.window.page->autoBuildProfile();
        // The result is not asserted, since no row here expects a search. The call makes sure that
        // one started by mistake is over before the counters are read.
        WaitForSearch(*f.window.page);
        EXPECT_EQ(f.window.page->searches, c.searched ? 1 : 0);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(f.responder.boxes.isEmpty());
        } else {
            ASSERT_EQ(f.responder.boxes.size(), 1);
            EXPECT_EQ(f.responder.last().text, ToRichText(c.box));
        }
        // Read before WaitForJob(), while a started job still has its thread.
        EXPECT_EQ(f.task.HasThread(), c.job);
        if (!c.warnings) {
            EXPECT_FALSE(f.view()->selectionItem()->isTextVisible());
        }
        // The fixture and its task are destroyed at the end of the pass, so the job must be over
        // by then.
        WaitForJob(f.task);
    }
}

// Goes through the four search results: 0 and 2 build at once, 3 asks first, and 1 ends with a
// message. A large image without a selection is what makes Auto Profile search.
TEST(ProfilePageThresholds, SearchResultsDecideBetweenBuildQuestionAndMessage)
{
    struct Case {
        const char* name;
        int result;
        int answer;
        QString box;
        bool selection;
        bool job;
    };
    // The answers are chosen against the expected outcome. Results 0 and 2 get No and still build,
    // so they asked nothing; result 1 gets Yes and still does not build, so its box is no
    // question.
    const Case cases[] = {
        {"found", 0, QMessageBox::No, QString(), true, true},
        {"small area found", 2, QMessageBox::No, QString(), true, true},
        {"no large area, No", 3, QMessageBox::No, kNoLargeArea, true, false},
        {"no large area, Yes", 3, QMessageBox::Yes, kNoLargeArea, true, true},
        {"none found", 1, QMessageBox::Yes, kNoArea, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(600, 600);
        // Turning warnings off does not silence the question for result 3, because its box is
        // expected in this table all the same.
        TestOptions().showProfilingWarnings = false;
        f.window.page->forcedResult = c.result;
        // The area is forced in every row, including "none found", where it must be ignored and
        // nothing selected.
        f.window.page->forcedArea = QRect(300, 300, 150, 150);
        f.responder.answer = c.answer;
        f.window.page->autoBuildProfile();
        // The search finishes later than the call that starts it, so the selection, boxes and job
        // can be judged only after this wait.
        ASSERT_TRUE(WaitForSearch(*f.window.page));
        EXPECT_EQ(f.window.page->searches, 1);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(f.responder.boxes.isEmpty());
        } else {
            ASSERT_EQ(f.responder.boxes.size(), 1);
            EXPECT_EQ(f.responder.last().text, ToRichText(c.box));
        }
        EXPECT_EQ(f.view()->hasSelection(), c.selection);
        if (c.selection) {
            // Also after No: the found area stays selected and automatic.
            EXPECT_EQ(f.view()->selectionRect(), QRect(300, 300, 150, 150));
            EXPECT_TRUE(f.view()->isAutoSelection());
        }
        EXPECT_EQ(f.task.HasThread(), c.job);
        WaitForJob(f.task);
    }
}

TEST(ProfilePageThresholds, FineTuneNeedsSixteenBySixteen)
{
    Fixture f(300, 300);
    // No selection at all is treated like one that is too small and gets the same message.
    f.window.page->fineTune();
    ASSERT_EQ(f.responder.boxes.size(), 1);
    EXPECT_EQ(f.responder.last().headline, QStringLiteral("Error"));
    EXPECT_EQ(f.responder.last().text, ToRichText(kFineTuneTooSmall));
    // 15x100 holds 1500 pixels against 256 for 16x16, yet it is refused because its width is one
    // short.
    f.select(QRect(5, 5, 15, 100));
    f.window.page->fineTune();
    ASSERT_EQ(f.responder.boxes.size(), 2);
    EXPECT_EQ(f.responder.last().text, ToRichText(kFineTuneTooSmall));
    EXPECT_FALSE(f.task.HasThread());
    // Exactly 16x16 is accepted, so the limit is inclusive. The box count stays at 2 and the job
    // starts.
    f.select(QRect(5, 5, 16, 16));
    f.window.page->fineTune();
    EXPECT_EQ(f.responder.boxes.size(), 2);
    EXPECT_TRUE(f.task.HasThread());
    WaitForJob(f.task);
}

// A clipped area: the hint names the channels in the advanced mode, says
// less in the standard mode, and is never shown with warnings off.
TEST(ProfilePageThresholds, HintOnClippedAreaFollowsModeAndWarnings)
{
    Fixture f(300, 300);
    Dovrin::ImageIO* src = f.task.source();
    // Fills the top left 100x100 block of the first plane with the maximum value. The other planes
    // are left alone, so exactly one channel clips; 300 is the row length.
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 100; ++x)
            src->plane[0][y * 300 + x] = 255;
    // The pixels were written directly into the plane, so the fingerprint has to be brought up to
    // date before the area is measured.
    src->UpdateFingerprint();
    HintGraphicsItem* hint = f.view()->selectionItem();
    f.window.setEditorMode(1);
    // 64x64 from the corner lies wholly inside the clipped block.
    f.select(QRect(0, 0, 64, 64));
    // Confirms that the clipping was measured, so the hint checks below test the display and not
    // the measurement.
    ASSERT_TRUE(f.window.page->areaInfo.valid);
    ASSERT_GT(f.window.page->areaInfo.clippedChannelCount(), 0);
    EXPECT_TRUE(hint->isTextVisible());
    EXPECT_EQ(hint->text(), QStringLiteral(" clipping in \n R channel "));
    f.window.setEditorMode(0);
    // The mode change alone rewrites the text; the selection is not made again.
    EXPECT_EQ(hint->text(), QStringLiteral("clipping in one image channel"));
    TestOptions().showProfilingWarnings = false;
    // The option was changed behind the window's back, so the signal is needed for the page to
    // notice.
    f.window.emitOptionsChanged();
    EXPECT_FALSE(hint->isTextVisible());
    // Below 16 x 16 no hint either.
    TestOptions().showProfilingWarnings = true;
    // The area is just as clipped and warnings are on again, so its width of 15 is the one reason
    // left to hide the hint.
    f.select(QRect(0, 0, 15, 64));
    EXPECT_FALSE(hint->isTextVisible());
}

TEST(ProfilePageThresholds, RightClickMenuByEditorMode)
{
    Fixture f(300, 300);
    // 20x20 lies between the two limits: enough for fine-tuning at 16, too small for a profile at
    // 32.
    f.select(QRect(10, 10, 20, 20));
    f.window.setEditorMode(0);
    // No entry is picked yet, so these two menus are merely recorded.
    emit f.view()->selectionRightClicked();
    f.window.setEditorMode(1);
    emit f.view()->selectionRightClicked();
    ASSERT_EQ(f.responder.menusShown.size(), 2);
    EXPECT_EQ(f.responder.menusShown[0], QStringList{"&Auto Profile Using Selected Area"});
    EXPECT_EQ(f.responder.menusShown[1],
              (QStringList{"&Fine-Tune Using Selected Area", "&Auto Profile Using Selected Area"}));
    // Picking the entry on a 20 x 20 area refuses to build.
    f.responder.menuPick = QStringLiteral("&Auto Profile Using Selected Area");
    emit f.view()->selectionRightClicked();
    EXPECT_FALSE(f.task.HasThread());
}

// A task switch while the search runs drops its result: no question, no
// selection, no job on either task.
TEST(ProfilePageThresholds, TaskSwitchDuringSearchDropsIt)
{
    Fixture f(1200, 900);
    DVTask other;
    GiveNoisyGreySource(other, 300, 300);
    // This is none of the results 0 to 3 that the table test forces.
    f.window.page->forcedResult = -1;
    f.window.page->autoBuildProfile();
    // The search must still be under way here, or the switch would have nothing to drop.
    ASSERT_TRUE(f.window.page->isAreaSearchRunning());
    f.window.setTask(&other);
    EXPECT_FALSE(f.window.page->isAreaSearchRunning());
    // The condition is never true, so this waits the full 100 ms and gives a late result time to
    // arrive if it was not dropped.
    WaitUntil([] { return false; }, 100);
    EXPECT_TRUE(f.responder.boxes.isEmpty());
    EXPECT_FALSE(f.task.HasThread());
    EXPECT_FALSE(other.HasThread());
    EXPECT_FALSE(f.view()->hasSelection());
    // The busy cursor must be taken back when the search is dropped, not just when it finishes.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The selection travels with its task: stored on a switch, shown again with
// its automatic flag when the task comes back.
TEST(ProfilePageThresholds, SelectionTravelsWithItsTask)
{
    Fixture f(300, 300);
    DVTask other;
    GiveNoisyGreySource(other, 200, 200);
    // The rectangle would also fit the other task's 200x200 image, as it ends at 84 and 78. Its
    // absence after the switch is therefore due to the task, not to clipping.
    f.view()->setSelection(QRect(20, 30, 64, 48), true);
    f.window.setTask(&other);
    EXPECT_FALSE(f.view()->hasSelection());
    // -1 means that no bin is marked, as there is no selection.
    EXPECT_EQ(f.window.page->selectedBin(0), -1);
    f.window.setTask(&f.task);
    ASSERT_TRUE(f.view()->hasSelection());
    EXPECT_EQ(f.view()->selectionRect(), QRect(20, 30, 64, 48));
    EXPECT_TRUE(f.view()->isAutoSelection());
    // The grey source lies around 128, and that level falls in bin 4. The bin is worked out again
    // when the selection returns.
    EXPECT_EQ(f.window.page->selectedBin(1), 4);
}

// In the "1+3" layout with a channel mode the extra views show parts of the
// main view's area: only the main view takes a selection.
TEST(ProfilePageThresholds, ExtraViewsRefuseSelectionInOnePlusThreeChannelModes)
{
    Fixture f(300, 300);
    ProfilePage* page = f.window.page;
    page->setViewerMode(1, 1);
    // Guards the loops below, which use indices 1 to 3.
    ASSERT_GE(page->zoomViews.size(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(qobject_cast<ZoomSelectView*>(page->zoomViews[i])->isSelectionEnabled()) << i;
    EXPECT_TRUE(page->view()->isSelectionEnabled());
    // Leaving the channel mode gives the extra views their selection back, so the refusal does not
    // stick.
    page->setViewerMode(1, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(qobject_cast<ZoomSelectView*>(page->zoomViews[i])->isSelectionEnabled()) << i;
}

TEST(ProfilePageThresholds, MenuStatesPerEditorMode)
{
    // The shared fixture is not used, because this test has to begin with a task that has no
    // source.
    EditorTestEnv env;
    DVTask task;
    ProfileWindow window(&task);
    window.setTask(&task);
    // Both helpers look the action up by its text on each call, so they report its state at that
    // moment.
    auto enabled = [&](const char* text) { return window.action(text)->isEnabled(); };
    auto visible = [&](const char* text) { return window.action(text)->isVisible(); };
    window.updateControlsState();
    // No source: nothing but hidden-or-disabled entries.
    for (const QString& text : ProfileMenuTexts())
        EXPECT_FALSE(window.action(text)->isEnabled()) << text.toStdString();

    GiveNoisyGreySource(task, 300, 300);
    // The source was put into the task directly, so the window has to be told about it.
    AnnounceSource(window);
    window.setEditorMode(1);
    window.updateControlsState();
    // These entries need a source but no profile data.
    for (const char* t : {"&New", "&Load Profile...", "Auto &Match", "Smart Profile",
                          "Auto Profile with Regular &Image", "Auto Profile with Calibration &Target"})
        EXPECT_TRUE(enabled(t)) << t;
    for (const char* t : {"&Save As...", "&Zedi Rere-Vaza", "Profile &Viewer...", "&Fine-Tune Using Selected Area",
                          "&Undo Last Fine-Tuning", "Auto Com&plete", "&Reset Fine-Tuning Results"})
        EXPECT_FALSE(enabled(t)) << t;

    // A profile with data; a small selection disables the Auto Profile
    // entries, a 16 x 16 one enables fine-tuning.
    task.profile()->hasProfile = 1;
    // The selection change also refreshes the menu: the data flag was just set directly, and
    // updateControlsState() is not called before the checks. 20x20 allows fine-tuning but is below
    // the 32 that Auto Profile needs.
    window.page->view()->setSelection(QRect(0, 0, 20, 20), false);
    for (const char* t : {"&Save As...", "&Zedi Rere-Vaza", "Profile &Viewer...", "&Fine-Tune Using Selected Area",
                          "Auto Com&plete", "&Reset Fine-Tuning Results"})
        EXPECT_TRUE(enabled(t)) << t;
    // Profile data is not enough here; undo also needs a stored step, which the flag below
    // provides.
    EXPECT_FALSE(enabled("&Undo Last Fine-Tuning"));
    EXPECT_FALSE(enabled("Auto Profile with Regular &Image"));
    EXPECT_FALSE(enabled("Auto Profile with Calibration &Target"));
    task.profile()->equalizer.undoAvailable = 1;
    window.updateControlsState();
    EXPECT_TRUE(enabled("&Undo Last Fine-Tuning"));
    EXPECT_EQ(window.action("&Zedi Rere-Vaza")->shortcut(), QKeySequence("Ctrl+F"));

    // Standard mode hides the fine-tuning entries and releases their keys.
    window.setEditorMode(0);
    window.updateControlsState();
    for (const char* t : {"&Fine-Tune Using Selected Area", "&Undo Last Fine-Tuning", "Auto Com&plete",
                          "&Reset Fine-Tuning Results"})
        EXPECT_FALSE(visible(t)) << t;
    // A hidden entry that kept its shortcut would still claim the keys, so the shortcut is cleared
    // and then set again in advanced mode.
    EXPECT_TRUE(window.action("&Fine-Tune Using Selected Area")->shortcut().isEmpty());
    EXPECT_TRUE(visible("&Zedi Rere-Vaza"));
    window.setEditorMode(1);
    window.updateControlsState();
    EXPECT_TRUE(visible("&Fine-Tune Using Selected Area"));
    EXPECT_EQ(window.action("&Fine-Tune Using Selected Area")->shortcut(), QKeySequence("Ctrl+T"));

    // The entries reach the page: New gives an empty custom profile.
    window.action("&New")->trigger();
    EXPECT_EQ(task.profile()->hasProfile, 0);
    EXPECT_EQ(task.profileName(), QStringLiteral("Custom profile"));
}

} // namespace
