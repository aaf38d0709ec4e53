// The input page's open command: which file of a chosen list becomes the
// source, which go to the queue and in what order, what the user is told,
// the dialog's caption, start folder and filter, and a refused change.

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QSignalSpy>
#include <memory>

#include "PageImages.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "widgets/GuiHelpers.h"
#include "PageTestKit.h"
#include "editor/InputPageSidePanel.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "tasks/QueueTask.h"

namespace {

// Each test sends chosen paths through the input page by way of a PageResponder, which answers the
// dialogs and records them together with the message boxes. The outcome is read from three places:
// the task's source, the rows of the queue and the responder's records. SetUp brings the options,
// the remembered folders and gQueueManager into a known state, because they are global and would
// otherwise carry over between tests. Input files are written to a temporary folder, either as
// noisy images or as junk that cannot be read.
struct InputPageOpen : ::testing::Test {
    EditorTestEnv env;
    QTemporaryDir files;
    PageResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;
    std::unique_ptr<QueueManager> queue;

    void SetUp() override
    {
        SharedTestFolder();
        DovrinOptions& o = TestOptions();
        o.defaultProfileMethod = 0;
        o.defaultAutoSave = false;
        o.showSaveOptionsDialog = false;
        gOpenSaveDirs->imageOpenDir.clear();
        gOpenSaveDirs->imageSaveDir.clear();
        scoped.reset(new ScopedModalResponder(&responder));
        queue.reset(new QueueManager);
        gQueueManager = queue.get();
    }
    void TearDown() override
    {
        // The responder stays installed until the queue is gone. The global is a plain pointer
        // that does not own the manager, so it is cleared to keep it from dangling.
        queue.reset();
        gQueueManager = nullptr;
        scoped.reset();
    }

    QString path(const QString& name) const { return files.path() + QLatin1Char('/') + name; }
    QString png(const QString& name, int w = 64, int h = 64)
    {
        // EXPECT is used because a GoogleTest ASSERT can only stand in a function that returns
        // void.
        EXPECT_TRUE(WriteNoisyPng(path(name), w, h));
        return path(name);
    }
    QString junk(const QString& name)
    {
        EXPECT_TRUE(WriteJunk(path(name)));
        return path(name);
    }
    // Lists the queued source paths in row order, so a comparison with the expected list also
    // checks the order.
    QStringList queued() const
    {
        QStringList out;
        for (int r = 0; r < queue->model()->rowCount(); ++r)
            out << queue->model()->taskAt(r)->SrcImageName(true);
        return out;
    }
};

QString LoadErrorText(const QString& file, int code)
{
    return ToQString(Dovrin::ImageLoadErrorText(file.toStdString(), code, nullptr));
}

}  // namespace

// The queue adds a task per readable file and lists the others as not
// added; both keep the order in which the page handed them over.
TEST_F(InputPageOpen, ChosenListsPickTheFirstUsableFileAndQueueTheRest)
{
    const QString unreadable = junk("unreadable.jpg");
    const QString a = png("a.png");
    const QString b = png("b.tif");
    const QString c2 = png("c.png", 80, 60);
    const QString bad1 = junk("bad1.png");
    const QString bad2 = junk("bad2.tif");
    // At 39 pixels wide this is one below the minimum of 40, and the height of 500 does not make
    // up for it.
    const QString tall = png("tall.png", 39, 500);
    const QString single = junk("single.jpg");

    // In the second row, unreadable and tall are passed over, a becomes the source, and c2 and b
    // are queued in the order chosen. The two passed over are reported as not added. If several
    // files are chosen and none is usable, they are all reported through the queue without a box.
    // A single unusable file gets a message box instead and leaves the queue untouched.
    const struct {
        QStringList chosen;
        QString source;  // "n/a" for none
        QStringList queued;
        QStringList notAdded;
        QStringList boxes;
    } cases[] = {
        {{unreadable, a, b}, a, {b}, {unreadable}, {}},
        {{unreadable, tall, a, c2, b}, a, {c2, b}, {unreadable, tall}, {}},
        {{bad1, bad2}, "n/a", {}, {bad1, bad2}, {}},
        {{tall}, "n/a", {}, {}, {Shown("Image is too small. It should be at least 40x40 pixels large.")}},
        {{single}, "n/a", {}, {}, {Shown(LoadErrorText(single, Dovrin::LoadBadJpeg))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.join(", ").toStdString());
        DVTask task;
        PageWindow w(&task, 1);
        w.taskPanelVisible = false;
        responder.boxes.clear();
        responder.addErrorFiles.clear();
        // Each inner list answers one dialog, so the whole selection is the answer to a single
        // dialog.
        responder.openAnswers = {c.chosen};
        // Each case gets an empty queue. The global has to be set again, since the manager it
        // pointed to has just been destroyed.
        queue.reset(new QueueManager);
        gQueueManager = queue.get();

        w.input->openImage();
        EXPECT_EQ(task.SrcImageName(true), c.source);
        EXPECT_EQ(task.source()->allocated, c.source != "n/a");
        EXPECT_EQ(queued(), c.queued);
        EXPECT_EQ(responder.addErrorFiles, c.notAdded);
        EXPECT_EQ(responder.texts(), c.boxes);
        // The queue is shown when something went to it and no task panel is.
        const bool handedOver = !c.queued.isEmpty() || !c.notAdded.isEmpty();
        // Tab 0 is the queue and tab 1 is the one the window started on. Files that were only
        // reported as not added also bring the queue to the front.
        EXPECT_EQ(w.tabs->currentIndex(), handedOver ? 0 : 1);
        auto* label = Find<QLabel>(w.input, "fileNameLabel");
        // The text "n/a" has a forward slash, so it goes through the same separator conversion as
        // a real path.
        EXPECT_EQ(label->toolTip(), QDir::toNativeSeparators(c.source));
    }
}

TEST_F(InputPageOpen, DamagedExifIsToldAndTheImageOpensAndItsFolderIsRemembered)
{
    QDir(files.path()).mkdir("shots");
    const QString jpeg = path("shots/damaged.jpg");
    ASSERT_TRUE(WriteJpegWithExifBlock(jpeg, DamagedExif()));
    DVTask task;
    PageWindow w(&task, 0);
    responder.openAnswers = {{jpeg}};
    w.input->openImage();

    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_TRUE(responder.boxes[0].text.contains("Specified file has the following problem:"));
    // The damage is told as information and not as an error, because the image itself is still
    // opened.
    EXPECT_EQ(responder.boxes[0].headline, "Information");
    EXPECT_TRUE(task.source()->HoldsPixels());
    EXPECT_EQ(task.SrcImageName(true), jpeg);
    EXPECT_EQ(queue->model()->rowCount(), 0);
    EXPECT_EQ(gOpenSaveDirs->imageOpenDir, path("shots"));
    // Opening an image sets the folder for saving as well as the one for opening.
    EXPECT_EQ(gOpenSaveDirs->imageSaveDir, path("shots"));

    // The next dialog starts there; once the folder is gone, nowhere.
    w.input->openImage();
    // The only queued answer was used by the first dialog, so this one counts as cancelled. Its
    // start folder is recorded all the same.
    ASSERT_EQ(responder.dialogs.size(), 2);
    EXPECT_EQ(responder.dialogs[1].path, path("shots"));
    ASSERT_TRUE(QDir(path("shots")).removeRecursively());
    w.input->openImage();
    ASSERT_EQ(responder.dialogs.size(), 3);
    EXPECT_EQ(responder.dialogs[2].path, QString());
    // Cancelled dialogs changed nothing.
    EXPECT_TRUE(task.source()->HoldsPixels());
}

TEST_F(InputPageOpen, DialogCaptionsByTaskModeAndMenuCommands)
{
    DVTask task;
    PageWindow w(&task, 0);
    const QString filter = "Images (*.jpg *.jpeg *.tif *.tiff *.png)";
    w.openAction->trigger();
    // The task mode decides the kind of dialog: mode 0 asks for one file, mode 1 for several.
    w.taskMode = 1;
    auto* button = Find<QPushButton>(w.input, "openInputImageButton");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(responder.dialogs.size(), 2);
    EXPECT_EQ(responder.dialogs[0].kind, "open");
    EXPECT_EQ(responder.dialogs[0].caption, "Open input image file");
    EXPECT_EQ(responder.dialogs[0].parent, w.input);
    EXPECT_EQ(responder.dialogs[0].filters, filter);
    EXPECT_EQ(responder.dialogs[1].kind, "openMany");
    EXPECT_EQ(responder.dialogs[1].caption, "Select input image(s)");
    // The sender widget is the dialog's parent.
    EXPECT_EQ(responder.dialogs[1].parent, button);
    EXPECT_EQ(responder.dialogs[1].filters, filter);

    // Chosen paths are trimmed.
    const QString a = png("a.png");
    responder.openAnswers = {{"  " + a + " \n"}};
    w.input->openImage();
    EXPECT_EQ(task.SrcImageName(true), a);
    EXPECT_TRUE(w.closeAction->isVisible());
    w.closeAction->trigger();
    // The close command releases the source and then hides itself, as there is nothing left to
    // close.
    EXPECT_FALSE(task.source()->allocated);
    EXPECT_FALSE(w.closeAction->isVisible());
}

TEST_F(InputPageOpen, ARefusedChangeChangesNothing)
{
    const QString a = png("a.png");
    const QString b = png("b.png");
    DVTask task;
    PageWindow w(&task, 1);
    responder.openAnswers = {{a}};
    w.input->openImage();
    ASSERT_EQ(task.SrcImageName(true), a);

    bool refuse = true;
    int asked = 0;
    // The listener vetoes through the reference. Both variables are captured by reference too, so
    // clearing refuse later changes the answer without a new connection.
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::srcImageChanging, &w, [&](Bool& allow) {
        ++asked;
        if (refuse)
            allow = false;
    });
    QSignalSpy before(&w, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged);
    responder.openAnswers = {{b}};
    w.input->openImage();
    w.input->closeImage();
    // The slot is invoked by its name, the way a file handed over by the system arrives, so no
    // dialog is involved.
    QMetaObject::invokeMethod(w.input, "onApplicationOpenedWith", Q_ARG(QString, b));
    // Opening, closing and a file handed over each ask once before they change anything.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(responder.dialogs.size(), 1);  // the refused open shows no dialog
    // This signal belongs to changes that really happen, so a refused one must not send it.
    EXPECT_EQ(before.count(), 0);
    EXPECT_EQ(task.SrcImageName(true), a);
    // A refused file is dropped; it does not go to the queue instead.
    EXPECT_EQ(queue->model()->rowCount(), 0);

    // Allowed: a file handed over at run time replaces the source.
    refuse = false;
    QMetaObject::invokeMethod(w.input, "onApplicationOpenedWith", Q_ARG(QString, b));
    EXPECT_EQ(task.SrcImageName(true), b);
    EXPECT_EQ(before.count(), 1);
}
