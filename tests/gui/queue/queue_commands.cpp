/*
 * Each test fills the queue with image files, selects rows, sets the answers for the coming
 * message boxes and runs one manager command. It then checks the boxes that were recorded and the
 * state the tasks were left in. Tasks are mostly added while the queue is suspended, so they keep
 * the state they got on adding instead of being processed during the test. Answers must be in
 * place before the command runs, because the boxes are answered from inside it. Recorded boxes
 * pile up until a test clears them, so counts cover everything since the last clear.
 */
#include <QTextDocument>

#include "queue/QueueTestUtil.h"

namespace {

// The words a box showed, whatever its rich-text wrapping.
QString Words(const RecordedBox& box)
{
    // Headline and text are joined by a break, so a search can cover both. simplified() trims the
    // ends and turns each run of whitespace, line breaks included, into one space: headline "Stop"
    // and text "Now?" come out as "Stop Now?".
    QTextDocument doc;
    doc.setHtml(box.headline + QStringLiteral("<br>") + box.text);
    return doc.toPlainText().simplified();
}

struct Commands : QueueFixture {
    QString profilePath;

    void SetUp() override
    {
        QueueFixture::SetUp();
        // The profile lies in the same folder as the images, which is what puts it within reach
        // once matchFromImageFolder is switched on.
        profilePath = images.path() + QStringLiteral("/p.dnp");
        // A fatal failure during set-up makes the test framework skip the test body, so no test
        // runs without a usable profile.
        ASSERT_TRUE(WriteTestProfile(profilePath));
    }
    // Suspends first, so that nothing starts between adding the files and the test's own checks.
    // The row count must equal the number of names, so this is meant for a queue that holds no
    // filled tasks yet.
    void addSuspended(const QStringList& names)
    {
        manager->suspendAll(false);
        QStringList files;
        for (const QString& n : names)
            files << image(n);
        manager->addTasks(files);
        ASSERT_EQ(rows(), names.size());
    }
    // Looks for a substring in every box recorded since the last clear, so an older box can also
    // satisfy it. The wanted words are simplified like the box's own, which lets callers write
    // line breaks as they appear in the message.
    bool shown(const QString& words) const
    {
        for (const RecordedBox& b : responder->boxes)
            if (Words(b).contains(words.simplified()))
                return true;
        return false;
    }
};

}  // namespace

TEST_F(Commands, ProfileAndPresetWithoutSelectionReturnFalse)
{
    addSuspended({"a.png"});
    // Clears the selection explicitly, so the result does not depend on what adding a task
    // selects. The profile file itself is good, so setProfile can only return false for want of a
    // selection.
    view->selectionModel()->clearSelection();
    EXPECT_FALSE(manager->setProfile(profilePath));
    EXPECT_FALSE(manager->setPreset(profilePath));
    EXPECT_FALSE(task(0)->profile()->hasProfile);
    EXPECT_TRUE(responder->boxes.isEmpty());
}

TEST_F(Commands, FailedProfileLoadsAskToContinue)
{
    addSuspended({"a.png", "b.png", "c.png"});
    // The flag is raised on all three beforehand, because a task that counts as handled has it
    // cleared. That shows how far the loop got.
    for (int i = 0; i < 3; ++i)
        task(i)->setChangedByUser(true);
    selectModelRows({0, 1, 2});
    responder->answers = {QMessageBox::Yes, QMessageBox::No};
    // True here means there was a selection to work on, not that a profile was loaded. The file is
    // missing for each task, so the first failure asks and gets Yes, the second asks and gets No,
    // and the third task is not tried: two boxes for three tasks.
    EXPECT_TRUE(manager->setProfile(images.path() + QStringLiteral("/missing.dnp")));
    ASSERT_EQ(responder->boxes.size(), 2);
    EXPECT_TRUE(Words(responder->boxes[0]).endsWith(QStringLiteral("Continue loading profile(s)?")));
    // Yes went on and counted as handled; No stopped before the third task.
    EXPECT_FALSE(task(0)->changedByUser());
    EXPECT_TRUE(task(1)->changedByUser());
    EXPECT_TRUE(task(2)->changedByUser());

    // A good profile loads into every selected task and makes them Ready.
    responder->boxes.clear();
    selectModelRows({0, 1, 2});
    EXPECT_TRUE(manager->setProfile(profilePath));
    EXPECT_TRUE(responder->boxes.isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(task(i)->profile()->hasProfile) << i;
        EXPECT_FALSE(task(i)->changedByUser()) << i;
        // The tasks can be expected to stay Ready because the queue is still suspended.
        EXPECT_EQ(task(i)->State(), Ready) << i;
    }
}

TEST_F(Commands, AutoMatchYesToAllAsksOnce)
{
    // Set before the tasks are added, since defaults are applied on adding.
    TestOptions().defaultProfileMethod = 0;
    addSuspended({"a.png", "b.png", "c.png"});
    // A folder with a profile, none of which fits these images (they carry no EXIF data).
    QTemporaryDir folder;
    // The folder needs at least one profile. With none, the command would show the no-profiles
    // text instead of trying to match.
    ASSERT_TRUE(WriteTestProfile(folder.path() + QStringLiteral("/other.dnp")));
    TestOptions().matchingFolder = folder.path();
    selectModelRows({0, 1, 2});
    // One answer serves all three tasks: the first failure asks, and the other two fail without a
    // box but still keep their own failure message.
    responder->answers = {QMessageBox::YesToAll};
    manager->matchProfile();
    ASSERT_EQ(responder->boxes.size(), 1);
    EXPECT_TRUE(Words(responder->boxes[0]).endsWith(QStringLiteral("Continue matching profiles?")));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(task(i)->matchFailed()) << i;
        EXPECT_FALSE(task(i)->matchMessage().isEmpty()) << i;
    }
    EXPECT_EQ(manager->model()->data(manager->model()->index(0, 6), Qt::DisplayRole).toString(),
              QStringLiteral("AM failed"));
    // No answers it all the same way: the loop stops at the first.
    responder->boxes.clear();
    responder->answers = {QMessageBox::No};
    selectModelRows({0, 1, 2});  // a bulk operation's reset clears the view's selection
    manager->matchProfile();
    EXPECT_EQ(responder->boxes.size(), 1);
}

TEST_F(Commands, SmartProfileAndAutoMatchWithoutProfilesShowTheNoProfilesText)
{
    addSuspended({"a.png"});
    QTemporaryDir empty;
    TestOptions().matchingFolder = empty.path();
    selectModelRows({0});
    // The starting value is remembered rather than assumed, because the point is that a refused
    // request leaves the flag as it was.
    const bool before = task(0)->pendingSmartProfile;
    manager->smartProfile();
    ASSERT_EQ(responder->boxes.size(), 1);
    const QString expected = QStringLiteral(
                                 "Dovrin found no noise profiles in the folder used for matching:\n ") +
                             empty.path() +
                             QStringLiteral("\n\nPlease either put some noise profiles to that folder or adjust its "
                                            "location\nusing the Preferences dialog:\n  menu Tools > Preferences > "
                                            "Matching");
    EXPECT_TRUE(shown(expected));
    EXPECT_EQ(task(0)->pendingSmartProfile, before);
    manager->matchProfile();
    // The total is two because the box from smartProfile was not cleared.
    EXPECT_EQ(responder->boxes.size(), 2);

    // With profiles in reach Smart Profile is requested and Auto Profile dropped.
    TestOptions().matchFromImageFolder = true;
    manager->smartProfile();
    EXPECT_TRUE(task(0)->pendingSmartProfile);
    EXPECT_FALSE(task(0)->pendingAutoProfile);
    selectModelRows({0});
    manager->autoProfile();
    EXPECT_TRUE(task(0)->pendingAutoProfile);
    EXPECT_FALSE(task(0)->pendingSmartProfile);
    selectModelRows({0});
    manager->clearAutoActions();
    EXPECT_FALSE(task(0)->pendingAutoProfile);
    // With neither a profile nor a pending request for one, the task can no longer be processed
    // and drops back from Ready.
    EXPECT_EQ(task(0)->State(), NotReady);
}

TEST_F(Commands, AGoodPresetClearsTheFlagOnlyOnTheEditedTask)
{
    addSuspended({"a.png", "b.png"});
    const QString preset = images.path() + QStringLiteral("/p.dfp");
    // The preset is written from the task's own settings, so the load below works on a valid file.
    // Zero means it was saved.
    ASSERT_EQ(task(0)->SavePreset(preset), 0);
    useHost();
    // The host's task and the task's own mark are both set by hand, which imitates an open editor
    // without going through editTask.
    host.task = task(1);
    task(1)->setBeingEdited(true);
    task(0)->setChangedByUser(true);
    task(1)->setChangedByUser(true);
    selectModelRows({0, 1});
    EXPECT_TRUE(manager->setPreset(preset));
    // Both tasks get the preset, but only the edited one loses its flag. A profile load differs:
    // it clears the flag on every selected task.
    EXPECT_TRUE(task(0)->changedByUser());
    EXPECT_FALSE(task(1)->changedByUser());
    EXPECT_TRUE(responder->boxes.isEmpty());
    // A bad preset: the next row is asked about, the last one only told.
    responder->answers = {QMessageBox::Yes};
    selectModelRows({0, 1});
    EXPECT_TRUE(manager->setPreset(images.path() + QStringLiteral("/missing.dfp")));
    ASSERT_EQ(responder->boxes.size(), 2);
    EXPECT_TRUE(Words(responder->boxes[0]).endsWith(QStringLiteral("Continue loading preset(s)?")));
    EXPECT_FALSE(Words(responder->boxes[1]).contains(QStringLiteral("Continue")));
    task(1)->setBeingEdited(false);
}

TEST_F(Commands, RemovingAsksAboutUnsavedAndUncompletedTasks)
{
    // With a good default profile the first task can run to Done without further input. The second
    // is added after suspending and stays Ready, which gives one task of each kind to remove.
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    manager->addTasks(QStringList{image("done.png")});
    QueueTask* done = task(0);
    ASSERT_TRUE(WaitUntil([&] { return done->State() == Done; }));
    // The task's state alone does not show that the queue has come to rest, so this waits for that
    // too before suspending.
    ASSERT_TRUE(waitIdle());
    manager->suspendAll(false);
    manager->addTasks(QStringList{image("ready.png")});
    ASSERT_EQ(rows(), 2);
    // Kept as a pointer because rows move up: once the finished task is gone, this one is at row
    // 0.
    QueueTask* ready = task(1);
    ASSERT_EQ(ready->State(), Ready);

    // Save, then cancelling the file-name question, keeps the task.
    selectModelRows({0});
    responder->answers = {QMessageBox::Save};
    responder->fileNameAnswer = false;
    manager->deleteTasks();
    ASSERT_EQ(responder->boxes.size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("Do you want to save output image?")));
    EXPECT_EQ(responder->fileNameQuestions, 1);
    EXPECT_EQ(rows(), 2);
    // Save with a name saves it and removes it.
    responder->answers = {QMessageBox::Save};
    selectModelRows({0});
    responder->fileNameAnswer = true;
    responder->fileNameGiven = images.path() + QStringLiteral("/kept.jpg");
    manager->deleteTasks();
    EXPECT_TRUE(QFile::exists(responder->fileNameGiven));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(task(0), ready);

    responder->boxes.clear();
    selectModelRows({0});
    responder->answers = {QMessageBox::No};
    manager->deleteTasks();
    ASSERT_EQ(responder->boxes.size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("Do you want to remove uncompleted task?")));
    EXPECT_EQ(rows(), 1);
    responder->answers = {QMessageBox::Yes};
    selectModelRows({0});
    manager->deleteTasks();
    EXPECT_EQ(rows(), 0);
}

TEST_F(Commands, CloseQuestionsWordForWord)
{
    EXPECT_TRUE(manager->canClose());
    EXPECT_TRUE(responder->boxes.isEmpty());
    manager->addTasks(QStringList{image("a.png")});
    // Ready while the queue runs: never closes on the first attempt.
    responder->answers = {QMessageBox::Yes};
    // Yes only asks the running task to stop. The call still returns false, and closing has to be
    // tried again once no task is current.
    EXPECT_FALSE(manager->canClose());
    EXPECT_TRUE(shown(QStringLiteral(
        "Dovrin cannot be closed while a task is being processed.\n\nDo you want to stop processing?")));
    ASSERT_TRUE(WaitUntil([&] { return manager->currentTask() == nullptr; }));
    // Agreeing to stop also halts the queue, so the interrupted task returns to Ready and is not
    // picked up again.
    EXPECT_FALSE(manager->isRunning());
    ASSERT_EQ(task(0)->State(), Ready);

    responder->boxes.clear();
    responder->answers = {QMessageBox::No};
    EXPECT_FALSE(manager->canClose());
    EXPECT_TRUE(shown(QStringLiteral("There are uncompleted tasks in the task list.\nThe task settings will be lost "
                                     "if you close Dovrin now.\n\nDo you really want to exit?")));
    // The wording depends on which kinds of task are listed, and here there is only an uncompleted
    // one.
    EXPECT_FALSE(shown(QStringLiteral("There are completed tasks")));
    responder->answers = {QMessageBox::Yes};
    EXPECT_TRUE(manager->canClose());

    // Single-image mode asks the output page instead.
    useHost();
    host.mode = 0;
    // The page's refusal becomes the result of canClose. No box appears, although the uncompleted
    // task is still in the list.
    host.saveAnswer = false;
    responder->boxes.clear();
    EXPECT_FALSE(manager->canClose());
    EXPECT_EQ(host.saveQuestions, 1);
    EXPECT_TRUE(responder->boxes.isEmpty());
}

TEST_F(Commands, SaveOutputTurnsAutoSaveOnBesideTheSource)
{
    addSuspended({"a.png"});
    TestOptions().defaultOutputFolderType = 2;  // neither the source's folder nor a set one
    selectModelRows({0});
    manager->saveOutput();
    OutputImage* out = task(0)->outputImage();
    EXPECT_TRUE(out->autoSaveOn());
    // An empty output folder falls back to the source's folder.
    EXPECT_EQ(out->fileName(), images.path() + QStringLiteral("/a_filtered.jpg"));
}
