#pragma once
// The base of the preferences dialog. It owns the "Performance" page:
// processor or graphics-processor filtering, the engine thread count, the
// GPU devices with the share of each device's memory the engine may take,
// the GPU detection log, a benchmark of the chosen combination and the entry
// into the detect-best dialog. It turns its controls into the engine thread
// count and the GPU settings of the options and announces a real change
// with performanceParamsChanged(). The derived dialog adds its own pages and
// calls buildPerformanceControls once, after it has set `benchmark`.

#include <QDialog>
#include <QTimer>

#include "dialogs/PerformanceParams.h"
#include "gpu/GPUSettings.h"

class BaseOptions;
class Benchmark;
class BenchmarkRunner;
class LinkLabel;
class PreciseSlider;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QRadioButton;
class QShortcut;
class QToolButton;

class BaseOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit BaseOptionsDialog(QWidget* parent);
    // Deletes the runner (which stops a run and waits for it), then the
    // benchmark.
    ~BaseOptionsDialog() override;

    // Builds the page into `layout` of `page`.
    void buildPerformanceControls(QWidget* page, QBoxLayout* layout);

    // Controls into the options and back. Each derived override calls the
    // base version first; loading leaves setControlsActive() to the caller.
    virtual void storeControls(BaseOptions& options);
    virtual void loadControls(const BaseOptions& options);

    // The performance part of storing: writes the thread count (with more
    // than one processor) and, with devices, the GPU settings; emits
    // performanceParamsChanged() when either differs from what was held.
    // Returns whether it did.
    bool storePerformanceControls(int& numThreads, GPUSettings& gpuSettings);
    // The performance part of loading; the caller runs setControlsActive().
    void loadPerformanceControls(int numThreads, const GPUSettings& gpuSettings);
    // The GPU settings the controls stand for, on a copy of those in force.
    GPUSettings gpuSettingsFromControls() const;

    bool hasGPUDevices() const { return hasGPUs; }
    BenchmarkRunner* runner() const { return benchmarkRunner; }

signals:
    void performanceParamsChanged();

public slots:
    virtual void setControlsActive();
    // F1 (only when the user guide exists): the derived dialog opens the
    // guide for its current page.
    virtual void onHelpShortcutActivated() = 0;

private slots:
    void cpuRBClick();
    void gpuHybridRBClick();
    void gpuCheckboxClick();
    void gpuMemUsageSliderChange();
    void gpuLogLabelLinkActivated();
    void measureButtonClick();
    void detectBestCombinationButtonClick();
    void onProgressTimerTimeout();
    void onBenchmarkMeasured(bool gpuErrorOccurred);
    void onBenchmarkStopped();

protected:
    // The chosen combination: the default one with the controls' thread
    // count and, with devices, their GPU settings.
    PerformanceParams paramsFromControls() const;
    // Puts a combination into the controls (memory shares stay).
    void applyParamsToControls(const PerformanceParams& params);

    QShortcut* helpShortcut = nullptr;
    QRadioButton* cpuRB = nullptr;
    QRadioButton* gpuRB = nullptr;
    QRadioButton* hybridRB = nullptr;
    QGroupBox* cpuGroupBox = nullptr;
    QLabel* coresLabel = nullptr;
    QComboBox* coresCombo = nullptr;
    QLabel* coresInfoLabel = nullptr;
    QGroupBox* gpuGroupBox = nullptr;
    QLabel* gpuDevicesLabel = nullptr;
    LinkLabel* gpuLogLabel = nullptr;
    QToolButton* measureButton = nullptr;
    QLabel* measureIconLabel = nullptr;
    QLabel* measureResultLabel = nullptr;
    QToolButton* detectBestCombinationButton = nullptr;
    QTimer progressTimer;
    QCheckBox* gpuCheckbox[GPUSettings::MaxDevices] = {};
    PreciseSlider* gpuMemUsageSlider[GPUSettings::MaxDevices] = {};
    QLabel* gpuMemUsageLabel[GPUSettings::MaxDevices] = {};
    QLabel* gpuMemOfAvailableLabel[GPUSettings::MaxDevices] = {};
    int updating = 0;
    bool hasGPUs = false;
    int deviceCount = 0;
    Benchmark* benchmark = nullptr;
    BenchmarkRunner* benchmarkRunner = nullptr;
    // N and P: the processors and the physical cores; the derived dialog
    // (or a test) may set them before the page is built.
    int processorCount = 1;
    int physicalCoreCount = 1;
};
