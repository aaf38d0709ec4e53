// Start-up with files that cannot be loaded: the loadable ones open as
// tasks, each of the others is reported once (in the list that adding tasks
// in the running program shows), the window opens (empty when nothing could
// be loaded) and the program goes on and ends with status 0. In process
// through start-up's own objects, and as the real program under a virtual X
// server.
#include "shell/AppGlobals.h"
#include "app/DesktopSession.h"
#include "shell/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "app/ScreenshotRun.h"
#include "shell/ShellTestEnv.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "queue/QueueTestUtil.h"
#include "tasks/QueueTask.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The damaged files a user may name: the start of a real JPEG (its header
// and no picture), an empty file, text with an image name, a missing file.
struct Damaged {
    const char* name;
    QByteArray bytes;
    bool exists;
};

QByteArray TruncatedJpeg()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 150));
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "JPEG", 90));
    return whole.left(200);
}

QString Write(const QString& folder, const Damaged& d)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(d.name);
    if (d.exists) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(d.bytes);
    }
    return path;
}

class StartupDamagedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        scoped = std::make_unique<ScopedModalResponder>(&responder);
        gOptions = new DovrinOptions;
        InitSystemData();
    }

    void TearDown() override
    {
        CloseDesktop(window);
        DoneSystemData();
        delete gOptions;
        gOptions = nullptr;
        scoped.reset();
    }

    // Start-up as the program does it; the event loop then runs until the
    // window has been closed, as a user closing it would end the program.
    // Returns the loop's status.
    int startAndQuit(const QStringList& arguments, const std::function<void()>& whileRunning)
    {
        window = OpenDesktop(BuildStartupRequest(arguments));
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return -1;
        QTimer::singleShot(0, window, [this, whileRunning] {
            // The first edit and the start-up report come through the
            // event loop; then the program runs on.
            EXPECT_TRUE(WaitUntil([this] { return responder.errorDialogs > 0 || gQueueManager->model()->rowCount() > 1; },
                                  5000));
            QCoreApplication::processEvents();
            whileRunning();
            window->close();
        });
        return QCoreApplication::exec();
    }

    QStringList reportedFiles() const
    {
        QStringList files;
        for (const QueueTaskInitError& error : responder.errorsShown)
            files << error.file;
        return files;
    }

    ShellTestEnv env;
    QueueResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;
    FiltrationTaskEditorForm* window = nullptr;
};

TEST_F(StartupDamagedFiles, GoodFileOpensAndEachDamagedOneIsReportedOnce)
{
    const QString good = env.root + "/good.png";
    ASSERT_TRUE(WriteNoisyPng(good, 160, 128, 8.0, 3));
    const QString truncated = Write(env.root, {"truncated.jpg", TruncatedJpeg(), true});
    const QString missing = Write(env.root, {"missing.png", {}, false});
    // The unsaved output question at the close is answered by discarding.
    responder.answer = QMessageBox::Discard;

    bool checked = false;
    const int status = startAndQuit({good, truncated, missing}, [&] {
        checked = true;
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(gQueueManager->model()->rowCount(), 1);
        QueueTask* task = gQueueManager->model()->taskAt(0);
        EXPECT_TRUE(task->HasSrcImage());
        EXPECT_EQ(task->SrcImageName(true), good);
        EXPECT_EQ(window->task, task);
        // One list, each damaged file in it once; no box of its own.
        EXPECT_EQ(responder.errorDialogs, 1);
        EXPECT_EQ(reportedFiles(), QStringList({truncated, missing}));
        for (const QueueTaskInitError& error : responder.errorsShown) {
            EXPECT_FALSE(error.warning) << qPrintable(error.file);
            EXPECT_TRUE(error.message.contains(QFileInfo(error.file).fileName())) << qPrintable(error.message);
        }
        EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(responder.last().text);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
    // Nothing more was reported while the program ran.
    EXPECT_EQ(responder.errorDialogs, 1);
}

TEST_F(StartupDamagedFiles, OnlyDamagedFilesOpenTheEmptyWindow)
{
    const Damaged damaged[] = {
        {"truncated.jpg", TruncatedJpeg(), true},
        {"empty.tif", QByteArray(), true},
        {"notes.png", QByteArray("these are notes, not a picture\n"), true},
        {"missing.jpg", QByteArray(), false},
    };
    QStringList files;
    for (const Damaged& d : damaged)
        files << Write(env.root, d);

    bool checked = false;
    const int status = startAndQuit(files, [&] {
        checked = true;
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(gQueueManager->model()->rowCount(), 1);
        EXPECT_FALSE(gQueueManager->model()->taskAt(0)->HasSrcImage());
        EXPECT_EQ(responder.errorDialogs, 1);
        EXPECT_EQ(reportedFiles(), files);
        EXPECT_TRUE(responder.boxes.isEmpty());
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
}

// The real program, as the user starts it.
class StartupDamagedFilesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_TRUE(QFile::exists(screenshot_run::Program)) << qPrintable(screenshot_run::Program);
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + "/home";
        QDir().mkpath(home);
    }

    QTemporaryDir dir;
    QString home;
};

TEST_F(StartupDamagedFilesProgram, TheProgramRunsOnAndEndsWithStatusZero)
{
    using namespace screenshot_run;
    const QString good = WriteTestImage(dir.path());
    const QString truncated = Write(dir.path(), {"truncated.jpg", TruncatedJpeg(), true});
    const QString missing = Write(dir.path(), {"missing.png", {}, false});
    struct Case {
        const char* name;
        QStringList files;
        QStringList reported;
    } cases[] = {
        {"good, truncated, missing", {good, truncated, missing}, {truncated, missing}},
        {"only damaged", {truncated, missing}, {truncated, missing}},
    };
    for (const Case& c : cases) {
        const QString shot = dir.path() + "/shot.png";
        QString output;
        EXPECT_EQ(RunScreenshot(QStringList{shot, "--home", home, "--wait", "0.5"} + c.files, &output), 0)
            << c.name << "\n" << qPrintable(output);
        // The window opened and the run went on to its normal end.
        EXPECT_TRUE(QFile::exists(shot)) << c.name;
        for (const QString& file : c.reported)
            EXPECT_EQ(output.count("Dovrin: " + file + ": "), 1) << c.name << ": " << qPrintable(file) << "\n"
                                                                << qPrintable(output);
        EXPECT_EQ(output.count("Dovrin: " + good + ": "), 0) << c.name;
        QFile::remove(shot);
    }
}

}  // namespace
