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

#include "app/ScreenshotRun.h"

namespace {

using namespace screenshot_run;


// Each test gets a temporary HOME of its own, so the program starts without settings unless the
// test writes them first. The checks then look at what the finished program left there.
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
        // Only home itself is created here. The folders above this file are left to the program,
        // or to a test that wants settings in place before the start.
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
    // More than 50 colours means that a picture was drawn; a window that stayed blank would have
    // few.
    EXPECT_GT(DistinctColours(grabbed), 50);

    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(settingsFile);
    const QString text = QString::fromUtf8(file.readAll());
    // A fresh HOME has no earlier count, so a saved 1 shows that the program counted this start
    // and wrote the file.
    EXPECT_TRUE(text.contains("StartCount=1")) << qPrintable(text);
    EXPECT_TRUE(text.contains("JobWin=")) << qPrintable(text);
    EXPECT_TRUE(QFileInfo(home + "/.local/share/Dovrin SL/Cache").isDir());
}

TEST_F(DesktopSmoke, OutputDefaultsRoundTripThroughTheProgram)
{
    {
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        // The inner scope destroys the store, which writes the file out before the program starts.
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
    // The test never wrote StartCount, so its presence proves that the program saved the file;
    // otherwise the four values could simply be those written above.
    EXPECT_EQ(settings.value("StartCount").toInt(), 1);
}

TEST_F(DesktopSmoke, UnknownViewNamesAndAMissingProgramFail)
{
    QString output;
    EXPECT_NE(RunScreenshot({dir.path() + "/x.png", "--home", home, "--dialog", "NoSuchDialog"}, &output), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.png"));

    QProcess process;
    // The script is run directly to give it a changed environment: a copy of the system's, so that
    // bash and its tools are still found, with DOVRIN_BIN naming a file that does not exist.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DOVRIN_BIN", dir.path() + "/not-there");
    process.setProcessEnvironment(environment);
    process.start("bash", QStringList() << Script << dir.path() + "/y.png");
    // False after 60 seconds or if bash could not start, so the exit code below is that of a
    // finished script.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/y.png"));
}

} // namespace
