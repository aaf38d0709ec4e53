/*
 * Turns a name into a profiling dialog and shows it without blocking. The run variant first writes
 * generated shots to a temporary folder, then drives the dialog's own controls and waits, for a
 * limited time, before handing the dialog over to be shown like the others.
 */
#include "dialogs/ProfilingScreenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "dialogs/BatchProfilerDialog.h"
#include "dialogs/BatchProfilerThread.h"
#include "dialogs/CalibrationTableDialog.h"
#include "dialogs/CalibrationTargetDialog.h"
#include "dialogs/CalibrationTargetPainter.h"

namespace {

QDialog* BatchProfilerAfterRun(QWidget* window)
{
    // On the heap because the files must outlive this function for as long as the dialog exists.
    auto* folder = new QTemporaryDir();
    const QString source = folder->filePath(QStringLiteral("Targets"));
    QDir().mkpath(source + QStringLiteral("/Camera A/ISO 800"));
    NoisyCalibrationShot(1024, 768, 6.0, 1).save(source + QStringLiteral("/Camera A/ISO 800/target.png"));
    NoisyCalibrationShot(1024, 768, 3.0, 2).save(source + QStringLiteral("/scan.png"));
    NoisyCalibrationShot(100, 75, 3.0, 3).save(source + QStringLiteral("/thumbnail.png"));

    auto* dialog = new BatchProfilerDialog(window);
    // Deleting the QTemporaryDir also removes the folder from disk. The signal comes from the
    // QObject destructor, after the dialog's own destructor has run.
    QObject::connect(dialog, &QObject::destroyed, [folder] { delete folder; });
    dialog->sourceFolderEdit->setDir(source);
    // A click emits clicked, which setChecked would not, so slots connected to that signal run as
    // they do for a user.
    dialog->outputToSpecifiedFolderRB->click();
    dialog->outputFolderEdit->setDir(folder->filePath(QStringLiteral("Profiles")));
    dialog->show();
    dialog->startButton->click();
    QElapsedTimer clock;
    clock.start();
    // Each pass runs a local event loop for 50 ms, so events and queued signals are still
    // delivered while waiting. After 120000 ms, two minutes, the dialog is returned whatever its
    // state.
    while (dialog->thread() && clock.elapsed() < 120000) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return dialog;
}

} // namespace

QWidget* OpenProfilingScreenshotDialog(const QString& name, QWidget* window)
{
    QDialog* dialog = nullptr;
    if (name == QLatin1String("batch-profiler"))
        dialog = new BatchProfilerDialog(window);
    else if (name == QLatin1String("batch-profiler-run"))
        dialog = BatchProfilerAfterRun(window);
    else if (name == QLatin1String("calibration-target"))
        dialog = new CalibrationTargetDialog(window);
    else if (name == QLatin1String("calibration-table"))
        dialog = new CalibrationTableDialog(window);
    else
        return nullptr;
    // For the batch run, closing the dialog therefore also removes its temporary folder.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
