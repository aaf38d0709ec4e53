// The real program under a virtual X server: scripts/screenshot starts
// Dovrin with a generated noisy image and Auto Profile, waits until the
// queue has profiled and filtered it and grabs the main window.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/ScreenshotRun.h"
#include "tasks/TaskTestUtil.h"

namespace {

using namespace screenshot_run;

class ScreenshotMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_TRUE(QFile::exists(Program)) << qPrintable(Program);
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + "/home";
        QDir().mkpath(home);
        image = dir.path() + "/noisy.png";
        ASSERT_TRUE(WriteNoisyPng(image, 320, 240, 12.0, 11));
    }

    QTemporaryDir dir;
    QString home;
    QString image;
};

TEST_F(ScreenshotMain, MainWindowAfterFilteringOnEachView)
{
    // The editor as it opens, the filtered output, the queue tab and the
    // single-image window.
    const QList<QStringList> views = {{}, {"--tab", "output"}, {"--tab", "all-tasks"}, {"--mode", "single"}};
    for (const QStringList& view : views) {
        const QString shot = dir.path() + "/shot-" + view.join('-') + ".png";
        QString output;
        const int status = RunScreenshot(QStringList{shot, "--home", home, "--wait", "0.5"} + view + QStringList{image, "-ap"},
                                         &output);
        ASSERT_EQ(status, 0) << qPrintable(view.join(' ')) << "\n" << qPrintable(output);
        const QImage grabbed(shot);
        ASSERT_FALSE(grabbed.isNull()) << qPrintable(shot);
        EXPECT_GE(grabbed.width(), 1000);
        EXPECT_GE(grabbed.height(), 600);
        // The queue tab is plain until the queue views arrive; the others
        // show the picture.
        if (!view.contains("all-tasks")) {
            EXPECT_GT(DistinctColours(grabbed), 50) << qPrintable(view.join(' '));
        }
    }
    QSettings settings(home + "/.config/org.dovrin/Dovrin SL.conf", QSettings::IniFormat);
    EXPECT_EQ(settings.value("StartCount").toInt(), int(views.size()));
}

TEST_F(ScreenshotMain, UnknownTabOrModeIsRefused)
{
    QString output;
    EXPECT_NE(RunScreenshot({dir.path() + "/x.png", "--tab", "nowhere", image}, &output), 0);
    EXPECT_NE(RunScreenshot({dir.path() + "/y.png", "--mode", "sideways", image}, &output), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.png"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/y.png"));
}

}  // namespace
