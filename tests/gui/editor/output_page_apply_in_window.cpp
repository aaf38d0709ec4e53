// The input and output pages in the real main window over a real queue:
// the menu's open command with a list of files, the output tab filtering
// the edited task, the Edit menu's copy, the File menu's save and close,
// and closing the window asking to save the output first.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "PageResponder.h"
#include "shell/MainMenu.h"
#include "app/MainWindowTestKit.h"
#include "editor/InputPage.h"
#include "editor/OutputPage.h"
#include "widgets/ActionEx.h"
#include "tasks/DVAutoApply.h"

namespace {

class PagesInWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        pageScope = std::make_unique<ScopedModalResponder>(&pages);
    }
    void TearDown() override
    {
        pageScope.reset();
        MainWindowTest::TearDown();
    }
    PageResponder pages;
    std::unique_ptr<ScopedModalResponder> pageScope;
};

}  // namespace

TEST_F(PagesInWindow, OpenFilterCopyAndSaveThroughTheMenus)
{
    open();
    OutputPage* output = window->ui.outputPage;
    MainMenu* menu = window->mainMenu;
    window->setTaskMode(1, false);
    window->switchToEditorTab();
    window->setCurrentViewIndex(0);

    // The File menu's open in multi-image mode: the first file is edited,
    // the second is queued.
    const QString first = image("first.png", 120, 96, 3);
    const QString second = image("second.png", 120, 96, 4);
    pages.openAnswers = {{first, second}};
    menu->openInputImageAction->trigger();
    ASSERT_EQ(pages.dialogs.size(), 1);
    EXPECT_EQ(pages.dialogs[0].caption, "Select input image(s)");
    ASSERT_NE(window->task, nullptr);
    EXPECT_EQ(window->task->SrcImageName(true), first);
    EXPECT_EQ(manager->model()->rowCount(), 2);
    // The queue tab shows the queued file; there the page commands are hidden.
    EXPECT_EQ(window->queueEditorTabs->currentIndex(), 0);
    EXPECT_FALSE(menu->closeInputImageAction->isVisible());
    window->switchToEditorTab();
    EXPECT_TRUE(menu->closeInputImageAction->isVisible());
    EXPECT_FALSE(menu->saveOutputImageAsAction->isVisible());

    // A profile, then the output tab: the page filters the edited task.
    loadProfile();
    QSignalSpy finished(output->autoApplier(), &DVAutoApply::finishedApply);
    window->switchToEditorTab();
    window->setCurrentViewIndex(3);
    ASSERT_TRUE(WaitUntil([&] { return finished.count() >= 1 && window->task->outputImage()->hasResult(); }));
    EXPECT_TRUE(finished.last().at(0).toBool());
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->saveOutputImageAsAction->isVisible());

    // The Edit menu's copy takes the page's picture.
    QGuiApplication::clipboard()->clear();
    menu->copyAction->setEnabled(true);
    menu->copyAction->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(120, 96));

    // The File menu's save.
    const QString saved = folder.path() + "/saved.tif";
    pages.saveAnswers = {saved};
    menu->saveOutputImageAsAction->trigger();
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(window->task->outputImage()->isNotSaved());

    // Another output bit depth filters again.
    QSignalSpy again(output->autoApplier(), &DVAutoApply::finishedApply);
    output->setDstBD(BitDepth16);
    ASSERT_TRUE(WaitUntil([&] { return again.count() >= 1 && window->task->outputImage()->hasResult(); }));
    EXPECT_TRUE(window->task->outputImage()->isNotSaved());
    EXPECT_EQ(window->task->dstBitDepth(), BitDepth16);

    // Closing the image asks about the unsaved output; afterwards neither
    // close nor save is offered.
    pages.boxes.clear();
    pages.answer = QMessageBox::Discard;
    window->setCurrentViewIndex(0);
    menu->closeInputImageAction->trigger();
    ASSERT_EQ(pages.boxes.size(), 1);
    EXPECT_FALSE(window->task->source()->allocated);
    EXPECT_FALSE(menu->closeInputImageAction->isVisible());
    EXPECT_FALSE(menu->saveOutputImageAsAction->isVisible());
}

TEST_F(PagesInWindow, ClosingTheWindowAsksToSaveTheOutput)
{
    open({image("only.png", 120, 96, 5)});
    window->setTaskMode(0, false);
    loadProfile();
    OutputPage* output = window->ui.outputPage;
    QSignalSpy finished(output->autoApplier(), &DVAutoApply::finishedApply);
    window->switchToEditorTab();
    window->setCurrentViewIndex(3);
    ASSERT_TRUE(WaitUntil([&] { return finished.count() >= 1 && window->task->outputImage()->hasResult(); }));
    ASSERT_TRUE(window->task->outputImage()->isNotSaved());

    // Cancel keeps the window; Save with a cancelled dialog too.
    QSignalSpy closed(window.get(), &BaseFiltrationTaskEditorForm::formClosed);
    for (int answer : {int(QMessageBox::Cancel), int(QMessageBox::Save)}) {
        pages.boxes.clear();
        pages.answer = answer;
        window->close();
        EXPECT_EQ(closed.count(), 0);
        ASSERT_EQ(pages.boxes.size(), 1);
        EXPECT_EQ(pages.boxes[0].text, "Output image is not saved. Do you want to save it?");
    }
    // Save with a name writes the output and closes.
    const QString saved = folder.path() + "/closing.png";
    pages.saveAnswers = {saved};
    window->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(QFile::exists(saved));
}
