// The desktop program end to end: scripts/screenshot runs Dovrin on a
// virtual X server with a generated image and a given HOME; the program
// shows the image, writes the screenshot, exits normally and leaves its
// settings behind.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Script = QStringLiteral(DOVRIN_SOURCE_DIR "/scripts/screenshot");
const QString Program = QStringLiteral(DOVRIN_BINARY_DIR "/gui/bin/Dovrin");

// A picture with structure: a colour ramp with a dark disc.
QString WriteTestImage(const QString& folder)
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

int RunScreenshot(const QStringList& arguments, QString* output)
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

// Colours in a sample of the picture: a blank or flat grab has one or two.
int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class DesktopSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_TRUE(QFile::exists(Program)) << qPrintable(Program);
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + "/home";
        QDir().mkpath(home);
        settingsFile = home + "/.config/org.dovrin/Dovrin SL.conf";
    }

    QTemporaryDir dir;
    QString home;
    QString settingsFile;
};

TEST_F(DesktopSmoke, ScreenshotOfTheWindowAndSettingsAfterANormalExit)
{
    const QString image = WriteTestImage(dir.path());
    const QString shot = dir.path() + "/shot.png";
    QString output;
    const int status = RunScreenshot({shot, "--home", home, "--wait", "0.5", image}, &output);
    ASSERT_EQ(status, 0) << qPrintable(output);

    const QImage grabbed(shot);
    ASSERT_FALSE(grabbed.isNull()) << qPrintable(output);
    EXPECT_GE(grabbed.width(), 320);
    EXPECT_GE(grabbed.height(), 200);
    EXPECT_GT(DistinctColours(grabbed), 50);

    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(settingsFile);
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("StartCount=1")) << qPrintable(text);
    EXPECT_TRUE(text.contains("JobWin=")) << qPrintable(text);
    EXPECT_TRUE(QFileInfo(home + "/.local/share/Dovrin SL/Cache").isDir());
}

TEST_F(DesktopSmoke, OutputDefaultsRoundTripThroughTheProgram)
{
    {
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue("DefOutputFormat", 4);
        settings.setValue("DefJpegQuality", 77);
        settings.setValue("DefPngCompression", 3);
        settings.setValue("DefOutputBitDepth", 2);
    }
    QString output;
    ASSERT_EQ(RunScreenshot({dir.path() + "/shot.png", "--home", home, "--wait", "0"}, &output), 0)
        << qPrintable(output);
    QSettings settings(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(settings.value("DefOutputFormat").toInt(), 4);
    EXPECT_EQ(settings.value("DefJpegQuality").toInt(), 77);
    EXPECT_EQ(settings.value("DefPngCompression").toInt(), 3);
    EXPECT_EQ(settings.value("DefOutputBitDepth").toInt(), 2);
    EXPECT_EQ(settings.value("StartCount").toInt(), 1);
}

TEST_F(DesktopSmoke, DamagedStartImageEndsStartUpWithItsCodeAfterANormalShutDown)
{
    const QString damaged = dir.path() + "/damaged.jpg";
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xff\xd8\xff\xe0 not really a JPEG"));
    file.close();
    const QString shot = dir.path() + "/shot.png";
    QString output;
    // The load error is shown (and answered by the screenshot run); the
    // first task cannot be made, so no window opens and the load code
    // (-3) is the exit status.
    EXPECT_EQ(RunScreenshot({shot, "--home", home, "--wait", "0", damaged}, &output), 253) << qPrintable(output);
    EXPECT_FALSE(QFile::exists(shot));
    QSettings settings(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(settings.value("StartCount").toInt(), 1);
}

TEST_F(DesktopSmoke, UnknownViewNamesAndAMissingProgramFail)
{
    QString output;
    EXPECT_NE(RunScreenshot({dir.path() + "/x.png", "--home", home, "--dialog", "NoSuchDialog"}, &output), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.png"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DOVRIN_BIN", dir.path() + "/not-there");
    process.setProcessEnvironment(environment);
    process.start("bash", QStringList() << Script << dir.path() + "/y.png");
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/y.png"));
}

} // namespace
