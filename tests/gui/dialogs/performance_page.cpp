// The Performance page of the preferences with a fake GPU layer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "BenchmarkFakes.h"
#include "dialogs/BaseOptionsDialog.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DetectBestParametersDialog.h"
#include "widgets/LinkLabel.h"
#include "widgets/PreciseSlider.h"

namespace {

// The page alone, as the preferences dialog builds it.
class PageDialog : public BaseOptionsDialog {
public:
    // The counts and the benchmark are set before buildPerformanceControls() because the controls
    // are made from them: the core label and the number of entries in the cores combo follow n and
    // p. Passing them in keeps the expected texts independent of the machine that runs the tests.
    PageDialog(int n, int p, Benchmark* bench) : BaseOptionsDialog(nullptr)
    {
        processorCount = n;
        physicalCoreCount = p;
        // Tests that never measure pass null. Otherwise the page takes ownership, so a test may
        // use its own pointer only while the page lives.
        benchmark = bench;
        auto* layout = new QVBoxLayout(this);
        buildPerformanceControls(this, layout);
    }
    void onHelpShortcutActivated() override {}
    using BaseOptionsDialog::coresCombo;
    using BaseOptionsDialog::coresInfoLabel;
    using BaseOptionsDialog::cpuGroupBox;
    using BaseOptionsDialog::cpuRB;
    using BaseOptionsDialog::detectBestCombinationButton;
    using BaseOptionsDialog::gpuCheckbox;
    using BaseOptionsDialog::gpuDevicesLabel;
    using BaseOptionsDialog::gpuGroupBox;
    using BaseOptionsDialog::gpuLogLabel;
    using BaseOptionsDialog::gpuMemUsageLabel;
    using BaseOptionsDialog::gpuMemUsageSlider;
    using BaseOptionsDialog::gpuRB;
    using BaseOptionsDialog::hybridRB;
    using BaseOptionsDialog::measureButton;
    using BaseOptionsDialog::measureResultLabel;
};

class PerformancePageTest : public ::testing::Test {
protected:
    PerformancePageTest() : scoped(&gpu)
    {
        // Makes the memory query of the second device fail. It is set before any test body builds
        // a page, since the device rows get their texts while the page is built.
        gpu.memoryThrows[1] = true;
    }
    // Declared before scoped, so the fake exists when its address is handed over and outlives the
    // scope that refers to it.
    FakeGPUAccess gpu{2};
    ScopedGPUAccess scoped;
};

} // namespace

TEST_F(PerformancePageTest, DeviceRowsWithDistinctNamesAndUnknownMemory)
{
    PageDialog page(8, 4, nullptr);
    EXPECT_TRUE(page.hasGPUDevices());
    EXPECT_EQ(page.gpuCheckbox[0]->text(), "Fake GPU #1 with 8192 Mb available");
    // Index 1 is the device whose memory query throws. The row stays in the list, with a question
    // mark in place of the amount.
    EXPECT_EQ(page.gpuCheckbox[1]->text(), "Fake GPU #2 with ? Mb available");
    // The virtual count is the difference: 8 processors less 4 physical cores.
    EXPECT_EQ(page.coresInfoLabel->text(), "(total 8 cores found: 4 physical, 4 virtual)");
    EXPECT_EQ(page.coresCombo->count(), 8);
    // The page is never shown here, so isVisible() would be false for every control. isHidden()
    // tells whether a control was hidden on purpose.
    EXPECT_FALSE(page.cpuGroupBox->isHidden());
    EXPECT_TRUE(page.gpuLogLabel->isHidden());
    // Minimum share and the page step of one position (5 points).
    page.gpuMemUsageSlider[0]->setPreciseValue(5);
    EXPECT_EQ(page.gpuMemUsageLabel[0]->text(), "5%");
    EXPECT_EQ(page.gpuMemUsageSlider[0]->pageStep(), 1);
}

TEST_F(PerformancePageTest, StoringOnlyAnnouncesARealChange)
{
    PageDialog page(8, 4, nullptr);
    // A copy, so ticking device 0 here leaves the fake's own settings alone. With one device in
    // use and useOnlyGPU untouched, the page is expected to come up in hybrid mode.
    GPUSettings settings = gpu.settings;
    settings.useDevice[0] = 1;
    settings.devicesInUse = 1;
    page.loadPerformanceControls(4, settings);
    page.setControlsActive();
    EXPECT_TRUE(page.hybridRB->isChecked());
    // The spy starts after loading, so signals from filling the controls could not count as a
    // stored change.
    QSignalSpy changed(&page, &BaseOptionsDialog::performanceParamsChanged);
    // Passed by reference and equal to the loaded count. With the settings also matching the
    // controls, the first store finds no difference, returns false and stays silent.
    int threads = 4;
    EXPECT_FALSE(page.storePerformanceControls(threads, settings));
    EXPECT_EQ(changed.count(), 0);
    // One moved slider is enough for a change: the second store returns true, emits once and
    // writes 50 into the caller's settings, while the thread count stays at 4.
    page.gpuMemUsageSlider[0]->setPreciseValue(50);
    EXPECT_TRUE(page.storePerformanceControls(threads, settings));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.memorySharePercent[0], 50);
    EXPECT_EQ(threads, 4);
}

TEST_F(PerformancePageTest, RadioButtonsAndDeviceBoxesStayConsistent)
{
    PageDialog page(8, 4, nullptr);
    GPUSettings settings = gpu.settings;
    settings.useDevice[0] = 1;
    settings.devicesInUse = 1;
    settings.useOnlyGPU = 1;
    page.loadPerformanceControls(4, settings);
    page.setControlsActive();
    page.show();
    EXPECT_TRUE(page.gpuRB->isChecked());
    // With GPU only chosen the thread count cannot be edited.
    EXPECT_FALSE(page.coresCombo->isEnabled());
    page.gpuCheckbox[0]->click();  // the only device unchecked
    // Without a ticked device neither GPU mode can hold, so the page falls back to CPU.
    EXPECT_TRUE(page.cpuRB->isChecked());
    EXPECT_FALSE(page.gpuGroupBox->isEnabled());

    page.hybridRB->click();  // none checked: device 0 gets checked
    EXPECT_TRUE(page.gpuCheckbox[0]->isChecked());
    EXPECT_TRUE(page.hybridRB->isChecked());
    EXPECT_TRUE(page.gpuGroupBox->isEnabled());
    // A slider needs both an enabled group and its own ticked device; device 1 is still unticked,
    // so its slider stays off.
    EXPECT_TRUE(page.gpuMemUsageSlider[0]->isEnabled());
    EXPECT_FALSE(page.gpuMemUsageSlider[1]->isEnabled());
}

TEST_F(PerformancePageTest, NoDeviceAndOneProcessor)
{
    FakeGPUAccess none(0, false);
    // Takes the place of the fixture's two-device fake for this test. The page has to be built
    // after it to find no devices.
    ScopedGPUAccess noDevices(&none);
    PageDialog page(1, 1, nullptr);
    EXPECT_FALSE(page.hasGPUDevices());
    EXPECT_TRUE(page.cpuRB->isHidden());
    EXPECT_TRUE(page.gpuRB->isHidden());
    EXPECT_TRUE(page.hybridRB->isHidden());
    EXPECT_EQ(page.gpuDevicesLabel->text(), "No computation-capable GPU devices found.");
    EXPECT_FALSE(page.gpuLogLabel->isHidden());
    // With a single processor there is no thread count to choose, so the whole group goes.
    EXPECT_TRUE(page.cpuGroupBox->isHidden());
    EXPECT_EQ(page.coresInfoLabel->text(), "(total 1 cores found)");
    GPUSettings settings = none.settings;
    // Six lies outside the range of one processor, so a store that read the combo would be
    // noticed.
    int threads = 6;
    page.loadPerformanceControls(threads, settings);
    EXPECT_FALSE(page.storePerformanceControls(threads, settings));
    EXPECT_EQ(threads, 6);  // left alone with one processor
}

TEST_F(PerformancePageTest, StoredThreadCountsOutsideTheRange)
{
    PageDialog page(8, 8, nullptr);
    // With as many physical cores as processors, the label drops the physical and virtual split.
    EXPECT_EQ(page.coresInfoLabel->text(), "(total 8 cores found)");
    // Stored counts are clamped to 1 through the number of processors: 0 selects 1, and 99 selects
    // 8.
    page.loadPerformanceControls(0, gpu.settings);
    EXPECT_EQ(page.coresCombo->currentText(), "1");
    page.loadPerformanceControls(99, gpu.settings);
    EXPECT_EQ(page.coresCombo->currentText(), "8");
}

TEST_F(PerformancePageTest, MeasurementShowsItsResultAndDisablesTheButtons)
{
    auto* owned = new ScriptedBenchmark(8, &gpu);  // the page owns it
    ScriptedBenchmark& bench = *owned;
    // Holds the run for 20 ms, so the checks right after the click meet a measurement still in
    // progress.
    bench.onRun = [](ScriptedBenchmark&) { QThread::msleep(20); };
    PageDialog page(8, 4, owned);
    page.loadPerformanceControls(2, gpu.settings);
    page.setControlsActive();
    EXPECT_FALSE(page.detectBestCombinationButton->isHidden());
    page.measureButton->click();
    EXPECT_FALSE(page.measureButton->isEnabled());
    EXPECT_FALSE(page.detectBestCombinationButton->isEnabled());
    // Processes events while it waits, which lets the end of the run reach the page. The result
    // text and the enabled buttons can be checked only after that.
    QTRY_VERIFY(!page.runner()->isRunning());
    EXPECT_EQ(page.measureResultLabel->text(), "speed 10");
    EXPECT_TRUE(page.measureButton->isEnabled());
    EXPECT_TRUE(page.detectBestCombinationButton->isEnabled());

    bench.gpuFails = [](ScriptedBenchmark&) { return true; };
    page.measureButton->click();
    QTRY_VERIFY(!page.runner()->isRunning());
    EXPECT_EQ(page.measureResultLabel->text(), "GPU error occurred");

    // Cleared so that the refused settings are the only cause of the next failure.
    bench.gpuFails = nullptr;
    gpu.refuseApply = true;
    // Ticking device 0 makes the page differ from the settings in force. The run then has a change
    // to apply, and refuseApply turns it down.
    page.gpuCheckbox[0]->click();
    page.measureButton->click();
    QTRY_VERIFY(!page.runner()->isRunning());
    EXPECT_EQ(page.measureResultLabel->text(), "Could not change parameters - filtration is in progress");
}

TEST_F(PerformancePageTest, AcceptedDetectionSetsTheControlsAndStoresNothing)
{
    auto* owned = new ScriptedBenchmark(4, &gpu);
    // GPU only with device 1 is the fastest.
    owned->msFor = [this](ScriptedBenchmark&) {
        // Read at the time of the call, so the result follows the combination then in force: 10
        // for GPU only on device 1 alone, 100 for anything else.
        const GPUSettings& s = gpu.settings;
        return s.useOnlyGPU && s.useDevice[1] && !s.useDevice[0] ? 10 : 100;
    };
    PageDialog page(4, 4, owned);
    // Kept unchanged to compare with the fake's settings at the end.
    GPUSettings settings = gpu.settings;
    page.loadPerformanceControls(2, settings);
    page.setControlsActive();
    EXPECT_TRUE(page.cpuRB->isChecked());
    QSignalSpy changed(&page, &BaseOptionsDialog::performanceParamsChanged);
    bool accepted = false;
    // The click below blocks in a modal dialog, so the acceptance has to be scheduled beforehand.
    // The function re-arms itself every 20 ms until the accept button is enabled. It refers to
    // itself by name, which is why it is a named std::function that outlives the click.
    std::function<void()> acceptWhenReady = [&] {
        auto* dialog = qobject_cast<DetectBestParametersDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->acceptButton->isEnabled()) {
            accepted = true;
            dialog->acceptButton->click();
            return;
        }
        QTimer::singleShot(20, &page, acceptWhenReady);
    };
    QTimer::singleShot(20, &page, acceptWhenReady);
    page.detectBestCombinationButton->click();
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(page.gpuRB->isChecked());
    EXPECT_FALSE(page.gpuCheckbox[0]->isChecked());
    EXPECT_TRUE(page.gpuCheckbox[1]->isChecked());
    // The detected count replaces the loaded 2 even though the combo is disabled in GPU only mode.
    EXPECT_EQ(page.coresCombo->currentText(), "4");
    EXPECT_FALSE(page.coresCombo->isEnabled());
    EXPECT_EQ(changed.count(), 0);
    // The GPU settings in force are back to what they were.
    EXPECT_TRUE(gpu.settings == settings);
}
