// OK pressed while the Performance page's benchmark still measures: the run
// is ended first, so the thread count it puts back does not undo the one
// just applied.
#include "OptionsDialogFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "BenchmarkFakes.h"
#include "dialogs/BenchmarkRunner.h"

namespace {

class OptionsDialogBenchmarkOk : public OptionsDialogTest {};

TEST_F(OptionsDialogBenchmarkOk, OkDuringAMeasurementKeepsTheNewThreadCount)
{
    FakeGPUAccess gpu(0, false);
    ScopedGPUAccess scoped(&gpu);
    auto* bench = new ScriptedBenchmark(4, &gpu);
    bench->iterations = 100000;
    std::atomic<int> seenThreads{0};
    bench->onRun = [&seenThreads](ScriptedBenchmark&) {
        seenThreads.store(int(WorkerThreadCount.load()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    options->numThreads = 4;
    WorkerThreadCount.store(4);

    auto dialog = std::make_unique<TestOptionsDialog>(nullptr, bench);
    QSignalSpy changed(dialog.get(), &BaseOptionsDialog::performanceParamsChanged);
    dialog->show();
    dialog->coresCombo->setCurrentIndex(0);  // measure on 1 thread
    dialog->measureButton->click();
    ASSERT_TRUE(dialog->runner()->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return seenThreads.load() == 1; }, 5000));

    dialog->coresCombo->setCurrentIndex(1);  // 2 cores, then OK mid-run
    dialog->okButtonClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->runner()->isRunning());
    dialog.reset();
    QCoreApplication::processEvents();

    EXPECT_EQ(WorkerThreadCount.load(), 2);
    EXPECT_EQ(options->numThreads, 2);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
