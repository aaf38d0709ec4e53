#include "dialogs/ProfilingScreenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <random>

#include "dialogs/BatchProfilerDialog.h"
#include "dialogs/BatchProfilerThread.h"
#include "dialogs/CalibrationTableDialog.h"
#include "dialogs/CalibrationTargetDialog.h"
#include "dialogs/CalibrationTargetPainter.h"

namespace {

// A shot of the target as a camera focused at infinity takes it: blurred,
// with Gaussian noise.
QImage NoisyTargetShot(int width, int height, double sigma, unsigned seed)
{
    QImage sharp(width, height, QImage::Format_RGB32);
    PaintCalibrationTarget(width, height, height, &sharp);
    QImage shot = sharp.scaled(width / 8, height / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    auto clamp = [](double v) { return std::clamp(int(v + 0.5), 0, 255); };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(clamp(qRed(p) + noise(random)), clamp(qGreen(p) + noise(random)),
                           clamp(qBlue(p) + noise(random)));
        }
    }
    return shot;
}

QDialog* BatchProfilerAfterRun(QWidget* window)
{
    auto* folder = new QTemporaryDir();
    const QString source = folder->filePath(QStringLiteral("Targets"));
    QDir().mkpath(source + QStringLiteral("/Camera A/ISO 800"));
    NoisyTargetShot(1024, 768, 6.0, 1).save(source + QStringLiteral("/Camera A/ISO 800/target.png"));
    NoisyTargetShot(1024, 768, 3.0, 2).save(source + QStringLiteral("/scan.png"));
    NoisyTargetShot(100, 75, 3.0, 3).save(source + QStringLiteral("/thumbnail.png"));

    auto* dialog = new BatchProfilerDialog(window);
    QObject::connect(dialog, &QObject::destroyed, [folder] { delete folder; });
    dialog->sourceFolderEdit->setDir(source);
    dialog->outputToSpecifiedFolderRB->click();
    dialog->outputFolderEdit->setDir(folder->filePath(QStringLiteral("Profiles")));
    dialog->show();
    dialog->startButton->click();
    QElapsedTimer clock;
    clock.start();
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
