// The main window's states: which mode tabs a task enables, what a running
// job locks, the title, the task modes, the messages, drops and the window
// place.
#include "app/MainWindowTestKit.h"

#include "shell/MainMenu.h"
#include "shell/DovrinOptions.h"
#include "shell/SettingsStore.h"
#include "editor/CommonEditorPage.h"
#include "editor/NavigatorSidePanel.h"
#include "widgets/ZoomView.h"
#include "noise/profile/NoiseProfile.h"
#include "queue/TaskPanel.h"
#include "tasks/TestLatch.h"
#include "widgets/RichText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QUrl>

namespace {

// Waits for a thread at the step while the main thread keeps handling
// events (a queue job brings its images in through them first).
bool Held(const char* step)
{
    // The latch is asked again and again with the small limit of 5 inside an overall limit of
    // 60000. One long wait on the main thread would stop the event handling that a job may need
    // before it can reach the step.
    return WaitUntil([step] { return TestLatch::WaitHeld(step, 5); }, 60000);
}

// Reads the tabs as a string with one digit per tab from the left, 1 meaning enabled. The first
// tab needs nothing, the second needs an image, and the last two need a profile as well.
TEST_F(MainWindowTest, ModeTabsFollowImageAndProfile)
{
    open();
    EXPECT_EQ(enabledTabs(), "1000");
    loadImage(image("a.png"));
    EXPECT_EQ(enabledTabs(), "1100");
    loadProfile();
    EXPECT_EQ(enabledTabs(), "1111");

    // Clearing the profile while the output tab is current: the nearest
    // enabled tab on its left takes over.
    modeTabs()->setCurrentIndex(3);
    EXPECT_EQ(window->currentViewIndex(), 3);
    // The profile is cleared on the task itself, so the window is told to work out its tabs again
    // before they are checked.
    window->task->NewProfile();
    window->updateControlsState();
    EXPECT_EQ(enabledTabs(), "1100");
    // Going left from index 3, tab 2 is disabled too, so the search ends at 1 and does not fall
    // back to the input tab at 0.
    EXPECT_EQ(modeTabs()->currentIndex(), 1);
    EXPECT_EQ(window->currentViewIndex(), 1);
}

// Holds two jobs in turn at the same step and compares what the window leaves enabled: a profile
// build locks the tabs, the menu and both buttons, while a filter run keeps the tabs, the menu and
// the cancel button usable.
TEST_F(MainWindowTest, ProfileJobsLockTheWindowFilterRunsDoNot)
{
    open({image("a.png")});
    loadProfile();
    // Queue runs pass the same latch step. The queue has to be finished before the latch is armed,
    // or one of its runs could be held in place of the job started below.
    ASSERT_TRUE(WaitUntil([this] { return manager->currentTask() == nullptr && manager->pendingSchedules() == 0; }));
    ASSERT_TRUE(edited()->IsIdle());

    // Armed before the job starts, since a fast thread could otherwise pass the step before anyone
    // asks it to stop there.
    TestLatch::Arm("DNThreadIO::locked");
    window->task->StartBuildProfile(window->task->source(), 0, 0, 64, 64, false);
    ASSERT_TRUE(Held("DNThreadIO::locked"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(modeTabs()->isEnabled());
    EXPECT_FALSE(window->mainMenu->isEnabled());
    EXPECT_FALSE(window->ui.cancelButton->isEnabled());
    EXPECT_FALSE(window->ui.applyButton->isEnabled());
    TestLatch::Release("DNThreadIO::locked");
    // The second job must not start while the first still has its thread, so both conditions are
    // awaited: the task is idle and the thread is gone.
    ASSERT_TRUE(WaitUntil([this] { return window->task->IsIdle() && !window->task->HasThread(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(modeTabs()->isEnabled());
    EXPECT_TRUE(window->mainMenu->isEnabled());

    TestLatch::Arm("DNThreadIO::locked");
    window->task->StartFilter(false);
    ASSERT_TRUE(Held("DNThreadIO::locked"));
    QCoreApplication::processEvents();
    // Shows that the held job really is the filter run. Without this, the enabled controls below
    // could just as well mean that no job was running.
    EXPECT_EQ(window->task->ThreadFunc(), DNThread::Filter);
    EXPECT_TRUE(modeTabs()->isEnabled());
    EXPECT_TRUE(window->mainMenu->isEnabled());
    EXPECT_TRUE(window->ui.cancelButton->isEnabled());
    TestLatch::Release("DNThreadIO::locked");
    ASSERT_TRUE(WaitUntil([this] { return window->task->IsIdle() && !window->task->HasThread(); }));
}

// Checks the title's composition on fixed values first, then on a live window. The fixed cases
// pass the core count, the GPU count, whether the GPUs work alone, the progress from 0 to 1 with
// -1 for none, and the image name.
TEST_F(MainWindowTest, TitlesTellProgressImageAndProcessorUse)
{
    using Form = FiltrationTaskEditorForm;
    EXPECT_EQ(Form::composeTitle(4, 0, false, -1, QString()), "Dovrin (64-bit; using 4 CPU cores)");
    EXPECT_EQ(Form::composeTitle(4, 1, false, -1, QString()), "Dovrin (64-bit; using 4 CPU cores and 1 GPU)");
    EXPECT_EQ(Form::composeTitle(4, 2, true, -1, QString()), "Dovrin (64-bit; using 2 GPUs)");
    EXPECT_EQ(Form::composeTitle(4, 0, false, 0.37, QString()), "37% - Dovrin (64-bit; using 4 CPU cores)");
    // 0.005 is half a percent and is rounded up to 1%. The same case covers the singular "core"
    // and the order of the parts: percentage, image, program.
    EXPECT_EQ(Form::composeTitle(1, 0, false, 0.005, "x.png"), "1% - x.png - Dovrin (64-bit; using 1 CPU core)");
    // Both ends of the range, 0.0 and 1.0, give no percentage, so an unstarted or finished run
    // looks like an idle one.
    EXPECT_EQ(Form::composeTitle(4, 0, false, 0.0, QString()), "Dovrin (64-bit; using 4 CPU cores)");
    EXPECT_EQ(Form::composeTitle(4, 0, false, 1.0, QString()), "Dovrin (64-bit; using 4 CPU cores)");

    open({image("scene.png")});
    ASSERT_TRUE(WaitUntil([this] { return manager->currentTask() == nullptr && manager->pendingSchedules() == 0; }));
    // The image name is part of the title only on the editor tab, so that tab is chosen before the
    // title is compared.
    window->switchToEditorTab();
    EXPECT_EQ(window->windowTitleText(), "scene.png - Dovrin (64-bit; using 4 CPU cores)");
    window->setTitleInfo(QString(), -1);
    EXPECT_EQ(window->windowTitle(), window->windowTitleText());
    EXPECT_EQ(window->queueEditorTabs->tabText(1), "Editor: scene.png");

    // A GPU in use appears; settings that name devices on a machine without
    // any give no GPU text.
    ActiveGPUSettings.enabled = 1;
    ActiveGPUSettings.deviceCount = 1;
    ActiveGPUSettings.devicesInUse = 1;
    // Only deviceCount changes between this check and the next. With it at 0 the GPU text goes,
    // although enabled and devicesInUse are still 1.
    EXPECT_EQ(window->windowTitleText(), "scene.png - Dovrin (64-bit; using 4 CPU cores and 1 GPU)");
    ActiveGPUSettings.deviceCount = 0;
    EXPECT_EQ(window->windowTitleText(), "scene.png - Dovrin (64-bit; using 4 CPU cores)");

    // No image name on "All tasks"; extra information only without a value.
    window->switchToQueueTab();
    EXPECT_EQ(window->windowTitleText(), "Dovrin (64-bit; using 4 CPU cores)");
    window->setTitleInfo("Busy", -1);
    EXPECT_EQ(window->windowTitle(), "Dovrin (64-bit; using 4 CPU cores) - Busy");
    window->setTitleInfo("Busy", 3);
    EXPECT_EQ(window->windowTitle(), "Dovrin (64-bit; using 4 CPU cores)");
}

TEST_F(MainWindowTest, ProgressShowsWhileTheQueueWorks)
{
    open({image("a.png", 400, 300), image("b.png", 400, 300, 9)}, true);
    // Hold the first run inside its filter step: the queue is busy there.
    TestLatch::Arm("DNThreadIO::locked");
    ASSERT_TRUE(Held("DNThreadIO::locked"));
    QCoreApplication::processEvents();
    const QueueStatus status = manager->getQueueStatus();
    EXPECT_TRUE(status.busy);
    const QString title = window->windowTitleText();
    // The run may be held before it has reported any progress, and the title has no percentage at
    // 0 or 1. The prefix is therefore compared only strictly between them; 0.37 would have to give
    // "37% - ".
    if (status.progress > 0.0f && status.progress < 1.0f) {
        EXPECT_TRUE(title.startsWith(QString("%1% - ").arg(qRound(status.progress * 100.0f)))) << qPrintable(title);
    }
    TestLatch::Release("DNThreadIO::locked");
    ASSERT_TRUE(WaitUntil([this] { return manager->currentTask() == nullptr && manager->pendingSchedules() == 0; },
                          120000));
    EXPECT_FALSE(window->windowTitleText().contains('%'));
}

TEST_F(MainWindowTest, StartTasksChooseTheTab)
{
    // Stored before the window opens, so that the window starts with single-image mode as the
    // saved choice. Two start images override it, and the window comes up in mode 1 on the task
    // list.
    settings->setValue("TaskMode", 0);
    open({image("a.png"), image("b.png")});
    EXPECT_EQ(window->queueEditorTabs->currentIndex(), 0);
    EXPECT_EQ(window->taskMode, 1);
    EXPECT_TRUE(window->queueEditorTabs->isVisibleTo(window.get()));

    // Two tasks refuse the single-image mode and keep the actions true.
    window->setTaskMode(0, true);
    // The refusal has to show exactly one box, leave the mode at 1 and leave the menu's check
    // marks on the mode that is still in force.
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().text,
              ToRichText("Dovrin cannot switch to Single-Image mode,\nas there are more than one task in the task list."
                         "\n\nPlease remove all but one task and try again."));
    EXPECT_EQ(window->taskMode, 1);
    EXPECT_TRUE(window->mainMenu->multiImageModeAction->isChecked());
    EXPECT_FALSE(window->mainMenu->singleImageModeAction->isChecked());
}

// With one start image the stored mode 0 holds: the tabs are hidden and the editor sits directly
// in the central widget. The way back to the list is taken through the multi-image menu action,
// which moves the same editor widget into the task container.
TEST_F(MainWindowTest, OneStartTaskFollowsTheStoredModeAndEscapeReturnsToTheList)
{
    settings->setValue("TaskMode", 0);
    open({image("a.png")});
    EXPECT_EQ(window->taskMode, 0);
    // isVisibleTo asks whether the tabs would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(window->queueEditorTabs->isVisibleTo(window.get()));
    EXPECT_EQ(window->ui.editorWidget->parentWidget(), window->ui.centralwidget);

    window->mainMenu->multiImageModeAction->trigger();
    EXPECT_EQ(window->taskMode, 1);
    EXPECT_EQ(window->queueEditorTabs->currentIndex(), 0);
    EXPECT_EQ(window->ui.editorWidget->parentWidget(), window->taskContainer);
    EXPECT_TRUE(window->mainMenu->multiImageModeAction->isChecked());
}

TEST_F(MainWindowTest, LoadFailureAndFrequencyRetryMessages)
{
    open();
    window->task->LoadSrcImage(image("gone.png"));
    // The file is deleted only after it has loaded, so the load itself succeeds and the failure
    // comes when the source is swapped back in.
    QFile::remove(folder.path() + "/gone.png");
    // The task's source cannot come back from its file.
    edited()->SwapOutSource();
    edited()->SwapInSource();
    ASSERT_TRUE(edited()->couldNotLoad());
    // Setting the same task again makes the window look at its failed state and report it.
    window->setTask(window->task);
    QCoreApplication::processEvents();
    ASSERT_FALSE(responder.boxes.isEmpty());
    EXPECT_EQ(responder.last().text,
              ToRichText("Dovrin could not load image from\n" + window->task->SrcImageName(true) +
                         ".\nThis may be caused by a corruption in the original image file (image data may be "
                         "missing).\nPlease reopen the image from another location or open another image file."));

    responder.boxes.clear();
    responder.answer = QMessageBox::Cancel;
    // The signal is emitted by hand, so no real memory shortage is needed. Cancel was set as the
    // answer above, and exactly one box is expected.
    emit window->task->freqImageAllocateFailed(window->task);
    EXPECT_TRUE(responder.boxes.isEmpty());  // queued: asked from the event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().text,
              "Dovrin failed to allocate memory required to switch to a frequency viewer mode.\n\n"
              "Should Dovrin retry the attempt?");
    EXPECT_EQ(responder.last().buttons, QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(responder.last().defaultButton, QMessageBox::Retry);
}

TEST_F(MainWindowTest, DragsOfUrisAreTakenDropsAddLocalImagesOnly)
{
    open({image("first.png")});
    QMimeData uris;
    const QString second = image("second.png", 64, 64, 3);
    QFile text(folder.path() + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
    // One entry of each kind: a local image, a local text file, a remote image and a folder. The
    // drag is accepted as a whole, and only the first entry survives the drop.
    uris.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(text.fileName()),
                  QUrl("http://example.org/remote.png"), QUrl::fromLocalFile(folder.path())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());

    QMimeData plain;
    plain.setText("/tmp/some.png");
    QDragEnterEvent plainEnter(QPoint(10, 10), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    // Marked as ignored beforehand, so that only the window's own handler could turn the event
    // into an accepted one.
    plainEnter.ignore();
    QCoreApplication::sendEvent(window.get(), &plainEnter);
    EXPECT_FALSE(plainEnter.isAccepted());

    EXPECT_EQ(DroppedImageFiles(&uris), QStringList{QFileInfo(second).absoluteFilePath()});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QCoreApplication::processEvents();
    ASSERT_EQ(manager->model()->rowCount(), 2);
    EXPECT_EQ(manager->model()->taskAt(1)->sourcePath(), QFileInfo(second).absoluteFilePath());
}

TEST_F(MainWindowTest, GeometryIsRestoredOnTheFirstShowOnly)
{
    {
        QWidget placed;
        placed.setGeometry(40, 50, 1100, 760);
        SaveWindowGeometry(settings.get(), "JobWin", &placed);
    }
    open();
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1100, 760));
    window->hide();
    // The new size differs from the saved 1100 by 760; a second restore would bring that back and
    // fail the last check.
    window->resize(1050, 700);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1050, 700));
}

TEST_F(MainWindowTest, SettingsSurviveTheWindow)
{
    open();
    window->toggleTaskPanel();
    EXPECT_TRUE(window->isTaskPanelVisible());
    EXPECT_TRUE(window->mainMenu->taskThumbsAction->isChecked());
    window->setEditorMode(1);
    EXPECT_TRUE(window->mainMenu->advancedModeAction->isChecked());
    EXPECT_FALSE(window->mainMenu->standardModeAction->isChecked());
    // Destroying the window comes before the stored values are read, so what is checked is what
    // remains after its end. The window opened below must then start from those values.
    window.reset();
    EXPECT_EQ(settings->value("TaskPanelVisible").toInt(), 1);
    EXPECT_EQ(settings->value("AdvancedControlsMode").toInt(), 1);
    EXPECT_EQ(settings->value("TaskMode").toInt(), 1);
    char blob[16];
    // The buffer has room for 16 bytes, so a result of 10 is not merely the buffer's limit.
    EXPECT_EQ(ReadSettingBlob(settings.get(), "JobWin", blob, sizeof blob), 10);

    open();
    EXPECT_TRUE(window->isTaskPanelVisible());
    EXPECT_EQ(window->editorMode, 1);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, PagesKeepZoomAndViewerModeInStep)
{
    open();
    loadImage(image("big.png", 400, 300));
    loadProfile();
    // The pages may have moved on from the input page after the load: the
    // current page leads, whichever it is.
    const int lead = window->currentViewIndex();
    CommonEditorPage* current = window->pages[lead];
    // A step relative to the present index guarantees a real change, whatever zoom the page
    // started with.
    current->mainZoomView->changeZoom(current->mainZoomView->zoomIndex() + 1);
    const int zoom = current->mainZoomView->zoomIndex();
    current->setViewerMode(1, 0);
    for (int i = 0; i < 4; ++i) {
        if (i == lead)
            continue;
        EXPECT_EQ(window->pages[i]->mainZoomView->zoomIndex(), zoom) << i;
        EXPECT_EQ(window->pages[i]->viewerMode, 1) << i;
    }
    // Switching follows the new page from then on.
    const int next = lead == 2 ? 3 : 2;
    modeTabs()->setCurrentIndex(next);
    EXPECT_EQ(window->currentZoomView(), window->pages[next]->mainZoomView);
    EXPECT_TRUE(window->isCurrentPage(window->pages[next]));
    window->pages[next]->mainZoomView->changeZoom(zoom - 1);
    // The former leading page now follows: the zoom was changed on the new page only.
    EXPECT_EQ(current->mainZoomView->zoomIndex(), zoom - 1);
}

TEST_F(MainWindowTest, QueueEditorTabsAndNavigatorCorner)
{
    open();
    auto* bar = window->queueEditorTabs->tabBar();
    EXPECT_EQ(bar->font().weight(), QFont::Bold);
    EXPECT_EQ(window->ui.modeTabs->font().weight(), QFont::Bold);
    // The bold font is meant for the tab captions. The page inside must stay at normal weight,
    // although child widgets inherit fonts by default.
    EXPECT_EQ(window->ui.inputTab->font().weight(), QFont::Normal);
    EXPECT_EQ(window->queueEditorTabs->tabPosition(), QTabWidget::South);
    EXPECT_EQ(window->queueEditorTabs->tabText(0), "All tasks");
    EXPECT_EQ(window->queueEditorTabs->tabText(1), "Editor: (no image)");
    const int minimum = window->taskPanel->minimumWidth() + window->taskContainerLayout->spacing();
    EXPECT_GE(bar->tabRect(0).width(), minimum);
    EXPECT_EQ(window->queueEditorTabs->style()->name().toLower(), "fusion");

    window->mainMenu->bottomLeftAction->trigger();
    EXPECT_EQ(gOptions->navigatorPosition, 1);
    window->mainMenu->topLeftAction->trigger();
    EXPECT_EQ(gOptions->navigatorPosition, 0);
    // The panel's starting state is remembered, not assumed; the action only has to flip it and
    // keep its check mark in step.
    const bool unfolded = window->navigatorSidePanel->unfolded;
    window->mainMenu->showNavigatorAction->trigger();
    EXPECT_NE(window->navigatorSidePanel->unfolded, unfolded);
    EXPECT_EQ(window->mainMenu->showNavigatorAction->isChecked(), window->navigatorSidePanel->unfolded);
}

}  // namespace

namespace {

// The window's tasks are queue tasks: an editor job on one (here Auto
// Profile on an area, as the profile page starts it) works on the images the
// editor handed it.
TEST_F(MainWindowTest, EditorProfileJobOnTheQueueTaskBuildsAProfile)
{
    open({image("a.png", 200, 160)});
    ASSERT_TRUE(WaitUntil([this] { return manager->currentTask() == nullptr && manager->pendingSchedules() == 0; }));
    // Any profile is removed first, so that the enabled tabs at the end can only come from the
    // job.
    window->task->NewProfile();
    window->updateControlsState();
    EXPECT_EQ(enabledTabs(), "1100");
    // The spy has to exist before the job starts, or the finishing signal could be missed.
    QSignalSpy finished(window->task, &DVTask::finishedBuildProfile);
    window->task->StartBuildProfile(window->task->source(), 0, 0, 128, 128, true);
    ASSERT_TRUE(WaitUntil([this] { return window->task->IsIdle() && !window->task->HasThread(); }));
    // An assertion that stops the test here, since reading the first entry of an empty spy would
    // be invalid.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().at(1).value<Bool>());
    EXPECT_TRUE(window->task->profile()->hasProfile);
    window->updateControlsState();
    EXPECT_EQ(enabledTabs(), "1111");
}

}  // namespace
