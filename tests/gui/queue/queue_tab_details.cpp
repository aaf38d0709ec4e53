// The queue tab's side panel: what it shows for no, one and several
// selected tasks, and the profile and preset pickers.

#include <QDir>
#include <QSignalSpy>
#include <cstring>
#include <thread>

#include "core/exif/ExifTexts.h"
#include "queue/support/QueueTabFixture.h"
#include "tasks/SwapFolder.h"
#include "tasks/SwapManager.h"
#include "tasks/TestLatch.h"
#include "widgets/GuiHelpers.h"

namespace {

// Reads the panel as a user would see it. The helpers go through form, so it must exist before
// they are called.
struct Details : QueueTabFixture {
    QString previewText() const
    {
        // A hidden label counts as no text, whatever string it still holds. isVisibleTo() asks
        // about the label relative to the form, so the answer does not depend on the form itself
        // being on screen.
        return form->previewStatusLabel->isVisibleTo(form.get()) ? form->previewStatusLabel->text() : QString();
    }
    QString profileText() const { return form->profileNameEdit->fileNameLabel()->text(); }
    QString presetText() const { return form->presetNameEdit->fileNameLabel()->text(); }
    bool statusFilled() const { return form->statusLabel->autoFillBackground(); }
    // The palette colour is painted only while the label fills its background, so tests check
    // statusFilled() along with it.
    QColor statusColour() const { return form->statusLabel->palette().color(QPalette::Active, QPalette::Window); }
};

TEST_F(Details, NothingSelectedShowsNotAvailable)
{
    QueueTask* a = addLoaded();
    ASSERT_TRUE(makeDone(a, false));
    // Starting from a filled status label makes the later check mean something: clearing the
    // selection has to switch the fill off again.
    a->setProfilingResult(4);  // a coloured state
    make();
    select({a});
    ASSERT_TRUE(statusFilled());
    select({});
    for (QLabel* label : {form->inputImageLabel, form->outputImageLabel, form->elapsedLabel, form->doneLabel,
                          form->leftLabel, form->statusLabel}) {
        EXPECT_EQ(label->text(), QStringLiteral("n/a")) << label->objectName().toStdString();
    }
    EXPECT_TRUE(form->inputImageLabel->toolTip().isEmpty());
    EXPECT_TRUE(form->statusLabel->toolTip().isEmpty());
    EXPECT_TRUE(form->filtrationTaskGroupBox->toolTip().isEmpty());
    EXPECT_EQ(profileText(), QStringLiteral("n/a"));
    EXPECT_EQ(presetText(), QStringLiteral("n/a"));
    EXPECT_FALSE(statusFilled());
    EXPECT_EQ(form->taskProgressBar->value(), 0);
    EXPECT_TRUE(form->exifEdit->toPlainText().isEmpty());
    // The frame must let go of the image as well, not just hide the text beside it.
    EXPECT_EQ(form->previewFrame->shownImage(), nullptr);
    EXPECT_FALSE(form->previewStatusLabel->isVisibleTo(form.get()));
}

TEST_F(Details, OneDoneTask)
{
    QueueTask* a = addLoaded(QStringLiteral("done.png"));
    // The output exists but is not written to a file, which is what the "not saved" texts and the
    // marked path below depend on.
    ASSERT_TRUE(makeDone(a, false));
    ASSERT_EQ(a->State(), Done);
    make();
    select({a});
    EXPECT_EQ(form->leftLabel->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(form->taskProgressBar->value(), 100);
    EXPECT_EQ(form->doneLabel->text(), QStringLiteral("100%"));
    EXPECT_EQ(form->statusLabel->text(), QStringLiteral("done, not saved"));
    EXPECT_EQ(form->filtrationTaskGroupBox->toolTip(),
              QStringLiteral("Task is done, output image is ready but not saved"));
    EXPECT_FALSE(statusFilled());
    EXPECT_TRUE(form->inputImageLabel->toolTip().endsWith(QStringLiteral("/done.png")))
        << form->inputImageLabel->toolTip().toStdString();
    // The output is not saved: its path is marked.
    EXPECT_TRUE(form->outputImageLabel->text().endsWith(QStringLiteral(" *")));
    // The loaded profile's name, unmodified.
    EXPECT_EQ(profileText(), QStringLiteral("p"));
}

TEST_F(Details, OneReadyTaskThatHasNotRun)
{
    QueueTask* a = addLoaded();
    ASSERT_TRUE(giveProfile(a));
    ASSERT_EQ(a->State(), Ready);
    // With no measured throughput there is nothing to estimate the remaining time from, so that
    // label says "n/a" while elapsed time and progress start at zero.
    ASSERT_EQ(a->runThroughput(), 0.0f);
    make();
    select({a});
    EXPECT_EQ(form->leftLabel->text(), QStringLiteral("n/a"));
    EXPECT_EQ(form->doneLabel->text(), QStringLiteral("0%"));
    EXPECT_EQ(form->elapsedLabel->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(form->taskProgressBar->value(), 0);
    EXPECT_EQ(form->statusLabel->text(), QStringLiteral("ready for processing"));
}

TEST_F(Details, PreviewTexts)
{
    QueueTask* loaded = addLoaded();
    QueueTask* empty = addEmpty();
    ASSERT_FALSE(empty->HasSrcImage());
    make();

    // No source: "n/a".
    select({empty});
    EXPECT_EQ(previewText(), QStringLiteral("n/a"));
    EXPECT_EQ(form->previewFrame->shownImage(), nullptr);

    // A source whose thumbnail is not made yet.
    select({loaded});
    EXPECT_EQ(previewText(), QStringLiteral("Loading preview..."));

    // A thumbnail being written: the panel does not wait for it.
    Image big;
    FillNoisy(big, 300, 200, 5.0, 4);
    // Armed before the thread starts, or the writer could run past the point where it should be
    // held.
    TestLatch::Arm("Thumbnail::update");
    std::thread writer([&] { loaded->thumbnail()->setSource(ImageFileInfo(), &big, false); });
    ASSERT_TRUE(TestLatch::WaitHeld("Thumbnail::update"));
    // The writer is still held here and only this thread can release it, so an update that waited
    // for the thumbnail would hang the test.
    form->updateTaskInfo();
    EXPECT_EQ(previewText(), QStringLiteral("Loading preview..."));
    EXPECT_EQ(form->previewFrame->shownImage(), nullptr);
    TestLatch::Release("Thumbnail::update");
    // Joining guarantees that the thumbnail is finished before the next update, and that the
    // writer no longer uses the local image.
    writer.join();

    // A ready thumbnail is shown without a text.
    form->updateTaskInfo();
    EXPECT_TRUE(previewText().isEmpty());
    ASSERT_NE(form->previewFrame->shownImage(), nullptr);
    EXPECT_GT(form->previewFrame->shownImage()->width, 0);

    // A thumbnail whose build found no pixels has failed.
    Image none;
    // Replaces the good thumbnail with a failed one; the picture shown before must disappear too.
    loaded->thumbnail()->setSource(ImageFileInfo(), &none, true);
    form->updateTaskInfo();
    EXPECT_EQ(previewText(), QStringLiteral("Error occurred while loading preview"));
    EXPECT_EQ(form->previewFrame->shownImage(), nullptr);
}

// While the swap worker reports an error, a task without a ready thumbnail
// shows the error text.
TEST_F(Details, SwapErrorWithoutThumbnail)
{
    // One task supplies an output image whose write-out can fail, the other has no thumbnail and
    // is the one being looked at.
    QueueTask* done = addLoaded();
    QueueTask* other = addLoaded();
    ASSERT_TRUE(makeDone(done, false));
    make();
    select({other});
    ASSERT_EQ(previewText(), QStringLiteral("Loading preview..."));

    SwapManager* swap = gSwapManager;
    ASSERT_NE(swap, nullptr);
    // Takes the only lock this test holds on the output, so that the release below asks for the
    // write-out.
    swap->lock(done, false, 3, nullptr);
    const QString folder = PrivateSwapFolder();
    ASSERT_FALSE(folder.isEmpty());
    // With the folder renamed, the write-out has nowhere to create its file and the worker latches
    // its error.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    swap->release(done, false, nullptr);
    // The result is kept and asserted only after the folder is back, because a failing ASSERT
    // leaves the test at once and would strand the renamed folder for later tests.
    const bool failed = WaitUntil([&] { return swap->hasError(); }, 20000);
    QDir().rename(folder + QStringLiteral(".away"), folder);
    ASSERT_TRUE(failed);
    // Gives the error message time to arrive; the outcome is not checked, as this test is about
    // the preview text.
    WaitUntil([&] { return !responder->boxes.isEmpty(); }, 5000);
    // Emitted by hand so that the panel refreshes now, with the flag still set.
    emit manager->swapErrorFlagChanged();
    EXPECT_EQ(previewText(), QStringLiteral("Error occurred while loading preview"));
    manager->clearSwapError();
    emit manager->swapErrorFlagChanged();
    EXPECT_EQ(previewText(), QStringLiteral("Loading preview..."));
}

TEST_F(Details, AutoProfilePendingAndExif)
{
    QueueTask* a = addLoaded();
    ASSERT_TRUE(a->pendingAutoProfile);
    // A reference into the task's source, so the edits below change what the task reports. They
    // come before make() and select(), which then read the finished values.
    Dovrin::ExifSummary& exif = a->source()->exif;
    exif.present = 1;
    std::strcpy(exif.make, "Maker");
    std::strcpy(exif.model, "Model 7");
    exif.iso = 800;
    exif.isoPresent = 1;
    exif.hasExifDirectory = 1;
    make();
    select({a});
    EXPECT_EQ(profileText(), QStringLiteral("Auto Profile"));
    EXPECT_TRUE(form->profileNameEdit->isCustom());
    const QString expected = ToQString(Dovrin::DescribeExif(a->GetEXIFSummary(), Dovrin::ExifDescribeFull));
    // The expected text comes from the same describer the task's data goes through, so this line
    // checks separately that the values set above really got into it.
    EXPECT_TRUE(expected.contains(QStringLiteral("ISO level: 800")));
    EXPECT_EQ(form->exifEdit->toPlainText(), expected);
}

TEST_F(Details, SeveralTasksShowWhatTheyShare)
{
    // a and b are changed alike to stay comparable, while c stays untouched as the one that
    // differs.
    QueueTask* a = addLoaded();
    QueueTask* b = addLoaded();
    QueueTask* c = addLoaded();
    make();

    // Auto Profile pending for both.
    select({a, b});
    EXPECT_EQ(profileText(), QStringLiteral("Auto Profile"));
    // Times and progress belong to a single task, so with several selected they read "n/a" even
    // when the values would agree.
    EXPECT_EQ(form->elapsedLabel->text(), QStringLiteral("n/a"));
    EXPECT_EQ(form->leftLabel->text(), QStringLiteral("n/a"));
    EXPECT_EQ(form->doneLabel->text(), QStringLiteral("n/a"));
    EXPECT_EQ(form->previewFrame->shownImage(), nullptr);
    EXPECT_FALSE(form->previewStatusLabel->isVisibleTo(form.get()));
    // Different inputs: empty.
    EXPECT_TRUE(form->inputImageLabel->text().isEmpty());

    // The same unchanged profile file: shown.
    ASSERT_TRUE(giveProfile(a));
    ASSERT_TRUE(giveProfile(b));
    form->updateTaskInfo();
    EXPECT_EQ(profileText(), QStringLiteral("p"));
    // Equal states: the text, and the colour when there is one.
    EXPECT_EQ(form->statusLabel->text(), QStringLiteral("ready for processing"));
    EXPECT_FALSE(statusFilled());
    // The same result for both keeps their states equal and gives them a colour.
    a->setProfilingResult(4);
    b->setProfilingResult(4);
    form->updateTaskInfo();
    QString text, tip;
    QColor colour;
    a->GetStateText(text, tip, colour);
    // Guards the comparison below: an invalid colour would say nothing about the fill.
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(form->statusLabel->text(), text);
    EXPECT_EQ(form->statusLabel->toolTip(), tip);
    EXPECT_TRUE(statusFilled());
    EXPECT_EQ(statusColour(), colour);

    // Different states: no text, no colour.
    select({a, c});
    // a now has a profile and a result while c still waits for its Auto Profile, so their states
    // differ.
    EXPECT_TRUE(form->statusLabel->text().isEmpty());
    EXPECT_TRUE(form->statusLabel->toolTip().isEmpty());
    EXPECT_FALSE(statusFilled());
    // One profile built, one pending: empty, not "Auto Profile".
    EXPECT_TRUE(profileText().isEmpty());

    // Different profile files: empty.
    const QString other = images.path() + QStringLiteral("/q.dnp");
    // The copy has the same contents under another name, so the panel has to tell the profiles
    // apart by file, not by what is in them.
    ASSERT_TRUE(QFile::copy(images.path() + QStringLiteral("/p.dnp"), other));
    ASSERT_EQ(b->LoadProfile(other, false, true), 0);
    select({a, b});
    EXPECT_TRUE(profileText().isEmpty());
    // Equal presets (none loaded, unchanged) are shown as such.
    EXPECT_EQ(form->presetNameEdit->showsEmpty(), false);
}

// A profile picked in the side panel loads into every selected task that
// has a source; the pickers follow the enable rules of their actions.
TEST_F(Details, PickedProfileLoadsIntoTheSelectedTasks)
{
    QueueTask* a = addLoaded();
    QueueTask* b = addLoaded();
    QueueTask* empty = addEmpty();
    make();
    const QString path = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(path));

    select({});
    // Both pickers need a selected task with a source; an empty selection and a task without an
    // image each leave the profile picker disabled.
    EXPECT_FALSE(form->profileNameEdit->isEnabled());
    EXPECT_FALSE(form->presetNameEdit->isEnabled());
    select({empty});
    EXPECT_FALSE(form->profileNameEdit->isEnabled());
    select({a});
    EXPECT_TRUE(form->profileNameEdit->isEnabled());
    EXPECT_TRUE(form->presetNameEdit->isEnabled());

    select({a, b, empty});
    EXPECT_TRUE(form->profileNameEdit->isEnabled());
    // Remembered to show that the task without a source is skipped, although it is selected with
    // the others.
    const QString emptyProfile = empty->profileName();
    // Stands in for the user choosing a file in the picker.
    emit form->profileNameEdit->fileSelected(path);
    EXPECT_EQ(a->profileName(), path);
    EXPECT_EQ(b->profileName(), path);
    EXPECT_EQ(empty->profileName(), emptyProfile);
    // Loading a profile explicitly ends the wait for an automatic one.
    EXPECT_FALSE(a->pendingAutoProfile);
    // The panel follows the loaded profile.
    QCoreApplication::processEvents();
    select({a, b});
    EXPECT_EQ(profileText(), QStringLiteral("p"));

    // Likewise a preset.
    const QString preset = images.path() + QStringLiteral("/soft.dfp");
    // a only provides the preset file; it is left out of the next selection, so b can get the
    // preset only through the picker.
    ASSERT_EQ(a->SavePreset(preset), 0);
    select({b, empty});
    emit form->presetNameEdit->fileSelected(preset);
    EXPECT_EQ(b->presetName(), preset);
    // Selected too, but without a source, so the preset passes it by.
    EXPECT_NE(empty->presetName(), preset);
}

}  // namespace
