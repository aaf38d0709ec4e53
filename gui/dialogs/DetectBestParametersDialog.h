#pragma once
// The modal "Optimizing performance settings" window: runs a detection of
// the fastest combination of engine threads and GPU devices as soon as it is
// shown, logs it, shows its progress and the best combination, and is
// accepted when the user takes that combination over. It only reads results;
// the caller takes Benchmark::bestParams() after an accepted exec().

#include <QDialog>
#include <QTimer>

#include "dialogs/PerformanceParams.h"
#include "dialogs/Ui_detectBestParametersDialog.h"

class Benchmark;
class BenchmarkRunner;
class QSizeGrip;

class DetectBestParametersDialog : public QDialog, public Ui_detectBestParametersDialog {
    Q_OBJECT

public:
    DetectBestParametersDialog(QWidget* parent, BenchmarkRunner* runner);
    // Stores the size, then stops a running detection and waits for it.
    ~DetectBestParametersDialog() override;

    BenchmarkRunner* runner() const { return benchmarkRunner; }
    bool bestAvailable() const { return bestIsAvailable; }
    PerformanceParams bestParams() const { return best; }

    static constexpr const char* SettingsKey = "DetectBestParametersDialog";

public slots:
    void bitdepthComboChanged();
    void sizeComboChanged();
    void radiusSliderChanged();
    void startButtonClicked();
    void stopButtonClicked();
    void onProgressTimerTimeout();
    void onBestParametersDetected(bool gpuErrorOccurred);
    void onBenchmarkStopped();
    void onBenchmarkLogMessage(const QString& message, bool endCurrentLine);

protected:
    bool event(QEvent* event) override;

private:
    void updateControls();

    BenchmarkRunner* benchmarkRunner;
    Benchmark* benchmark;
    QTimer progressTimer;
    QSizeGrip* sizeGrip = nullptr;
    PerformanceParams best;
    bool bestIsAvailable = false;
};
