// The output page's own apply: when it starts a job, what it shows during
// and after it, leaving the page and replacing the source while it runs,
// saving and copying the result, the output bit depth, the viewer modes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <memory>

#include "PageTestKit.h"
#include "editor/OutputPageSidePanel.h"
#include "tasks/DVAutoApply.h"
#include "tasks/QueueTask.h"
#include "tasks/TestLatch.h"
#include "widgets/GuiHelpers.h"
#include "widgets/OutputPageView.h"

namespace {

// Runs the output page inside a PageWindow and checks the task, the page's labels and icons, and
// the files it writes. Making view 3 current starts a filter job on the task's own thread; its end
// comes back through DVAutoApply::finishedApply, which the tests wait for before they read the
// result. File dialogs, message boxes and menus are answered by the fixture's responder, so each
// answer has to be set before the action that asks for it. Tests that need a job caught in the
// middle arm a TestLatch before the job starts.
struct OutputPageApply : ::testing::Test {
    EditorTestEnv env;
    QTemporaryDir folder;
    PageResponder responder;
    // Declared after responder, whose address it is given, so it is destroyed first.
    std::unique_ptr<ScopedModalResponder> scoped;

    void SetUp() override
    {
        SharedTestFolder();
        // The remembered folders are global; clearing them keeps a folder left by another test out
        // of the save dialogs.
        gOpenSaveDirs->imageOpenDir.clear();
        gOpenSaveDirs->imageSaveDir.clear();
        scoped.reset(new ScopedModalResponder(&responder));
    }
    QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // Opens a noisy picture through the input page.
    void openNoisy(PageWindow& w, int width, int height)
    {
        // The size is part of the name, for example noisy96x80.png, so pictures of different sizes
        // don't overwrite each other.
        const QString file = path(QString("noisy%1x%2.png").arg(width).arg(height));
        ASSERT_TRUE(WriteNoisyPng(file, width, height, 12.0, 5));
        w.input->openImageFiles({file});
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(w.task->source()->HoldsPixels());
    }
};

std::unique_ptr<Dovrin::ImageIO> Decoded(const QString& file)
{
    auto image = std::make_unique<Dovrin::ImageIO>();
    // A failed load is recorded as a test failure, but the image is still returned, so callers get
    // a non-null pointer.
    EXPECT_EQ(image->Load(QFile::encodeName(file).constData(), false, true).code, 0);
    return image;
}

// A different size or a depth other than 8 bits gives false before any plane is read, which keeps
// the index below within both images.
bool SamePixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.bitDepth != BitDepth8 || b.bitDepth != BitDepth8)
        return false;
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < a.width * a.height; ++i)
            if (a.plane[p][i] != b.plane[p][i])
                return false;
    return true;
}

}  // namespace

TEST_F(OutputPageApply, BecomingCurrentFiltersShowsAndSaves)
{
    // QSignalSpy stores signal arguments as variants, so the pointer type is registered before the
    // spies are created.
    qRegisterMetaType<DVTask*>("DVTask*");
    DVTask task;
    PageWindow w(&task);
    openNoisy(w, 96, 96);
    ASSERT_TRUE(GiveEngineProfile(task));
    QSignalSpy finished(w.output->autoApplier(), &DVAutoApply::finishedApply);
    QSignalSpy started(&w, &BaseFiltrationTaskEditorForm::applyFilterStarted);
    QSignalSpy done(&w, &BaseFiltrationTaskEditorForm::applyFilterFinished);
    // Nothing while another page is current.
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(task.IsIdle());
    EXPECT_FALSE(w.saveAction->isVisible());

    // The job starts inside this call: the started signal is counted before any events are
    // processed.
    w.setCurrentViewIndex(3);
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(task.IsIdle());
    EXPECT_EQ(task.ThreadFunc(), DNThread::Filter);
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    ASSERT_TRUE(task.outputImage()->hasResult());
    ASSERT_FALSE(w.titleInfos.isEmpty());
    EXPECT_TRUE(w.titleInfos.last().startsWith("Filter/")) << w.titleInfos.last().toStdString();
    // Takes the part after the slash: "Filter/12" gives 12.
    EXPECT_GE(w.titleInfos.last().section('/', 1).toInt(), 0);
    // -1 stands for no percentage; a running filter job shows 0 or more.
    EXPECT_EQ(w.output->view()->progress(), -1);
    // The toolbar's filtering icon shows the finished run.
    const CommonToolbar::ProgressIconDesc icon = w.output->toolbar->progressIcons.value(0);
    EXPECT_EQ(icon.iconFile, ProgressIconPath("y", 1.0));
    EXPECT_EQ(icon.toolTip, "Output image is ready");
    EXPECT_TRUE(w.saveAction->isVisible());
    EXPECT_TRUE(Find<QPushButton>(w.output, "saveOutputImageButton")->isEnabled());
    EXPECT_TRUE(w.output->canCopy());

    auto* label = Find<QLabel>(w.output, "fileNameLabel");
    auto* status = Find<QLabel>(w.output, "statusLabel");
    EXPECT_TRUE(label->toolTip().endsWith(" *"));
    EXPECT_EQ(status->text(), "ready, not saved");

    // Copy: an 8-bit RGB picture of the result on the clipboard.
    responder.menuPick = "&Copy Output Image";
    // Invoked by name on the same thread, so the call is direct and the menu has been answered
    // when it returns.
    QMetaObject::invokeMethod(w.output, "zoomViewContextMenuRequested", Q_ARG(QPoint, QPoint(3, 3)));
    EXPECT_EQ(responder.menusShown.last(), QStringList({"&Copy Output Image"}));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(96, 96));
    const Dovrin::ImageIO* result = task.outputImage()->image();
    // Planes are stored row after row without gaps: x 10, y 20 is index 20 * 96 + 10 = 1930. The
    // next check reads index 9215, the last of the 9216 pixels.
    EXPECT_EQ(qRed(copied.pixel(10, 20)), result->plane[0][20 * 96 + 10]);
    EXPECT_EQ(qBlue(copied.pixel(95, 95)), result->plane[2][95 * 96 + 95]);

    // Save through the menu: a filtered 96 x 96 PNG; the mark goes.
    responder.saveAnswers = {path("out.png")};
    w.saveAction->trigger();
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_FALSE(task.outputImage()->isNotSaved());
    EXPECT_EQ(label->toolTip(), path("out.png"));
    EXPECT_EQ(status->text(), "ready, saved");
    // Reads the file back from disk, so the checks cover what was written and not the result in
    // memory.
    const auto saved = Decoded(path("out.png"));
    EXPECT_EQ(saved->width, 96);
    EXPECT_EQ(saved->height, 96);
    EXPECT_FALSE(SamePixels(*saved, *task.source()));
    // Differing from the source is not enough; the error must also have become smaller.
    EXPECT_LT(ErrorToClean(*saved), ErrorToClean(*task.source()));

    // The 16-bit item filters again; a TIFF save is 16-bit.
    auto* combo = Find<QComboBox>(w.output, "outputImageBitdepthCombo");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "8 bits per channel");
    EXPECT_EQ(combo->itemText(1), "16 bits per channel");
    EXPECT_EQ(combo->itemText(2), "32 bits per channel");
    EXPECT_EQ(combo->currentIndex(), 0);
    // Changing the index starts the second run within the call and makes the output unsaved again,
    // although the previous result had been saved.
    combo->setCurrentIndex(1);
    EXPECT_EQ(task.dstBitDepth(), BitDepth16);
    EXPECT_EQ(started.count(), 2);
    EXPECT_TRUE(label->toolTip().endsWith(" *"));
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 2; }));
    EXPECT_TRUE(finished.at(1).at(0).toBool());
    responder.saveAnswers = {path("out.tif")};
    Find<QPushButton>(w.output, "saveOutputImageButton")->click();
    EXPECT_TRUE(responder.boxes.isEmpty());
    const auto deep = Decoded(path("out.tif"));
    EXPECT_EQ(deep->bitDepth, BitDepth16);
    EXPECT_EQ(deep->width, 96);

    // Already ready: becoming current again starts nothing.
    w.setCurrentViewIndex(0);
    w.setCurrentViewIndex(3);
    EXPECT_EQ(started.count(), 2);
    EXPECT_TRUE(task.IsIdle());
}

// Each block leaves out one of the two things a job needs, first the profile and then the source.
// The scopes destroy the first window and task before the second pair is created.
TEST_F(OutputPageApply, NoJobWithoutProfileOrSource)
{
    {
        DVTask task;
        PageWindow w(&task);
        openNoisy(w, 64, 64);
        QSignalSpy started(&w, &BaseFiltrationTaskEditorForm::applyFilterStarted);
        w.setCurrentViewIndex(3);
        EXPECT_EQ(started.count(), 0);
        EXPECT_TRUE(task.IsIdle());
        EXPECT_FALSE(task.HasThread());
    }
    {
        DVTask task;
        PageWindow w(&task);
        ASSERT_TRUE(GiveEngineProfile(task));
        QSignalSpy started(&w, &BaseFiltrationTaskEditorForm::applyFilterStarted);
        w.setCurrentViewIndex(3);
        EXPECT_EQ(started.count(), 0);
        EXPECT_TRUE(task.IsIdle());
        EXPECT_FALSE(Find<QComboBox>(w.output, "outputImageBitdepthCombo")->isEnabled());
        EXPECT_EQ(Find<QLabel>(w.output, "fileNameLabel")->toolTip(), "n/a");
    }
}

TEST_F(OutputPageApply, LeavingThePageStopsWithoutWaitingReplacingTheSourceWaits)
{
    DVTask task;
    PageWindow w(&task);
    // Writes the pixels straight into the task, bypassing the input page, so the window has to be
    // told with emitSrcImageChanged.
    FillNoisy(*task.source(), 2000, 1500, 10.0, 3);
    w.emitSrcImageChanged();
    ASSERT_TRUE(GiveEngineProfile(task));
    QSignalSpy finished(w.output->autoApplier(), &DVAutoApply::finishedApply);

    // Another view index, then the queue tab: each returns before the job
    // ends; the job then reports failure and is not started again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Armed before the page becomes current, because the job starts within that call and could
        // otherwise pass the latch unnoticed.
        TestLatch::Arm("DNThread::filterStep");
        w.setCurrentViewIndex(3);
        ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
        EXPECT_EQ(w.output->view()->progress(), 0);
        if (round == 0)
            w.setCurrentViewIndex(1);
        else
            w.tabs->setCurrentIndex(0);
        EXPECT_FALSE(task.IsIdle());
        ASSERT_TRUE(task.HasThread());
        EXPECT_TRUE(task.currentThread()->stopRequested());
        // The finished count is still that of the earlier rounds, 0 and then 1, so leaving the
        // page did not wait for the job.
        EXPECT_EQ(finished.count(), round);
        ASSERT_TRUE(WaitUntil([&] { return finished.count() == round + 1; }));
        EXPECT_FALSE(finished.last().at(0).toBool());
        EXPECT_FALSE(finished.last().at(1).toBool());
        // Gives a queued restart the chance to run before the task is checked for being idle.
        QCoreApplication::processEvents();
        EXPECT_TRUE(task.IsIdle());
        EXPECT_FALSE(task.outputImage()->hasResult());
        // The view goes back to 0 before the editor tab returns; with view 3 still set, the tab
        // change could make the output page current again.
        w.setCurrentViewIndex(0);
        w.tabs->setCurrentIndex(1);
    }
    ASSERT_TRUE(WaitUntil([&] { return task.IsIdle(); }));

    // Replacing the source stops the job and waits for it.
    TestLatch::Arm("DNThread::filterStep");
    w.setCurrentViewIndex(3);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    w.input->closeImage();
    EXPECT_TRUE(task.IsIdle());
    EXPECT_FALSE(task.HasThread());
    // Two stopped runs from the loop plus this one. No events are processed in between, so
    // closeImage itself must have waited for the job's end.
    EXPECT_EQ(finished.count(), 3);
    EXPECT_FALSE(task.source()->allocated);
    QCoreApplication::processEvents();
    EXPECT_TRUE(task.IsIdle());
}

TEST_F(OutputPageApply, ViewerModesAndProgressWhileSaving)
{
    QueueTask task;
    PageWindow w(&task);
    openNoisy(w, 96, 80);
    ASSERT_TRUE(GiveEngineProfile(task));
    EXPECT_EQ(w.output->lastViewerMode(), 2);
    w.setEditorMode(1);
    w.output->setViewerMode(4, 0, false);
    // Requests for modes 4 and 5 end up as 0 while 2 is kept, so the mode in force is read from
    // viewerMode, not assumed from the request.
    EXPECT_EQ(w.output->viewerMode, 0);
    w.output->setViewerMode(2, 1, false);
    EXPECT_EQ(w.output->viewerMode, 2);
    w.output->setViewerMode(5, 1, false);
    EXPECT_EQ(w.output->viewerMode, 0);

    // An output saved automatically at the end of the run: while it is being
    // written no percentage is shown although the job runs.
    OutputImage::SaveParams params;
    params.fileName = path("auto.png");
    params.fileNameSet = true;
    params.autoSave = true;
    params.autoSaveSet = true;
    ASSERT_TRUE(task.outputImage()->setSaveParams(params));
    QSignalSpy finished(w.output->autoApplier(), &DVAutoApply::finishedApply);
    TestLatch::Arm("OutputImage::autoSave");
    w.setCurrentViewIndex(3);
    ASSERT_TRUE(TestLatch::WaitHeld("OutputImage::autoSave"));
    EXPECT_TRUE(task.outputImage()->isSaving());
    // Created only once the job is held in the save, so the update waited for below belongs to the
    // saving phase and the page has had an occasion to show a percentage.
    QSignalSpy progress(&task, &DVTask::taskProgressUpdated);
    ASSERT_TRUE(WaitUntil([&] { return progress.count() >= 1; }));
    EXPECT_FALSE(task.IsIdle());
    EXPECT_EQ(w.output->view()->progress(), -1);
    // The job stays held in the save until this call, so the wait for finishedApply has to come
    // after it.
    TestLatch::Release("OutputImage::autoSave");
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(QFile::exists(path("auto.png")));
}
