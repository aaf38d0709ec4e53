// The filter settings page's live preview: when it starts, which results it
// keeps, how edits, the Preview button, apply runs and task switches stop or
// restart the job.
#include <QTest>
#include <gtest/gtest.h>

#include "FilterPageTestKit.h"
#include "tasks/TestLatch.h"
#include "widgets/AbstractDrawer.h"

namespace {

// Steers the page's background preview job and checks when it starts, what is kept of its result
// and how it is stopped. Tests call open(), change something with edit(), then settle() until the
// job and its finish handling are over. To look at a running job they arm a TestLatch at
// DNThread::run, which holds the worker at a known point. Two values tell the story:
// preview->sequence() grows with each started job, and previewPending stays true while a wanted
// preview has not been delivered.
struct PreviewPageTest : ::testing::Test {
    EditorTestEnv env;
    DVTask task;
    FileDialogResponder responder;
    ScopedModalResponder scope{&responder};
    std::unique_ptr<FilterTestWindow> win;
    PreviewPage* page = nullptr;

    // Prepares only the task. The window waits for open(), so a test can alter the task first, for
    // example by removing its profile.
    void SetUp() override { GiveNoisySourceAndProfile(task, 256, 256); }
    // The window starts without a task and is shown before it gets one, so the view already has
    // its real size when the preview rectangle is chosen.
    void open(int viewIndex = 2)
    {
        win = std::make_unique<FilterTestWindow>(nullptr, 1);
        win->viewIndex = viewIndex;
        page = win->page;
        win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
        win->setTask(&task);
    }
    // The latch is released before the blocking stop, so the wait does not depend on a worker
    // still held there. The page is null if no window was opened or the test already closed it.
    void TearDown() override
    {
        TestLatch::Release("DNThread::run");
        if (page)
            page->preview->stop(true);
    }
    // Waits for the current job and its finish handling.
    void settle() { ASSERT_TRUE(WaitPreviewIdle(page)); }
    // The image the drawer really shows, as opposed to the one the page stores; null means the
    // preview was cleared.
    const Image* shown() const { return page->previewView->drawer()->altImage; }
    // Goes through the task, as a panel edit would. Each call in a test uses a new amount, so the
    // preset really changes.
    void edit(float yAmount)
    {
        FilterPreset p = *task.filterSettings();
        p.channelReduction[0] = yAmount;
        task.SetFilterSettings(p, false);
    }
};

}  // namespace

TEST_F(PreviewPageTest, ShowingTheTabPreviewsTheRectangle)
{
    open();
    const QRect rect = page->previewView->previewRect();
    ASSERT_TRUE(rect.isValid());
    // The flag clears when the result is in, not when the job starts.
    EXPECT_TRUE(page->previewPending);
    settle();
    EXPECT_FALSE(page->previewPending);
    ASSERT_EQ(win->titleInfos.size(), 1);
    EXPECT_TRUE(win->titleInfos[0].startsWith(QStringLiteral("Preview/")));
    ASSERT_NE(shown(), nullptr);
    // The drawer borrows the page's image and has no copy of its own, so the pointers are equal.
    EXPECT_EQ(shown(), page->previewImage);
    EXPECT_EQ(page->previewImage->width, rect.width());
    EXPECT_EQ(page->previewImage->height, rect.height());
    // A normal preview requests channel 0 and leaves no frequency copy behind.
    EXPECT_EQ(page->previewFreqImage, nullptr);
    EXPECT_EQ(page->preview->requestedChannel(), 0);
}

TEST_F(PreviewPageTest, NoJobWithoutProfileSourceOrOnAnotherTab)
{
    task.profile()->hasProfile = 0;
    open();
    settle();
    // The wish for a preview is remembered although no job could start.
    EXPECT_EQ(page->preview->sequence(), 0);
    EXPECT_TRUE(page->previewPending);

    // Another tab: nothing starts, even with a profile.
    win->setCurrentViewIndex(1);
    task.profile()->hasProfile = 1;
    edit(0.3f);
    settle();
    EXPECT_EQ(page->preview->sequence(), 0);
    // Back on the tab, the pending preview is issued.
    win->setCurrentViewIndex(2);
    settle();
    // The missed preview and the edit made on the other tab merge into a single job.
    EXPECT_EQ(page->preview->sequence(), 1);
    EXPECT_FALSE(page->previewPending);

    // No source: no job.
    DVTask empty;
    empty.profile()->hasProfile = 1;
    win->setTask(&empty);
    // Edits the fixture's task, which is no longer shown, so it must not start a job either. The
    // lines after it do the same to the shown task, which has a profile but no source.
    edit(0.2f);
    FilterPreset p = *empty.filterSettings();
    p.channelReduction[0] = 0.2f;
    empty.SetFilterSettings(p, false);
    settle();
    EXPECT_EQ(page->preview->sequence(), 1);
    // The window must leave the local task before it is destroyed. The switch starts a job, so the
    // test waits for it.
    win->setTask(&task);
    settle();
}

TEST_F(PreviewPageTest, FrequencyChannelSwitchRestartsAndDropsTheOldChannel)
{
    open();
    settle();
    page->setViewerMode(3, 0);
    // Viewer mode 3 asks for frequency channel 1 and mode 5, further down, for channel 3.
    EXPECT_EQ(task.freqImageChannel(), 1);
    settle();
    EXPECT_EQ(page->preview->requestedChannel(), 1);
    ASSERT_NE(page->previewFreqImage, nullptr);
    const int titles = win->titleInfos.size();

    // Armed only once the page is idle, so the latch catches the job of the next switch.
    TestLatch::Arm("DNThread::run");
    page->setViewerMode(5, 0);
    EXPECT_EQ(task.freqImageChannel(), 3);
    // With the worker held, an empty view proves that the old channel's picture goes at once and
    // not when the new one arrives.
    EXPECT_EQ(shown(), nullptr);  // cleared at once
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    EXPECT_EQ(page->preview->requestedChannel(), 3);
    TestLatch::Release("DNThread::run");
    settle();
    EXPECT_EQ(win->titleInfos.size(), titles + 1);
    EXPECT_NE(shown(), nullptr);

    // A Y result finishing now (for the same source and rectangle) is dropped:
    // no title, and the Cb frequency copy stays.
    Image* cbCopy = page->previewFreqImage;
    // Starts a job behind the page's back: it delivers channel 1 while the task now wants channel
    // 3, so the channel is the only reason to drop it.
    page->preview->startPreview(&task, page->previewView->previewRect(), 1);
    settle();
    EXPECT_EQ(win->titleInfos.size(), titles + 1);
    // The same pointer means the page did not replace its copy with the stale result.
    EXPECT_EQ(page->previewFreqImage, cbCopy);
}

TEST_F(PreviewPageTest, QuickEditsStartOneJobAfterTheRunningOneEnds)
{
    open();
    settle();
    TestLatch::Arm("DNThread::run");
    edit(0.3f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    const int first = page->preview->sequence();
    // Attached after the job started, so its first entry is the end of that job.
    QSignalSpy finished(page->preview, &DVPreview::finishedFilterPreview);
    edit(0.35f);
    edit(0.4f);
    EXPECT_EQ(page->preview->sequence(), first);  // nothing new while it runs
    settle();
    ASSERT_GE(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());  // the stopped job
    // Two edits during the run give one new job, not two: the number rises from first to first +
    // 1.
    EXPECT_EQ(page->preview->sequence(), first + 1);
    EXPECT_FALSE(page->previewPending);
}

TEST_F(PreviewPageTest, AutoPreviewOffStartsNothingAndOnRestarts)
{
    open();
    settle();
    QSignalSpy toggled(page, &PreviewPage::autoPreviewEnabledToggled);
    win->pageToolbar()->previewButton->click();
    EXPECT_FALSE(win->pageToolbar()->previewButton->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    // The click has already switched it off, so this call changes nothing.
    page->setAutoPreviewEnabled(false);
    EXPECT_EQ(toggled.count(), 1);  // the same state emits nothing

    const int seq = page->preview->sequence();
    edit(0.25f);
    const QRect moved(40, 50, 100, 90);
    // Both the settings and the rectangle change while previews are off, so there are two reasons
    // to restart later.
    page->previewView->setSelection(moved, false);
    settle();
    EXPECT_EQ(page->preview->sequence(), seq);
    // A progress of -1 means none is shown. The view may catch up a little later, hence the
    // polling with a 2000 ms limit.
    EXPECT_TRUE(WaitUntil([&] { return page->previewView->previewProgress() == -1; }, 2000));

    page->setAutoPreviewEnabled(true);
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_TRUE(win->pageToolbar()->previewButton->isChecked());
    EXPECT_EQ(page->previewView->previewRect(), moved);
    settle();
    // Switching on again makes up for both changes with one job, which uses the moved rectangle.
    EXPECT_EQ(page->preview->sequence(), seq + 1);
    EXPECT_EQ(page->preview->requestedArea(), moved);
    EXPECT_EQ(page->previewImage->width, moved.width());
}

TEST_F(PreviewPageTest, ProgressShowsWhileAJobRuns)
{
    open();
    settle();
    TestLatch::Arm("DNThread::run");
    edit(0.3f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    EXPECT_TRUE(page->isBGCalculationInProgress());
    // Any value from 0 up means the progress is visible; the held worker keeps the job from ending
    // before this is seen.
    EXPECT_TRUE(WaitUntil([&] { return page->previewView->previewProgress() >= 0; }, 2000));
    TestLatch::Release("DNThread::run");
    settle();
    EXPECT_TRUE(WaitUntil([&] { return page->previewView->previewProgress() == -1; }, 2000));
}

TEST_F(PreviewPageTest, ApplyStartStopsWithoutWaitingAndTaskChangeWaits)
{
    open();
    settle();
    TestLatch::Arm("DNThread::run");
    edit(0.3f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    QSignalSpy finished(page->preview, &DVPreview::finishedFilterPreview);
    win->emitApplyFilterStarted();
    // The signal would already be here if the page had waited for the worker.
    EXPECT_EQ(finished.count(), 0);  // asked to stop, not waited for
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // The stopped job delivered nothing, so the preview is still owed and can be issued again
    // below.
    EXPECT_TRUE(page->previewPending);
    // A failed apply of the current task issues the pending preview again.
    win->emitApplyFilterFinished(&task, false);
    settle();
    EXPECT_FALSE(page->previewPending);

    TestLatch::Arm("DNThread::run");
    edit(0.45f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    QSignalSpy finished2(page->preview, &DVPreview::finishedFilterPreview);
    DVTask other;
    GiveNoisySourceAndProfile(other, 128, 128);
    // Unlike the start of an apply run, a task switch blocks until the old job has ended, so that
    // job cannot go on reading a task that may soon be gone.
    win->setTask(&other);
    // The old task's job ended inside the switch.
    EXPECT_GE(finished2.count(), 1);
    EXPECT_FALSE(finished2.at(0).at(0).toBool());
    settle();
    // The job after the switch uses the rectangle chosen for the new task, not the one left from
    // the old.
    EXPECT_EQ(page->preview->requestedArea(), page->previewView->previewRect());
    win->setTask(&task);
    settle();
}

TEST_F(PreviewPageTest, ZoomViewsCarryTwoSizeLimitsAndLayoutRules)
{
    open();
    settle();
    const auto& main = page->previewView->sizeLimits();
    ASSERT_EQ(main.size(), 2);
    // One pixel below the smallest allowed selection width of 40 checked further down, so the
    // dashed mark stays just under any valid selection.
    EXPECT_EQ(main[0].width, 39);
    EXPECT_EQ(main[0].penStyle, int(Qt::DashLine));
    EXPECT_EQ(main[0].penColor, QColor(255, 15, 15));
    EXPECT_FALSE(main[0].drawFrame);
    EXPECT_EQ(main[1].width, 768);
    EXPECT_EQ(main[1].penWidth, 2);
    EXPECT_EQ(main[1].penColor, QColor(15, 15, 255));
    EXPECT_EQ(page->previewView->minAllowedSelectionWidth(), 40);

    page->setViewerMode(1, 1);  // RGB, "1+3"
    ASSERT_EQ(page->zoomViews.size(), 4);
    // Starts at 1 to look at the extra views; the main view is checked separately because it keeps
    // its selection.
    for (int i = 1; i < 4; ++i) {
        auto* view = qobject_cast<PreviewPageView*>(page->zoomViews[i]);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->isSelectionEnabled());
        // The extra views mark the small limit in grey and frame the large one, unlike the main
        // view's red and frameless mark.
        EXPECT_EQ(view->sizeLimits()[0].penColor, QColor(192, 192, 192));
        EXPECT_TRUE(view->sizeLimits()[1].drawFrame);
        EXPECT_EQ(view->sizeLimits()[1].frameColor, QColor(64, 64, 64));
    }
    EXPECT_TRUE(page->previewView->isSelectionEnabled());
    page->setViewerMode(1, 0);  // "2x2": every view takes selections
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(static_cast<PreviewPageView*>(page->zoomViews[i])->isSelectionEnabled());
    page->setViewerMode(0, 0);
}

TEST_F(PreviewPageTest, ResizeHoldsThePreviewUntilItEnds)
{
    open();
    settle();
    const int seq = page->preview->sequence();
    // Sets the flag by hand instead of resizing a window, so the test decides exactly when the
    // resize begins and ends.
    page->resizing = true;
    edit(0.3f);
    // Gives a queued start the chance to run, so an unchanged number really means the page held
    // back.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->preview->sequence(), seq);
    EXPECT_TRUE(page->previewPending);
    // Cleared before onResizeFinished(), because the page starts nothing while the flag is set.
    page->resizing = false;
    page->onResizeFinished();
    settle();
    EXPECT_EQ(page->preview->sequence(), seq + 1);
    EXPECT_FALSE(page->previewPending);

    // A result arriving while a resize runs is dropped.
    const int titles = win->titleInfos.size();
    TestLatch::Arm("DNThread::run");
    edit(0.35f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    // Raised while the worker is held, so the result is certain to arrive during the resize.
    page->resizing = true;
    TestLatch::Release("DNThread::run");
    // Waits only for the job itself, since the preview is expected to remain pending here.
    ASSERT_TRUE(WaitUntil([&] { return page->preview->isIdle(); }));
    // Delivers the job's finish signal, so the missing title shows that the result was dropped and
    // not merely still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(win->titleInfos.size(), titles);
    EXPECT_TRUE(page->previewPending);
    page->resizing = false;
    page->onResizeFinished();
    settle();
    // The dropped result is made up for by one new job once the resize ends.
    EXPECT_EQ(win->titleInfos.size(), titles + 1);
}

TEST_F(PreviewPageTest, ClosingWithAJobRunningEndsItCleanly)
{
    open();
    settle();
    TestLatch::Arm("DNThread::run");
    edit(0.3f);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::run"));
    QSignalSpy finished(page->preview, &DVPreview::finishedFilterPreview);
    win.reset();  // the page waits for the job while it is torn down
    // The page died with the window; clearing the pointer keeps TearDown from touching it.
    page = nullptr;
    // The spy keeps its record after the sender is gone. One entry shows the job ended, and
    // reported it, before the page was destroyed.
    EXPECT_EQ(finished.count(), 1);
}
