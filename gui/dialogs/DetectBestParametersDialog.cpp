/*
 * Runs a benchmark detection from a dialog and shows its outcome. The constructor connects the
 * runner's signals and the buttons to slots and posts an event to the dialog itself, which starts
 * the first detection once the event loop delivers it. During a run a timer polls the benchmark
 * for its progress while log lines arrive by signal; the result slot keeps the best parameters and
 * the stopped slot ends the polling. bestIsAvailable ties this together: a start clears it, a
 * successful result sets it, and updateControls derives the accept button and the idle progress
 * value from it.
 */
#include "dialogs/DetectBestParametersDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSizeGrip>
#include <QTextCursor>

#include <cmath>

#include "dialogs/Benchmark.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DialogSettings.h"
#include "shell/AppGlobals.h"
#include "shell/SettingsStore.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"

namespace {

int startEventType = 0;

} // namespace

DetectBestParametersDialog::DetectBestParametersDialog(QWidget* parent, BenchmarkRunner* runnerToUse)
    : QDialog(parent), benchmarkRunner(runnerToUse), benchmark(runnerToUse->benchmark())
{
    setupUi(this);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        stylist->fixButtonWidth(acceptButton);
    ApplySmallFont(this, 127);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* gripLayout = new QGridLayout(gripWidget);
    gripLayout->setContentsMargins(0, 0, 0, 0);
    sizeGrip = new QSizeGrip(gripWidget);
    gripLayout->addWidget(sizeGrip, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    sizeGrip->show();

    WithUserSettings([this](QSettings* store) { RestoreWindowSize(store, SettingsKey, this); });

    // The settings area takes no part in the detection.
    bitdepthWidget->hide();
    settingsWidget->hide();
    settingsLayout->removeWidget(sizeWidget);
    settingsLayout->addWidget(sizeWidget, 0, 1, 1, 4);

    connect(benchmarkRunner, &BenchmarkRunner::bestParametersDetected, this,
            &DetectBestParametersDialog::onBestParametersDetected);
    connect(benchmarkRunner, &BenchmarkRunner::stopped, this, &DetectBestParametersDialog::onBenchmarkStopped);
    connect(benchmarkRunner, &BenchmarkRunner::logMessage, this, &DetectBestParametersDialog::onBenchmarkLogMessage);
    connect(startButton, &QPushButton::clicked, this, &DetectBestParametersDialog::startButtonClicked);
    connect(stopButton, &QPushButton::clicked, this, &DetectBestParametersDialog::stopButtonClicked);
    connect(&progressTimer, &QTimer::timeout, this, &DetectBestParametersDialog::onProgressTimerTimeout);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(bitdepthCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DetectBestParametersDialog::bitdepthComboChanged);
    connect(sizeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DetectBestParametersDialog::sizeComboChanged);
    connect(radiusSlider, &QSlider::valueChanged, this, &DetectBestParametersDialog::radiusSliderChanged);
    progressTimer.setInterval(200);
    updateControls();

    // The type must be registered before the event is built from it. Posting instead of calling
    // startButtonClicked lets the constructor finish before the first run begins.
    RegisterEventTypeOnce(startEventType);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(startEventType)));
}

DetectBestParametersDialog::~DetectBestParametersDialog()
{
    WithUserSettings([this](QSettings* store) { SaveWindowSize(store, SettingsKey, this); });
    // The controls go with this dialog: nothing of the ending run may reach it.
    disconnect(benchmarkRunner, nullptr, this, nullptr);
    benchmarkRunner->stop(true);
}

bool DetectBestParametersDialog::event(QEvent* e)
{
    // Type 0 is QEvent::None, so a type that is not registered yet must not match.
    if (startEventType != 0 && e->type() == QEvent::Type(startEventType)) {
        startButtonClicked();
        return true;
    }
    return QDialog::event(e);
}

void DetectBestParametersDialog::bitdepthComboChanged() {}

void DetectBestParametersDialog::sizeComboChanged() {}

void DetectBestParametersDialog::radiusSliderChanged()
{
    radiusValLabel->setText(QString::number(radiusSlider->preciseValue()));
}

// Brings the controls in line with the runner and bestIsAvailable; call it after either changes.
// The bar is set here only while nothing runs, because the timer drives it during a run.
void DetectBestParametersDialog::updateControls()
{
    const bool running = benchmarkRunner->isRunning();
    startButton->setEnabled(!running);
    bitdepthCombo->setEnabled(!running);
    radiusSlider->setEnabled(!running);
    stopButton->setEnabled(running);
    acceptButton->setEnabled(bestIsAvailable);
    if (!running)
        progressBar->setValue(bestIsAvailable ? 100 : 0);
}

// Does nothing during a run. The old result is dropped before the new start, so that the accept
// button cannot hand over parameters of an earlier run.
void DetectBestParametersDialog::startButtonClicked()
{
    if (benchmarkRunner->isRunning())
        return;
    logTextEdit->clear();
    bestIsAvailable = false;
    bestParametersLabel->clear();
    benchmarkRunner->startDetection();
    progressBar->setValue(0);
    progressTimer.start();
    updateControls();
}

// Leaves the controls alone: they change when the runner reports the end through
// onBenchmarkStopped.
void DetectBestParametersDialog::stopButtonClicked()
{
    benchmarkRunner->stop(false);
}

void DetectBestParametersDialog::onProgressTimerTimeout()
{
    // The progress is a fraction of 1: 0.456 becomes 45.6 and is shown as 46.
    progressBar->setValue(int(std::lround(double(benchmark->progress()) * 100.0)));
}

void DetectBestParametersDialog::onBenchmarkLogMessage(const QString& message, bool endCurrentLine)
{
    // textCursor returns a copy that is not set back, so the text lands at the end wherever the
    // user has put the visible cursor.
    QTextCursor cursor = logTextEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(message);
    if (endCurrentLine)
        cursor.insertText(QStringLiteral("\n"));
    logTextEdit->verticalScrollBar()->setValue(logTextEdit->verticalScrollBar()->maximum());
}

// After a GPU error bestIsAvailable stays false, as the start left it, and the accept button stays
// disabled. best is not touched then, so read it only when bestAvailable() is true.
void DetectBestParametersDialog::onBestParametersDetected(bool gpuErrorOccurred)
{
    if (gpuErrorOccurred) {
        bestParametersLabel->setText(tr("Best combination could not be detected due to GPU errors"));
    } else {
        best = benchmark->bestParams();
        bestIsAvailable = true;
        bestParametersLabel->setText(tr("Best combination") + ": " +
                                     QString::fromStdString(benchmark->describeParams(best)) + " - " +
                                     QString::fromStdString(benchmark->speedText(benchmark->bestSpeed())));
    }
    updateControls();
}

void DetectBestParametersDialog::onBenchmarkStopped()
{
    // The timer stops first, since a later tick would overwrite the final value that
    // updateControls gives the bar.
    progressTimer.stop();
    updateControls();
}
