// The question before an unsaved output image is lost: its answers, a save
// from it that is cancelled or goes through, and the output page asking it
// when the source is about to be replaced.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "PageTestKit.h"
#include "editor/OutputImageSaving.h"
#include "tasks/DVAutoApply.h"

namespace {

// Each test starts from a task that has really filtered a noisy image, so its output exists and is
// not saved. AskToSaveOutputImage gives its verdict through a Bool that the caller sets to true
// beforehand; false means that the output must not be lost. The first two tests call it directly,
// and the last one reaches it by closing the image on the input page. The responder supplies the
// answers to the question and to the save dialog.
const char* const Question = "Output image is not saved. Do you want to save it?";

struct OutputAskToSave : ::testing::Test {
    EditorTestEnv env;
    QTemporaryDir folder;
    PageResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;
    DVTask task;

    void SetUp() override
    {
        SharedTestFolder();
        gOpenSaveDirs->imageOpenDir.clear();
        gOpenSaveDirs->imageSaveDir.clear();
        scoped.reset(new ScopedModalResponder(&responder));
        FillNoisy(*task.source(), 96, 96, 10.0, 17);
        // The spy is connected before filtering starts, so the finish signal cannot be missed.
        // Filtering ends later, hence the wait.
        QSignalSpy filtered(&task, &DVTask::finishedFilterAll);
        task.StartFilterAll();
        ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 1; }));
        ASSERT_TRUE(task.outputImage()->hasResult());
        ASSERT_TRUE(task.outputImage()->isNotSaved());
    }
    QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }
};

}  // namespace

TEST_F(OutputAskToSave, AnswersDecideWhetherTheOutputMayBeLost)
{
    // All cases share one output, so their order matters: the last one saves it, and after that
    // the question would no longer come. Discard allows the loss but does not mark the output as
    // saved. Save counts as a refusal when its dialog is cancelled.
    const struct {
        int answer;
        QString saveAs;  // the save dialog's answer; empty: cancelled
        bool allowed;
        bool stillUnsaved;
    } cases[] = {
        {QMessageBox::Discard, "", true, true},
        {QMessageBox::Cancel, "", false, true},
        {QMessageBox::Save, "", false, true},
        {QMessageBox::Save, "kept.png", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        responder.boxes.clear();
        responder.dialogs.clear();
        responder.answer = c.answer;
        responder.saveAnswers.clear();
        if (!c.saveAs.isEmpty())
            responder.saveAnswers << path(c.saveAs);
        Bool allow = true;
        AskToSaveOutputImage(&task, allow);
        EXPECT_EQ(allow, c.allowed);
        EXPECT_EQ(task.outputImage()->isNotSaved(), c.stillUnsaved);
        ASSERT_EQ(responder.boxes.size(), 1);
        EXPECT_EQ(responder.boxes[0].text, Question);  // shown as given
        EXPECT_EQ(responder.boxes[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(responder.dialogs.size(), c.answer == QMessageBox::Save ? 1 : 0);
        if (c.answer == QMessageBox::Save) {
            EXPECT_EQ(responder.dialogs[0].caption, "Save Output Image As");
        }
        if (!c.saveAs.isEmpty()) {
            EXPECT_TRUE(QFile::exists(path(c.saveAs)));
        }
    }

    // Saved: nothing is asked. A refusal already made is kept.
    responder.boxes.clear();
    Bool allow = true;
    AskToSaveOutputImage(&task, allow);
    EXPECT_TRUE(allow);
    // The flag comes in as false and must leave as false: the function may refuse but never turns
    // a refusal into consent.
    Bool refused = false;
    AskToSaveOutputImage(&task, refused);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(OutputAskToSave, AFailedSaveIsReportedAndKeepsTheQuestionsAnswerRefused)
{
    // The queued answer goes to the question, and the general one, Ok, closes the error box that
    // follows.
    responder.answers = {QMessageBox::Save};
    responder.answer = QMessageBox::Ok;
    // The folder does not exist, so writing the file fails even though the dialog was answered.
    responder.saveAnswers << path("missing/folder/x.png");
    Bool allow = true;
    AskToSaveOutputImage(&task, allow);
    EXPECT_FALSE(allow);
    EXPECT_TRUE(task.outputImage()->isNotSaved());
    ASSERT_EQ(responder.boxes.size(), 2);
    EXPECT_EQ(responder.boxes[1].headline, "Error");
    EXPECT_TRUE(responder.boxes[1].text.contains("Dovrin tried to save image to file:"));
}

TEST_F(OutputAskToSave, ReplacingTheSourceAsksFirst)
{
    PageWindow w(&task);
    // Cancel: the source stays.
    responder.answer = QMessageBox::Cancel;
    w.input->closeImage();
    EXPECT_TRUE(task.source()->allocated);
    EXPECT_TRUE(task.outputImage()->hasResult());
    // Save, then cancel the dialog: the old image is kept.
    responder.answer = QMessageBox::Save;
    // No save answer is queued, so the dialog counts as cancelled and the source cannot be closed.
    w.input->closeImage();
    EXPECT_TRUE(task.source()->allocated);
    EXPECT_EQ(responder.boxes.size(), 2);
    // Discard: closed.
    responder.answer = QMessageBox::Discard;
    w.input->closeImage();
    EXPECT_FALSE(task.source()->allocated);
    // Closing the source takes the output with it, which is why the question has to come first.
    EXPECT_FALSE(task.outputImage()->hasResult());
    // The boxes add up over the test: each of the three attempts asked once.
    EXPECT_EQ(responder.boxes.size(), 3);
}
