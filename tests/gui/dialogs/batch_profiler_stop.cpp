// Stopping the batch profiler: Stop during the first shot ends the batch
// without its profile, the stop button stays off until the thread has
// ended, and closing or destroying the window during a batch stops it and
// waits for it.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include "ProfilingFixtures.h"
#include "tasks/TestLatch.h"

namespace {

using namespace profiling_test;

constexpr const char* AreaSearch = "BatchProfiler.areaSearch";

class BatchProfilerStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        src = temp.filePath("src");
        ASSERT_TRUE(WritePng(src + "/1.png", NoisyTarget(ShotWidth, ShotHeight, 5.0, 51)));
        ASSERT_TRUE(WritePng(src + "/2.png", NoisyTarget(ShotWidth, ShotHeight, 5.0, 52)));
    }
    void TearDown() override { TestLatch::Release(AreaSearch); }

    // Starts a batch beside the shots and holds it at the area search of
    // the first shot.
    void StartAndHold(BatchProfilerDialog& dialog)
    {
        TestLatch::Arm(AreaSearch);
        dialog.sourceFolderEdit->setDir(src);
        dialog.show();
        dialog.startButton->click();
        ASSERT_NE(dialog.thread(), nullptr);
        ASSERT_TRUE(TestLatch::WaitHeld(AreaSearch));
    }

    QStringList Profiles() const { return QDir(src).entryList({"*.dnp"}, QDir::Files); }

    QTemporaryDir temp;
    QString src;
    ProfilingResponder responder;
};

TEST_F(BatchProfilerStop, StopDuringTheFirstShotEndsTheBatchWithoutItsProfile)
{
    ScopedModalResponder scope(&responder);
    BatchProfilerDialog dialog(nullptr);
    StartAndHold(dialog);
    QTest::qWait(50);
    EXPECT_TRUE(LogLines(dialog).contains("Profiling started"));
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Stop");
    ASSERT_TRUE(dialog.stopOrCloseButton->isEnabled());

    dialog.stopOrCloseButton->click();
    // Stopping: the thread still runs, the button is off until it ends.
    ASSERT_NE(dialog.thread(), nullptr);
    EXPECT_TRUE(dialog.thread()->stopRequested());
    EXPECT_FALSE(dialog.stopOrCloseButton->isEnabled());
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Stop");
    EXPECT_FALSE(dialog.startButton->isEnabled());

    TestLatch::Release(AreaSearch);
    ASSERT_TRUE(WaitForBatch(dialog));
    const QStringList log = LogLines(dialog);
    EXPECT_EQ(log.last(), "Batch processing cancelled");
    EXPECT_FALSE(log.contains("Building finished"));
    EXPECT_FALSE(log.contains("Profile saved"));
    EXPECT_FALSE(log.contains(QDir::toNativeSeparators(src + "/2.png"))) << "the batch ended at once";
    EXPECT_TRUE(Profiles().isEmpty());
    EXPECT_TRUE(QDir(src).entryList(QDir::Files | QDir::Hidden).size() == 2) << "no temporary file left";

    // A stopped batch leaves Start on (the folders are still complete).
    EXPECT_FALSE(dialog.finished());
    EXPECT_TRUE(dialog.startButton->isEnabled());
    EXPECT_TRUE(dialog.stopOrCloseButton->isEnabled());
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Close");
}

TEST_F(BatchProfilerStop, ClosingTheWindowStopsTheBatchAndWaitsForIt)
{
    ScopedModalResponder scope(&responder);
    BatchProfilerDialog dialog(nullptr);
    StartAndHold(dialog);
    QPointer<BatchProfilerThread> thread = dialog.thread();
    // The held thread is let go by the stop itself.
    EXPECT_TRUE(dialog.close());
    EXPECT_TRUE(thread.isNull()) << "its finish has been handled";
    EXPECT_EQ(dialog.thread(), nullptr);
    EXPECT_EQ(LogLines(dialog).last(), "Batch processing cancelled");
    EXPECT_TRUE(Profiles().isEmpty());
}

TEST_F(BatchProfilerStop, DestroyingTheWindowStopsTheBatchAndWaitsForIt)
{
    ScopedModalResponder scope(&responder);
    QPointer<BatchProfilerThread> thread;
    {
        BatchProfilerDialog dialog(nullptr);
        StartAndHold(dialog);
        thread = dialog.thread();
        // Escape closes the window without a close event; the batch goes on
        // until the window is destroyed.
        dialog.reject();
        EXPECT_FALSE(thread.isNull());
    }
    EXPECT_TRUE(thread.isNull());
    QTest::qWait(20);
    EXPECT_TRUE(Profiles().isEmpty());
}

TEST_F(BatchProfilerStop, CloseWithoutABatchClosesTheWindow)
{
    ScopedModalResponder scope(&responder);
    BatchProfilerDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Close");
    dialog.stopOrCloseButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
}

} // namespace
