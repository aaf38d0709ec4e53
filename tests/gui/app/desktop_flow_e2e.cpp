// The desktop flow end to end, in process and offscreen: start-up's objects
// with a generated noisy image and Auto Profile, the queue profiling and
// filtering the edited task, a save through the close protocol's question
// and the settings that shut-down leaves behind.
#include "shell/AppGlobals.h"
#include "app/DesktopSession.h"
#include "shell/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "shell/SettingsStore.h"
#include "shell/ShellTestEnv.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"
#include "core/imagefiles/ImageIO.h"
#include "queue/QueueManager.h"
#include "queue/QueueTestUtil.h"
#include "tasks/QueueTask.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

double ErrorOfFile(const QString& path)
{
    Dovrin::ImageIO image;
    const QByteArray name = QFile::encodeName(path);
    if (image.Load(name.constData(), false, true).code != 0)
        return -1.0;
    return ErrorToClean(image);
}

TEST(DesktopFlow, StartProfileFilterSaveAndClose)
{
    ShellTestEnv env;
    ASSERT_TRUE(env.dir.isValid());
    const QString input = env.root + "/noisy scene.png";
    ASSERT_TRUE(WriteNoisyPng(input, 160, 128, 12.0, 5));
    const QString output = env.root + "/saved.png";

    QueueResponder responder;
    responder.answer = QMessageBox::Save;
    responder.fileNameAnswer = true;
    responder.fileNameGiven = output;
    ScopedModalResponder scoped(&responder);

    gOptions = new DovrinOptions;
    InitSystemData();
    FiltrationTaskEditorForm* window = OpenDesktop(BuildStartupRequest({input, "-ap"}));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gMainWindow, window);

    auto* task = dynamic_cast<QueueTask*>(window->task);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(WaitUntil([task] { return task->State() == Done && gQueueManager->currentTask() == nullptr; },
                          180000));
    QCoreApplication::processEvents();
    EXPECT_EQ(task->profileOrigin(), DVTask::OriginAutoProfile);
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_TRUE(window->ui.modeTabs->isTabEnabled(tab)) << tab;
    EXPECT_EQ(window->queueEditorTabs->currentIndex(), 1);
    // The title follows the queue's status ticks; composed now it is final.
    const QString title = window->windowTitleText();
    EXPECT_TRUE(title.startsWith("noisy scene.png - Dovrin (64-bit; using ")) << qPrintable(title);

    // Closing asks to save the only task's output; Save writes it.
    QSignalSpy closed(window, &BaseFiltrationTaskEditorForm::formClosed);
    window->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(responder.fileNameQuestions, 1);
    ASSERT_TRUE(QFile::exists(output));
    const double before = ErrorOfFile(input);
    const double after = ErrorOfFile(output);
    ASSERT_GT(before, 0.0);
    ASSERT_GE(after, 0.0);
    EXPECT_LT(after, before * 0.7) << "input " << before << ", saved " << after;

    CloseDesktop(window);
    EXPECT_EQ(gMainWindow, nullptr);
    DoneSystemData();
    delete gOptions;
    gOptions = nullptr;

    QSettings settings(env.userFile(), QSettings::NativeFormat);
    EXPECT_EQ(settings.value("StartCount").toInt(), 1);
    EXPECT_TRUE(settings.contains("TaskMode"));
    EXPECT_TRUE(settings.contains("AdvancedControlsMode"));
    char blob[32];
    EXPECT_EQ(ReadSettingBlob(&settings, "JobWin", blob, sizeof blob), 10);
}

}  // namespace
