#pragma once
// Runs scripts/screenshot on the built program and judges the picture.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

namespace screenshot_run {

inline const QString Script = QStringLiteral(DOVRIN_SOURCE_DIR "/scripts/screenshot");
inline const QString Program = QStringLiteral(DOVRIN_BINARY_DIR "/gui/bin/Dovrin");

// A picture with structure: a colour ramp with a dark disc.
inline QString WriteTestImage(const QString& folder)
{
    QImage image(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x - 160, dy = y - 100;
            const bool disc = dx * dx + dy * dy < 50 * 50;
            image.setPixel(x, y, disc ? qRgb(30, 30, 40) : qRgb(x * 255 / 320, y * 255 / 200, 128));
        }
    const QString path = folder + "/generated test.png";
    EXPECT_TRUE(image.save(path));
    return path;
}

inline int RunScreenshot(const QStringList& arguments, QString* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DOVRIN_BIN", Program);
    // Leak reports of the display libraries are not the program's.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", QStringList() << Script << arguments);
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Runs the built Dovrin straight on the offscreen platform (no X server,
// no waiting for other screenshot runs) with `home` as its user and a
// private runtime folder inside it: the screenshot hook answers its boxes,
// waits `waitSeconds` and until the queue is idle, and closes it normally.
// `whileRunning`, when given, is called with the runtime folder once the
// program has started. Returns the exit status (-1 on a time-out, -2 on a
// crash).
inline int RunOffscreen(const QString& home, const QStringList& arguments, QString* output,
                        const QString& waitSeconds = QStringLiteral("0"),
                        const std::function<void(const QString&)>& whileRunning = {})
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DOVRIN_SCREENSHOT"), home + QStringLiteral("/window.png"));
    environment.insert(QStringLiteral("DOVRIN_SCREENSHOT_WAIT"), waitSeconds);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, arguments);
    if (!process.waitForStarted(60000))
        return -1;
    if (whileRunning)
        whileRunning(runtime);
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Colours in a sample of the picture: a blank or flat grab has one or two.
inline int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

}  // namespace screenshot_run
