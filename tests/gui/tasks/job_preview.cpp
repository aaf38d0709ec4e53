/*
 * Runs filter previews and apply requests on tasks filled with synthetic noise and checks the
 * areas, pixels and signals that come back. Each test fills a DVTask source, attaches a listener,
 * starts the work and waits for the finishing signal before it reads results, since filtering
 * happens on a worker thread. Where a test must act in the middle of a job, it arms a TestLatch
 * before the start, waits until the worker is held there and only then sends the next request.
 * Pixel checks compare a preview with a cut from a larger image.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/imagefiles/ImageIO.h"
#include "noise/filter/FilterEngine.h"
#include "noise/stages/FilterParams.h"
#include "tasks/DVAutoApply.h"
#include "tasks/DVPreview.h"
#include "tasks/DVTask.h"
#include "tasks/TestLatch.h"
#include "tasks/TaskTestUtil.h"

namespace {

struct PreviewTest : ::testing::Test {
    void SetUp() override { SharedTestFolder(); }
};

// Compares the three planes row by row as b.width bytes, so both images need one byte per sample
// and rows packed at their own width. Sizes are not checked: the caller must make sure that the
// rectangle at (ax, ay) lies inside a.
bool SamePixels(const Image& a, const Image& b, int64_t ax, int64_t ay)
{
    // b equals the rectangle of a at (ax, ay) of b's size.
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 0; y < b.height; ++y)
            if (std::memcmp(a.plane[p] + (ay + y) * a.width + ax, b.plane[p] + y * b.width, size_t(b.width)) != 0)
                return false;
    return true;
}

}  // namespace

TEST_F(PreviewTest, FrequencyChannelWidensToBlocksAndCropsBack)
{
    DVTask task;
    FillNoisy(*task.source(), 250, 4000, 10.0, 31);
    DVPreview preview;
    QSignalSpy done(&preview, &DVPreview::finishedFilterPreview);
    // The two-point constructor takes inclusive corners, so the area is 200 - 100 + 1 = 101 wide
    // and 120 - 50 + 1 = 71 high.
    const QRect area(QPoint(100, 50), QPoint(200, 120));
    preview.startPreview(&task, area, 1);
    // Right after the start the area reported is the widened one; its right side ends at 249, the
    // last column of the 250-wide source. The requested area is reported again once the job is
    // done.
    EXPECT_EQ(preview.computedArea(), QRect(QPoint(96, 0), QPoint(249, 191)));
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    ASSERT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(preview.computedArea(), area);
    ASSERT_NE(preview.result(), nullptr);
    ASSERT_NE(preview.freqResult(), nullptr);
    EXPECT_EQ(preview.result()->width, 101);
    EXPECT_EQ(preview.result()->height, 71);
    EXPECT_EQ(preview.freqResult()->width, 101);
    EXPECT_EQ(preview.freqResult()->height, 71);

    // Reference: the engine on the same widened area, cropped by hand.
    Image input, output, freq;
    // The inclusive corners turned into a size: 249 - 96 + 1 = 154 and 191 - 0 + 1 = 192.
    ASSERT_TRUE(task.source()->CopyRect(96, 0, 154, 192, input, BitDepth8));
    freq.Allocate(154, 192, BitDepth8, false, false, false);
    NoiseProfile profile(*task.profile());
    FilterPreset preset(*task.filterSettings());
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    ASSERT_TRUE(engine.FilterPreview(input, output, BitDepth8, &freq, nullptr, nullptr));
    // The crop starts at 100 - 96 = 4 and 50 - 0 = 50 inside the widened area.
    EXPECT_TRUE(SamePixels(output, *preview.result(), 4, 50));
    EXPECT_TRUE(SamePixels(freq, *preview.freqResult(), 4, 50));
}

TEST_F(PreviewTest, NoChannelFiltersExactlyTheArea)
{
    DVTask task;
    FillNoisy(*task.source(), 250, 400, 10.0, 32);
    DVPreview preview;
    QSignalSpy done(&preview, &DVPreview::finishedFilterPreview);
    const QRect area(QPoint(100, 50), QPoint(200, 120));
    preview.startPreview(&task, area, 0);
    EXPECT_EQ(preview.computedArea(), area);
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(preview.result()->width, 101);
    EXPECT_EQ(preview.result()->height, 71);
    EXPECT_EQ(preview.freqResult(), nullptr);

    // An empty area reports success with an empty result through an event.
    preview.startPreview(&task, QRect(), 0);
    // Still one: the call itself must not emit, so the caller can finish its own step before the
    // report arrives.
    EXPECT_EQ(done.count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 2; }));
    EXPECT_TRUE(done.at(1).at(0).toBool());
    EXPECT_FALSE(preview.result()->allocated);
}

TEST_F(PreviewTest, TwoQuickRequestsReportOnlyTheSecond)
{
    DVTask task;
    FillNoisy(*task.source(), 250, 400, 10.0, 33);
    DVPreview preview;
    std::vector<bool> results;
    QObject::connect(&preview, &DVPreview::finishedFilterPreview, [&](Bool ok) { results.push_back(ok); });
    // Armed before the start, or the first job could pass the filter step before the second
    // request is made.
    TestLatch::Arm("DNThread::filterStep");
    preview.startPreview(&task, QRect(10, 10, 120, 100), 0);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    EXPECT_TRUE(preview.isRunning());
    preview.startPreview(&task, QRect(20, 20, 120, 100), 0);
    // The replaced request is reported as failed inside the second startPreview call, before any
    // waiting; the true that follows belongs to the second area.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(preview.result()->width, 120);
    EXPECT_EQ(preview.computedArea(), QRect(20, 20, 120, 100));
}

TEST_F(PreviewTest, ApplyRequestDuringQueueRunWaitsForIt)
{
    DVTask task;
    FillNoisy(*task.source(), 128, 96, 10.0, 34);
    std::vector<std::string> log;
    DVAutoApply apply;
    QObject::connect(&apply, &DVAutoApply::finishedApply, [&](Bool ok, Bool fromQueue) {
        // Two digits, success and then origin: "finished 11" is a good result from the queue's
        // run, "finished 10" one from the object's own job.
        log.push_back(std::string("finished ") + (ok ? "1" : "0") + (fromQueue ? "1" : "0"));
    });
    QObject::connect(&apply, &DVAutoApply::readyToStartApply, [&] { log.push_back("ready"); });

    TestLatch::Arm("DNThread::filterStep");
    task.StartFilterAll();
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    apply.startApply(&task);
    EXPECT_TRUE(apply.isWaitingForQueue());
    EXPECT_TRUE(apply.isRunning());
    apply.requestApply();
    EXPECT_TRUE(apply.isRestartPending());
    // The repeated request is only remembered: the queue's thread is not asked to stop, and
    // nothing is logged until the latch lets the run go on.
    EXPECT_FALSE(task.currentThread()->stopRequested());
    EXPECT_FALSE(task.terminating());
    EXPECT_TRUE(log.empty());
    TestLatch::Release("DNThread::filterStep");
    ASSERT_TRUE(WaitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log[0], "finished 11");
    EXPECT_EQ(log[1], "ready");
    EXPECT_TRUE(task.outputImage()->hasResult());

    // Its own apply run: a Filter job on the idle task.
    log.clear();
    task.outputImage()->onFilterParamsChanged(false);
    apply.startApply(&task);
    EXPECT_FALSE(apply.isWaitingForQueue());
    ASSERT_TRUE(WaitUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "finished 10");
    EXPECT_EQ(task.getThreadPriority(), int(QThread::NormalPriority));
}

TEST_F(PreviewTest, PreviewIsCutFromAWholeResult)
{
    DVTask task;
    FillNoisy(*task.source(), 128, 96, 10.0, 35);
    QSignalSpy filtered(&task, &DVTask::finishedFilterAll);
    task.StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 1; }));
    DVPreview preview;
    QSignalSpy done(&preview, &DVPreview::finishedFilterPreview);
    preview.startPreview(&task, QRect(10, 20, 50, 40), 0);
    // With a whole result in the task, the preview is cut from the output image and no job runs,
    // but the end is still reported by signal.
    EXPECT_FALSE(preview.isRunning());
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_TRUE(SamePixels(*task.outputImage()->image(), *preview.result(), 10, 20));
}
