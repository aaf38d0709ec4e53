/*
 * Provides the performance controls of an options dialog: CPU or GPU mode, core count, a memory
 * share for each GPU device and a speed benchmark. buildPerformanceControls creates the widgets
 * and has to run before settings are loaded, stored or measured, since those steps read and write
 * the widgets. Clicks lead to setControlsActive, which works out from the radio buttons and
 * checkboxes what is enabled. Code that changes several controls at once raises the updating
 * counter to keep the click slots quiet. The benchmark measures what the widgets show, stored or
 * not, and its runner reports back through signals.
 */
#include "dialogs/BaseOptionsDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

#include "shell/AppGlobals.h"
#include "shell/BaseOptions.h"
#include "shell/DVSystemData.h"
#include "shell/SystemSetup.h"
#include "core/threads/ProcessorCount.h"
#include "dialogs/Benchmark.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DetectBestParametersDialog.h"
#include "dialogs/GPUAccess.h"
#include "gpu/GPUError.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LinkLabel.h"
#include "widgets/LinkLook.h"
#include "widgets/PreciseSlider.h"

BaseOptionsDialog::BaseOptionsDialog(QWidget* parent)
    : QDialog(EffectiveDialogParent(parent))
{
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, &BaseOptionsDialog::onProgressTimerTimeout);
    // The shared system data decides the processor count when it exists; otherwise the machine is
    // asked. Physical cores are capped at that count so that the virtual share shown later, n - p,
    // cannot become negative.
    processorCount = gSystemData != nullptr ? gSystemData->cpuCount : MachineProcessorCount();
    physicalCoreCount = std::min(MachinePhysicalCoreCount(), processorCount);
    if (gHelpFilePresent) {
        helpShortcut = new QShortcut(QKeySequence(QStringLiteral("F1")), this);
        helpShortcut->setContext(Qt::WindowShortcut);
        connect(helpShortcut, &QShortcut::activated, this, &BaseOptionsDialog::onHelpShortcutActivated);
    }
}

BaseOptionsDialog::~BaseOptionsDialog()
{
    // The runner delivers what its ending run left before it goes; none of
    // it may reach this half-destroyed dialog.
    if (benchmarkRunner != nullptr)
        disconnect(benchmarkRunner, nullptr, this, nullptr);
    delete benchmarkRunner;
    benchmarkRunner = nullptr;
    // The runner was built on this benchmark, so the benchmark has to outlive it and is deleted
    // second.
    delete benchmark;
    benchmark = nullptr;
}

void BaseOptionsDialog::storeControls(BaseOptions& options)
{
    // The returned changed flag is not needed here, as a change is also announced by
    // performanceParamsChanged.
    storePerformanceControls(options.numThreads, options.gpuSettings);
}

void BaseOptionsDialog::loadControls(const BaseOptions& options)
{
    loadPerformanceControls(options.numThreads, options.gpuSettings);
}

void BaseOptionsDialog::buildPerformanceControls(QWidget* page, QBoxLayout* layout)
{
    // The benchmark has to be set before this call: the runner is created here, and the visibility
    // of the Optimize button is decided here too.
    if (benchmark != nullptr)
        benchmarkRunner = new BenchmarkRunner(this, benchmark);

    cpuRB = new QRadioButton(tr("Use CPU only"), page);
    gpuRB = new QRadioButton(tr("Use GPU only"), page);
    hybridRB = new QRadioButton(tr("Use CPU and GPU"), page);

    cpuGroupBox = new QGroupBox(tr("CPU"), page);
    auto* cpuLayout = new QHBoxLayout(cpuGroupBox);
    coresLabel = new QLabel(tr("Number of used cores:"), cpuGroupBox);
    coresCombo = new QComboBox(cpuGroupBox);
    coresInfoLabel = new QLabel(cpuGroupBox);
    cpuLayout->addWidget(coresLabel);
    cpuLayout->addWidget(coresCombo);
    cpuLayout->addWidget(coresInfoLabel);
    cpuLayout->addStretch();

    gpuGroupBox = new QGroupBox(tr("GPU"), page);
    auto* gpuLayout = new QVBoxLayout(gpuGroupBox);
    auto* devicesRow = new QHBoxLayout;
    gpuDevicesLabel = new QLabel(tr("Available devices and maximum allowed GPU memory usage:"), gpuGroupBox);
    gpuLogLabel = new LinkLabel(gpuGroupBox);
    gpuLogLabel->setText(tr("GPU detection log"));
    SetLinkPalette(gpuLogLabel);
    SetFontUnderline(gpuLogLabel, true);
    devicesRow->addWidget(gpuDevicesLabel);
    devicesRow->addWidget(gpuLogLabel);
    devicesRow->addStretch();
    gpuLayout->addLayout(devicesRow);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 0, 0);
    gpuLayout->addLayout(grid);

    auto* measureRow = new QHBoxLayout;
    measureButton = new QToolButton(page);
    measureButton->setText(tr("Benchmark"));
    measureButton->setMinimumHeight(22);
    auto* measureFrame = new QFrame(page);
    measureFrame->setObjectName("measureFrame");
    measureFrame->setFrameShape(QFrame::Panel);
    measureFrame->setFrameShadow(QFrame::Sunken);
    auto* frameLayout = new QHBoxLayout(measureFrame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    measureResultLabel = new QLabel(measureFrame);
    measureResultLabel->setMinimumHeight(17);
    measureIconLabel = new QLabel(measureFrame);
    measureIconLabel->setFixedSize(16, 16);
    measureIconLabel->hide();
    frameLayout->addWidget(measureResultLabel);
    frameLayout->addStretch();
    frameLayout->addWidget(measureIconLabel);
    detectBestCombinationButton = new QToolButton(page);
    detectBestCombinationButton->setText(tr("Optimize..."));
    detectBestCombinationButton->setMinimumHeight(22);
    measureButton->setFixedWidth(ButtonContentWidth(measureButton) + 8);
    detectBestCombinationButton->setFixedWidth(ButtonContentWidth(detectBestCombinationButton) + 8);
    measureRow->addWidget(measureButton);
    measureRow->addWidget(measureFrame, 1);
    measureRow->addWidget(detectBestCombinationButton);

    const int n = processorCount;
    const int p = physicalCoreCount;
    // With 16 processors and 8 physical cores the text becomes "(total 16 cores found: 8 physical,
    // 8 virtual)". When both counts are equal, the part from the colon on is left out.
    QString info = tr("(total %1 cores found").arg(n);
    if (n != p)
        info += tr(": %1 physical, %2 virtual").arg(p).arg(n - p);
    info += ")";
    coresInfoLabel->setText(info);
    coresInfoLabel->setFixedWidth(coresInfoLabel->fontMetrics().horizontalAdvance(info) + 4);
    // The item index is the core count minus one, so index 0 stands for one core. Every conversion
    // between the combo box and a thread count relies on this.
    for (int i = 1; i <= n; ++i)
        coresCombo->addItem(QString::number(i));
    coresCombo->setCurrentIndex(-1);
    // With one processor there is nothing to choose, so the group is hidden, and
    // storePerformanceControls leaves the thread count alone in that case.
    cpuGroupBox->setVisible(n > 1);

    GPUAccess* access = GPUAccess::current();
    const GPUSettings current = access->currentSettings();
    // Later loops over the per-device widgets stop at this count, so it must match the number of
    // checkboxes and sliders created below.
    deviceCount = std::min<int>(current.deviceCount, GPUSettings::MaxDevices);
    hasGPUs = deviceCount > 0;
    if (hasGPUs) {
        grid->setColumnMinimumWidth(0, 16);
        for (int i = 0; i < deviceCount; ++i) {
            QString text = QString::fromStdString(access->deviceDisplayName(i));
            // A failed memory query does not drop the device; it is listed with a question mark.
            // The shift by 20 divides by 1048576, so 8589934592 is shown as 8192 Mb.
            try {
                text += tr(" with %1 Mb available").arg(qulonglong(access->deviceMemory(i) >> 20));
            } catch (const GPUError&) {
                text += tr(" with ? Mb available");
            }
            gpuCheckbox[i] = new QCheckBox(text, gpuGroupBox);
            // Each device takes two grid rows: its checkbox in row 2 * i and its slider with
            // labels in row 2 * i + 1. Device 1 therefore uses rows 2 and 3.
            grid->addWidget(gpuCheckbox[i], 2 * i, 0, 1, 4);
            auto* slider = new PreciseSlider(Qt::Horizontal, gpuGroupBox);
            slider->setPreciseMinimum(5);
            slider->setPreciseMaximum(100);
            slider->setPreciseStep(5);
            slider->setPageStep(1);
            slider->setTickInterval(1);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setFixedWidth(250);
            slider->setPreciseValue(100);
            gpuMemUsageSlider[i] = slider;
            grid->addWidget(slider, 2 * i + 1, 1);
            // The text has to match the starting slider value, because valueChanged is connected
            // further down and the setPreciseValue call above did not reach the label slot.
            gpuMemUsageLabel[i] = new QLabel(QStringLiteral("100%"), gpuGroupBox);
            gpuMemUsageLabel[i]->setFixedWidth(35);
            gpuMemUsageLabel[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
            grid->addWidget(gpuMemUsageLabel[i], 2 * i + 1, 2);
            gpuMemOfAvailableLabel[i] = new QLabel(tr("of available GPU memory"), gpuGroupBox);
            gpuMemOfAvailableLabel[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(gpuMemOfAvailableLabel[i], 2 * i + 1, 3);
            // One empty widget in the stretching column 4 takes up the spare width and keeps the
            // device controls packed to the left.
            if (i == 0) {
                grid->addWidget(new QWidget(gpuGroupBox), 0, 4);
                grid->setColumnStretch(4, 1);
            }
            // Unlike the clicked signal of the radio buttons, stateChanged also fires when code
            // sets the box. Some methods use this to trigger a refresh, others mute it with the
            // updating counter.
            connect(gpuCheckbox[i], &QCheckBox::stateChanged, this, &BaseOptionsDialog::gpuCheckboxClick);
            connect(slider, &QSlider::valueChanged, this, &BaseOptionsDialog::gpuMemUsageSliderChange);
        }
        IncreaseTopMargin(gpuGroupBox, 4);
        gpuLogLabel->hide();
        connect(cpuRB, &QRadioButton::clicked, this, &BaseOptionsDialog::cpuRBClick);
        connect(gpuRB, &QRadioButton::clicked, this, &BaseOptionsDialog::gpuHybridRBClick);
        connect(hybridRB, &QRadioButton::clicked, this, &BaseOptionsDialog::gpuHybridRBClick);
    } else {
        // The radio buttons exist even without a GPU, so code such as applyParamsToControls can
        // set them without a null test. They are hidden and not added to the layout.
        cpuRB->hide();
        gpuRB->hide();
        hybridRB->hide();
        gpuDevicesLabel->setText(tr("No computation-capable GPU devices found."));
        connect(gpuLogLabel, &QLabel::linkActivated, this, &BaseOptionsDialog::gpuLogLabelLinkActivated);
    }

    measureButton->show();
    // A search for the best combination needs something to vary: a GPU or more than one core.
    detectBestCombinationButton->setVisible(benchmark != nullptr && (hasGPUs || n > 1));

    if (hasGPUs) {
        layout->addWidget(cpuRB);
        layout->addWidget(gpuRB);
        layout->addWidget(hybridRB);
    }
    layout->addWidget(cpuGroupBox);
    layout->addWidget(gpuGroupBox);
    layout->addLayout(measureRow);
    layout->addStretch();

    connect(measureButton, &QToolButton::clicked, this, &BaseOptionsDialog::measureButtonClick);
    connect(detectBestCombinationButton, &QToolButton::clicked, this,
            &BaseOptionsDialog::detectBestCombinationButtonClick);
    if (benchmarkRunner != nullptr) {
        connect(benchmarkRunner, &BenchmarkRunner::measured, this, &BaseOptionsDialog::onBenchmarkMeasured);
        connect(benchmarkRunner, &BenchmarkRunner::stopped, this, &BaseOptionsDialog::onBenchmarkStopped);
    }
}

GPUSettings BaseOptionsDialog::gpuSettingsFromControls() const
{
    // Starting from the current settings keeps the values that have no control here. The loop
    // stops at the smaller of the two device counts.
    GPUSettings settings = GPUAccess::current()->currentSettings();
    int used = 0;
    for (int i = 0; i < deviceCount && i < settings.deviceCount; ++i) {
        settings.useDevice[i] = gpuCheckbox[i]->isChecked() ? 1 : 0;
        settings.memorySharePercent[i] = gpuMemUsageSlider[i]->preciseValue();
        used += settings.useDevice[i];
    }
    // CPU-only mode has no flag of its own: it is the state with zero devices in use. With two
    // devices and only the second one checked, useDevice is 0 and 1, and this count is 1.
    settings.devicesInUse = std::uint8_t(used);
    settings.useOnlyGPU = gpuRB != nullptr && gpuRB->isChecked() ? 1 : 0;
    return settings;
}

// Overwrites both arguments and returns whether either differed from the controls. The signal goes
// out after both are written. Without GPUs gpuSettings stays untouched.
bool BaseOptionsDialog::storePerformanceControls(int& numThreads, GPUSettings& gpuSettings)
{
    bool changed = false;
    if (processorCount >= 2) {
        const int threads = coresCombo->currentIndex() + 1;
        changed = threads != numThreads;
        numThreads = threads;
    }
    if (hasGPUs) {
        const GPUSettings settings = gpuSettingsFromControls();
        changed = changed || settings != gpuSettings;
        gpuSettings = settings;
    }
    if (changed)
        emit performanceParamsChanged();
    return changed;
}

void BaseOptionsDialog::loadPerformanceControls(int numThreads, const GPUSettings& gpuSettings)
{
    // A count above the machine's is cut down, and zero or less selects one core. With 8
    // processors, 12 gives index 7 and 0 gives index 0.
    const int n = std::min(numThreads, processorCount);
    coresCombo->setCurrentIndex(n <= 0 ? 0 : n - 1);
    if (!hasGPUs)
        return;
    // Setting the boxes fires stateChanged. The raised counter makes gpuCheckboxClick ignore it,
    // so setControlsActive does not judge a half-loaded state. Enabled states are not refreshed
    // here.
    ++updating;
    bool anyUsed = false;
    for (int i = 0; i < gpuSettings.deviceCount && i < deviceCount; ++i) {
        gpuCheckbox[i]->setChecked(gpuSettings.useDevice[i] != 0);
        gpuMemUsageSlider[i]->setPreciseValue(int(gpuSettings.memorySharePercent[i]));
        anyUsed = anyUsed || gpuSettings.useDevice[i] != 0;
    }
    // The mode is derived rather than stored: no used device means CPU only, whatever useOnlyGPU
    // says.
    if (!anyUsed)
        cpuRB->setChecked(true);
    else if (gpuSettings.useOnlyGPU)
        gpuRB->setChecked(true);
    else
        hybridRB->setChecked(true);
    --updating;
}

void BaseOptionsDialog::setControlsActive()
{
    if (hasGPUs) {
        bool anyChecked = false;
        for (int i = 0; i < deviceCount; ++i)
            anyChecked = anyChecked || gpuCheckbox[i]->isChecked();
        // Unchecking the last device in a GPU mode falls back to CPU only. setChecked does not
        // emit clicked, so cpuRBClick is not entered from here.
        if (!anyChecked && !cpuRB->isChecked())
            cpuRB->setChecked(true);
        gpuGroupBox->setEnabled(!cpuRB->isChecked());
        for (int i = 0; i < deviceCount; ++i) {
            const bool on = gpuCheckbox[i]->isChecked();
            gpuMemUsageSlider[i]->setEnabled(on);
            gpuMemUsageLabel[i]->setEnabled(on);
            gpuMemOfAvailableLabel[i]->setEnabled(on);
        }
        // In GPU-only mode the core count cannot be edited, but the combo box keeps its value.
        coresCombo->setEnabled(!gpuRB->isChecked());
    }
    if (benchmark != nullptr && benchmarkRunner != nullptr) {
        const bool idle = !benchmarkRunner->isRunning();
        measureButton->setEnabled(idle);
        detectBestCombinationButton->setEnabled(idle);
    }
}

void BaseOptionsDialog::cpuRBClick()
{
    if (updating > 0 || !hasGPUs)
        return;
    bool anyWasChecked = false;
    for (int i = 0; i < deviceCount; ++i)
        if (gpuCheckbox[i]->isChecked()) {
            anyWasChecked = true;
            gpuCheckbox[i]->setChecked(false);
        }
    // Each box cleared above has already run setControlsActive through gpuCheckboxClick. It is
    // called directly only when no box changed and so no signal fired.
    if (!anyWasChecked)
        setControlsActive();
}

void BaseOptionsDialog::gpuHybridRBClick()
{
    if (updating > 0 || !hasGPUs)
        return;
    bool anyChecked = false;
    for (int i = 0; i < deviceCount; ++i)
        anyChecked = anyChecked || gpuCheckbox[i]->isChecked();
    // Without a checked device, setControlsActive would switch straight back to CPU only. Checking
    // device 0 prevents that, and its stateChanged signal does the refresh, hence the early
    // return.
    if (!cpuRB->isChecked() && !anyChecked) {
        gpuCheckbox[0]->setChecked(true);
        return;
    }
    setControlsActive();
}

void BaseOptionsDialog::gpuCheckboxClick()
{
    if (updating == 0)
        setControlsActive();
}

void BaseOptionsDialog::gpuMemUsageSliderChange()
{
    // One slot serves all the sliders, and sender() tells which of them moved, so it has to be
    // reached through their signal.
    for (int i = 0; i < deviceCount; ++i)
        if (sender() == gpuMemUsageSlider[i])
            gpuMemUsageLabel[i]->setText(QString::number(gpuMemUsageSlider[i]->preciseValue()) + "%");
}

void BaseOptionsDialog::gpuLogLabelLinkActivated()
{
    QDialog logDialog(this);
    logDialog.setWindowFlags(logDialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    logDialog.setWindowTitle(tr("GPU detection log"));
    auto* layout = new QVBoxLayout(&logDialog);
    auto* text = new QPlainTextEdit(&logDialog);
    text->setReadOnly(true);
    text->setPlainText(QString::fromUtf8(GPUAccess::current()->checkLog().c_str()));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(&logDialog);
    buttons->setCenterButtons(true);
    buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &logDialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &logDialog, &QDialog::reject);
    layout->addWidget(buttons);
    logDialog.resize(550, 250);
    logDialog.exec();
}

PerformanceParams BaseOptionsDialog::paramsFromControls() const
{
    PerformanceParams params;
    params.threads = coresCombo->currentIndex() + 1;
    // A combo box without a selection has index -1, which would give 0 threads; the measurement
    // gets at least one.
    if (params.threads < 1)
        params.threads = 1;
    if (hasGPUs)
        params.gpu = gpuSettingsFromControls();
    return params;
}

void BaseOptionsDialog::measureButtonClick()
{
    if (benchmark == nullptr || benchmarkRunner == nullptr || benchmarkRunner->isRunning())
        return;
    // The parameters come from the widgets, so a user can measure a choice before storing it.
    benchmark->setMeasureParams(paramsFromControls());
    progressTimer.start();
    measureIconLabel->show();
    benchmarkRunner->startMeasure();
    // This follows startMeasure because it asks the runner whether it is running to decide if both
    // benchmark buttons are disabled.
    setControlsActive();
}

void BaseOptionsDialog::onProgressTimerTimeout()
{
    if (benchmark != nullptr)
        measureIconLabel->setPixmap(QPixmap(ProgressIconPath("y", benchmark->progress())));
}

void BaseOptionsDialog::onBenchmarkMeasured(bool gpuErrorOccurred)
{
    if (gpuErrorOccurred)
        measureResultLabel->setText(tr("GPU error occurred"));
    else
        measureResultLabel->setText(QString::fromStdString(benchmark->speedText(benchmark->bestSpeed())));
    // This empties the icon but leaves its label visible; onBenchmarkStopped hides the label and
    // stops the timer that repaints it.
    measureIconLabel->setPixmap(QPixmap());
}

void BaseOptionsDialog::onBenchmarkStopped()
{
    progressTimer.stop();
    measureIconLabel->hide();
    // A measurement that could not switch to the chosen GPU settings
    // measured nothing; say why instead of keeping an older result.
    if (benchmark != nullptr && benchmark->settingsRefused())
        measureResultLabel->setText(tr(Benchmark::RefusedText));
    // The runner's state is read again here, which enables both benchmark buttons once it is idle.
    setControlsActive();
}

void BaseOptionsDialog::applyParamsToControls(const PerformanceParams& best)
{
    coresCombo->setCurrentIndex(int(best.threads) - 1);
    // Without the counter, going from device 0 to device 1 in GPU-only mode would fail: clearing
    // box 0 leaves no device checked, setControlsActive would choose CPU only, and checking box 1
    // would not undo that. The single call at the end sees the finished state. The memory sliders
    // keep their values.
    ++updating;
    if (best.gpu.devicesInUse == 0)
        cpuRB->setChecked(true);
    else if (best.gpu.useOnlyGPU)
        gpuRB->setChecked(true);
    else
        hybridRB->setChecked(true);
    if (hasGPUs)
        for (int i = 0; i < deviceCount; ++i)
            gpuCheckbox[i]->setChecked(best.gpu.useDevice[i] != 0);
    --updating;
    setControlsActive();
}

void BaseOptionsDialog::detectBestCombinationButtonClick()
{
    if (benchmark == nullptr || benchmarkRunner == nullptr || benchmarkRunner->isRunning())
        return;
    // The search starts from what the widgets show. Its result goes into the controls only if the
    // dialog is accepted, and reaches the settings when storePerformanceControls runs.
    benchmark->setMeasureParams(paramsFromControls());
    DetectBestParametersDialog dialog(this, benchmarkRunner);
    if (dialog.exec() == QDialog::Accepted)
        applyParamsToControls(benchmark->bestParams());
}
