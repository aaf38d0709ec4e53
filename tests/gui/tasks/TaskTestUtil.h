#pragma once
// Helpers of the processing-job tests: small noisy pictures made in code,
// written as PNG files, and waiting for queued signals.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/imagefiles/ImageIO.h"
#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DVSystemData.h"
#include "tasks/JobOptions.h"

// A smooth picture: gentle gradients with a few soft shapes.
inline double CleanValue(int x, int y, int p)
{
    const double v = 90.0 + 50.0 * std::sin(x * 0.03 + p) * std::cos(y * 0.025) + 0.15 * x - 0.1 * y;
    return std::min(235.0, std::max(20.0, v));
}

// Fills an 8-bit colour image with the clean picture plus Gaussian noise.
inline void FillNoisy(Image& image, int w, int h, double sigma, unsigned seed)
{
    image.Allocate(w, h, BitDepth8, false, false, false);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = CleanValue(x, y, p) + noise(rng);
                image.plane[p][int64_t(y) * w + x] = uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
            }
    image.UpdateFingerprint();
}

// Writes a noisy PNG; true when written.
inline bool WriteNoisyPng(const QString& path, int w, int h, double sigma = 10.0, unsigned seed = 7)
{
    Dovrin::ImageIO image;
    FillNoisy(image, w, h, sigma, seed);
    const QByteArray bytes = QFile::encodeName(path);
    return image.Save(bytes.constData(), false, true, false).code == 0;
}

// Mean squared difference of an 8-bit image from the clean picture.
inline double ErrorToClean(const Image& image)
{
    double sum = 0;
    int64_t count = 0;
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 0; y < image.height; ++y)
            for (int64_t x = 0; x < image.width; ++x) {
                const double d = image.plane[p][y * image.width + x] - CleanValue(int(x), int(y), p);
                sum += d * d;
                ++count;
            }
    return count ? sum / double(count) : 0.0;
}

// Processes events until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The shell's single objects as the jobs read them, owned by the test
// program: options at their loaded defaults, a start count, last folders.
inline DovrinOptions& TestOptions()
{
    static DovrinOptions options;
    static DVSystemData systemData;
    static DVOpenSaveDirs dirs;
    if (gOptions == nullptr) {
        options.load(nullptr);
        gOptions = &options;
        gSystemData = &systemData;
        gOpenSaveDirs = &dirs;
    }
    return options;
}

// Back to the loaded defaults, keeping the temporary folder.
inline void ResetTestOptions()
{
    DovrinOptions& o = TestOptions();
    const QString temp = o.tempFolder;
    DovrinOptions fresh;
    fresh.load(nullptr);
    o = fresh;
    o.tempFolder = temp;
}

// Points the options' temporary folder at a fresh folder for the test.
struct TaskTestFolder {
    QTemporaryDir dir;
    TaskTestFolder() { TestOptions().tempFolder = dir.path(); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

// One temporary folder for the whole test program (the private swap folder
// is made inside it once per process).
inline TaskTestFolder& SharedTestFolder()
{
    static TaskTestFolder folder;
    return folder;
}
