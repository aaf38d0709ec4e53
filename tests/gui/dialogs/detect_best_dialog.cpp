// The detect-best dialog with a scripted benchmark on its real thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "BenchmarkFakes.h"
#include "core/threads/ProcessorCount.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DetectBestParametersDialog.h"

namespace {

// 1 core takes 200 ms, 2 cores 100 ms (fake clock) for 1.23 units of work.
class MPixBenchmark : public ScriptedBenchmark {
public:
    // The base gets 2 as its first argument, and a full run in these tests measures 1 core and
    // then 2 cores.
    explicit MPixBenchmark(GPUAccess* gpu) : ScriptedBenchmark(2, gpu)
    {
        // With the times set below, 1.23 units in 200 ms give 1.23 / 0.2 = 6.15 per second, and in
        // 100 ms they give 12.3. The log and label checks expect exactly these figures.
        work = 1.23f;
        // The thread count is read at each call, so the time follows whatever count the
        // measurement has set at that moment.
        msFor = [](ScriptedBenchmark&) { return WorkerThreadCount.load() >= 2 ? 100 : 200; };
    }
    std::string speedText(float speed) override
    {
        char text[64];
        // Three significant digits turn the two speeds into "6.15" and "12.3"; another precision
        // would break the text comparisons in the tests.
        std::snprintf(text, sizeof text, "%.3g MPix/sec", double(speed));
        return text;
    }
};

// The members build on each other: the benchmark takes the address of the fake GPU, and the runner
// that of the benchmark. Their declaration order must stay, since it also makes the runner go
// first on destruction.
class DetectBestDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setPath affects only QSettings objects created later, so both formats are redirected
        // before the first one is constructed. The folder is a member and thus new for each test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        PerformanceParams p;
        p.gpu = gpu.settings;
        bench.setMeasureParams(p);
    }
    // Gives the run about 5 seconds (500 rounds of 10 ms) to end and returns false on a timeout.
    // Waiting through qWait keeps the event loop going, so signals from the worker thread reach
    // the dialog meanwhile.
    bool WaitIdle(BenchmarkRunner& r)
    {
        for (int i = 0; i < 500 && r.isRunning(); ++i)
            QTest::qWait(10);
        // Delivers what was still queued when the loop saw the run end, so the widgets show the
        // final state.
        QCoreApplication::processEvents();
        return !r.isRunning();
    }

    QTemporaryDir settingsDir;
    FakeGPUAccess gpu{0, false};
    MPixBenchmark bench{&gpu};
    BenchmarkRunner runner{nullptr, &bench};
};

} // namespace

TEST_F(DetectBestDialogTest, OpeningDetectsAndShowsTheBestCombination)
{
    DetectBestParametersDialog dialog(nullptr, &runner);
    EXPECT_EQ(dialog.windowTitle(), "Optimizing performance settings");
    EXPECT_FALSE(runner.isRunning());  // starts once the event loop runs
    dialog.show();
    // With the fake clock a run can be over before it is polled; text in the log then proves that
    // it took place.
    QTRY_VERIFY(runner.isRunning() || !dialog.logTextEdit->toPlainText().isEmpty());
    ASSERT_TRUE(WaitIdle(runner));
    const QStringList lines = dialog.logTextEdit->toPlainText().split('\n');
    EXPECT_TRUE(lines.contains("1 core: 6.15 MPix/sec")) << dialog.logTextEdit->toPlainText().toStdString();
    EXPECT_TRUE(lines.contains("2 cores: 12.3 MPix/sec"));
    EXPECT_TRUE(lines.contains("Best combination: 2 cores"));
    EXPECT_EQ(dialog.bestParametersLabel->text(), "Best combination: 2 cores - 12.3 MPix/sec");
    EXPECT_TRUE(dialog.acceptButton->isEnabled());
    EXPECT_TRUE(dialog.startButton->isEnabled());
    EXPECT_FALSE(dialog.stopButton->isEnabled());
    EXPECT_EQ(dialog.progressBar->value(), 100);
    EXPECT_EQ(dialog.bestParams().threads, 2);

    // Start again: log, label and accept cleared until the new result.
    QTest::mouseClick(dialog.startButton, Qt::LeftButton);
    // These checks follow the click without waiting, so they see the state that starting leaves
    // behind, before a new result is in.
    EXPECT_TRUE(dialog.logTextEdit->toPlainText().isEmpty());
    EXPECT_TRUE(dialog.bestParametersLabel->text().isEmpty());
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_FALSE(dialog.startButton->isEnabled());
    EXPECT_TRUE(dialog.stopButton->isEnabled());
    ASSERT_TRUE(WaitIdle(runner));
    EXPECT_TRUE(dialog.acceptButton->isEnabled());
    EXPECT_TRUE(dialog.logTextEdit->toPlainText().startsWith("\n1 core: "));
}

TEST_F(DetectBestDialogTest, GPUErrorsLeaveNoResult)
{
    // Set before the dialog exists, so the failure is in place when the event loop starts the run.
    bench.gpuFails = [](ScriptedBenchmark&) { return true; };
    DetectBestParametersDialog dialog(nullptr, &runner);
    dialog.show();
    QTRY_VERIFY(runner.isRunning() || !dialog.logTextEdit->toPlainText().isEmpty());
    ASSERT_TRUE(WaitIdle(runner));
    EXPECT_EQ(dialog.bestParametersLabel->text(), "Best combination could not be detected due to GPU errors");
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_EQ(dialog.progressBar->value(), 0);
}

TEST_F(DetectBestDialogTest, StopThenStartRunsAFullDetection)
{
    // Each run is slowed to 30 ms so that the click on Stop still meets a running detection.
    bench.onRun = [](ScriptedBenchmark&) { QThread::msleep(30); };
    DetectBestParametersDialog dialog(nullptr, &runner);
    dialog.show();
    QTRY_VERIFY(runner.isRunning());
    QTest::mouseClick(dialog.stopButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(runner));
    EXPECT_TRUE(dialog.logTextEdit->toPlainText().contains("Detection of best combination terminated"));
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_EQ(dialog.progressBar->value(), 0);
    // The hook is called during a run, so it is replaced only after WaitIdle has seen the run end.
    bench.onRun = nullptr;
    QTest::mouseClick(dialog.startButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(runner));
    EXPECT_TRUE(dialog.logTextEdit->toPlainText().contains("1 core: 6.15 MPix/sec"));
    EXPECT_TRUE(dialog.acceptButton->isEnabled());
}

TEST_F(DetectBestDialogTest, CancelDuringARunReturnsAfterTheThreadEnded)
{
    bench.onRun = [](ScriptedBenchmark&) { QThread::msleep(50); };
    auto* dialog = new DetectBestParametersDialog(nullptr, &runner);
    // The timer fires inside the event loop of exec() below, while the 50 ms runs keep the
    // benchmark busy.
    QTimer::singleShot(150, dialog->cancelButton, [dialog] {
        EXPECT_TRUE(dialog->runner()->isRunning());
        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(dialog->exec(), int(QDialog::Rejected));
    delete dialog;
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(bench.state(), Benchmark::Idle);
    EXPECT_TRUE(bench.stopRequested());
}

TEST_F(DetectBestDialogTest, SizePersists)
{
    {
        DetectBestParametersDialog dialog(nullptr, &runner);
        dialog.show();
        // The block destroys this dialog before the settings are looked at, and the second dialog
        // must have the size right after construction, without being shown.
        dialog.resize(555, 444);
        QCoreApplication::processEvents();
        runner.stop(true);
    }
    EXPECT_TRUE(QSettings().contains("DetectBestParametersDialog"));
    DetectBestParametersDialog again(nullptr, &runner);
    EXPECT_EQ(again.size(), QSize(555, 444));
}
