// The save settings dialog: its note, formats and pages, the folder rules,
// what OK stores (and Cancel does not), and the queue's save command
// running it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <functional>
#include <memory>

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/ShellTestEnv.h"
#include "core/settings/ApplicationNames.h"
#include "dialogs/SaveOptionsDialog.h"
#include "queue/QueueTestUtil.h"
#include "support/RecordingModalResponder.h"
#include "widgets/LineEditEx.h"
#include "widgets/RichText.h"

namespace {

// Gives the dialog its surroundings: options and user settings reached through globals, files
// under a temporary root, and a responder that records message boxes. The dialog reads the options
// when it is constructed, so a test sets them first, and reread() then shows what reached the
// settings file.
class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        // Remembered so that TearDown() can put back whatever was installed before the test.
        previousOptions = gOptions;
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               Dovrin::OrganisationName, Dovrin::ApplicationName);
        gUserSettings = settings.get();
        options.load(settings.get());
        gOptions = &options;
    }
    void TearDown() override
    {
        // Both globals point at fixture members. TearDown() runs before the members are destroyed,
        // so neither pointer is left dangling.
        gOptions = previousOptions;
        gUserSettings = nullptr;
    }
    std::unique_ptr<QSettings> reread() const
    {
        // Writes pending changes out before the file is opened again by its path. The tests can
        // then check the stored keys apart from the values in options.
        settings->sync();
        return std::make_unique<QSettings>(env.userFile(), QSettings::IniFormat);
    }
    static QPushButton* ok(SaveOptionsDialog& d) { return d.buttonBox->button(QDialogButtonBox::Ok); }
    static void typeFolder(SaveOptionsDialog& d, const QString& folder)
    {
        d.outputFolderEdit->edit()->setText(folder);
        // QLineEdit::setText() does not emit textEdited, so the handler is called directly to act
        // as if the user had typed the folder.
        d.outputFolderEdit->onTextEdited(folder);
    }

    // Declared first, so the environment is in place before the settings object is created and is
    // still there when that object is destroyed.
    ShellTestEnv env;
    std::unique_ptr<QSettings> settings;
    DovrinOptions options;
    DovrinOptions* previousOptions = nullptr;
    RecordingModalResponder responder;
    // Follows responder, whose address it takes, and is destroyed before it.
    ScopedModalResponder scoped{&responder};
};

TEST_F(SaveDialogTest, NoteFollowsTheTasks)
{
    const QString some = QStringLiteral(
        "Please note, that output images in some of the selected tasks are not ready yet. These output images "
        "will be saved as soon as they become available.");
    const QString all = QStringLiteral(
        "Please note, that output images in selected tasks are not ready yet. These output images will be saved "
        "as soon as they become available.");
    // All four combinations. Finished and unfinished tasks together give the "some" text,
    // unfinished ones alone give the "all" text, and with nothing unfinished there is no note.
    const struct {
        bool done, notDone;
        QString note;
    } cases[] = {{true, true, some}, {false, true, all}, {true, false, QString()}, {false, false, QString()}};
    for (const auto& c : cases) {
        SaveOptionsDialog d(nullptr, true, c.done, c.notDone);
        // isVisibleTo() tells whether the label would appear if the dialog were shown, which this
        // test never does.
        EXPECT_EQ(d.someTasksNotFilteredLabel->isVisibleTo(&d), !c.note.isEmpty()) << c.done << c.notDone;
        if (!c.note.isEmpty()) {
            EXPECT_EQ(d.someTasksNotFilteredLabel->text(), c.note);
        }
    }
    // The auto-remove choice only when asked for.
    SaveOptionsDialog with(nullptr, true, false, false);
    SaveOptionsDialog without(nullptr, false, false, false);
    EXPECT_TRUE(with.autoRemoveCB->isVisibleTo(&with));
    EXPECT_FALSE(without.autoRemoveCB->isVisibleTo(&without));
    // Hidden widgets take no room; the size is fixed.
    EXPECT_LT(without.height(), with.height());
    // A fixed size shows as equal minimum and maximum sizes.
    EXPECT_EQ(without.minimumSize(), without.maximumSize());
    EXPECT_EQ(with.windowTitle(), QStringLiteral("Save Settings"));
    EXPECT_FALSE(with.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(SaveDialogTest, FormatsAndTheirPages)
{
    SaveOptionsDialog d(nullptr, true, true, false);
    QStringList items;
    for (int i = 0; i < d.defOutputFormatCombo->count(); ++i)
        items << d.defOutputFormatCombo->itemText(i);
    // The order matters: the tests below choose formats by index, and the stored format number is
    // the index plus 2.
    EXPECT_EQ(items, (QStringList{"JPEG", "TIFF", "PNG"}));
    // TIFF comes first, so going to JPEG afterwards is a real change of index even if the dialog
    // opened on JPEG.
    d.defOutputFormatCombo->setCurrentIndex(1);
    EXPECT_EQ(d.outputFormatParamsStackedWidget->currentWidget(), d.emptyPage);
    d.defOutputFormatCombo->setCurrentIndex(0);
    EXPECT_EQ(d.outputFormatParamsStackedWidget->currentWidget(), d.jpegQualityPage);
    EXPECT_EQ(d.jpegQualitySlider->preciseMinimum(), 50);
    EXPECT_EQ(d.jpegQualitySlider->preciseMaximum(), 100);
    EXPECT_EQ(d.jpegQualitySlider->pageStep(), 5);
    d.defOutputFormatCombo->setCurrentIndex(2);
    EXPECT_EQ(d.outputFormatParamsStackedWidget->currentWidget(), d.pngCompressionPage);
    EXPECT_EQ(d.pngCompressionSlider->preciseMinimum(), 0);
    EXPECT_EQ(d.pngCompressionSlider->preciseMaximum(), 9);
    // The value labels follow the sliders.
    d.jpegQualitySlider->setPreciseValue(77);
    EXPECT_EQ(d.jpegQualityValLabel->text(), QStringLiteral("77"));
    d.pngCompressionSlider->setPreciseValue(3);
    EXPECT_EQ(d.pngCompressionValLabel->text(), QStringLiteral("3"));
}

TEST_F(SaveDialogTest, BesideTheInputsAnEmptyFolderIsFine)
{
    // Type 0 saves beside the inputs and type 1 in the specified folder.
    options.defaultOutputFolderType = 0;
    options.defaultOutputFolder.clear();
    options.showSaveOptionsDialog = true;
    SaveOptionsDialog d(nullptr, true, true, false);
    EXPECT_TRUE(d.outputToSourceFolderRB->isChecked());
    EXPECT_FALSE(d.outputFolderEdit->editEnabled());
    EXPECT_TRUE(ok(d)->isEnabled());
    // "Specified folder" with no folder: OK is off until one is typed.
    d.outputToSpecifiedFolderRB->click();
    EXPECT_TRUE(d.outputFolderEdit->editEnabled());
    EXPECT_FALSE(ok(d)->isEnabled());
    // The folder need not exist yet. Any typed text turns OK on, and creating the folder waits
    // until the dialog is accepted.
    typeFolder(d, env.root + QStringLiteral("/out"));
    EXPECT_TRUE(ok(d)->isEnabled());
    d.outputToSourceFolderRB->click();
    // Emptying the field does not turn OK off here, since the folder is not used beside the
    // inputs.
    typeFolder(d, QString());
    EXPECT_TRUE(ok(d)->isEnabled());

    // Set after the dialog was built, so the empty value found below proves that accept() wrote
    // the field's text and did not merely leave the option alone.
    options.defaultOutputFolder = QStringLiteral("/placeholder");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(options.defaultOutputFolderType, 0);
    EXPECT_TRUE(options.defaultOutputFolder.isEmpty());
    const auto stored = reread();
    // A missing key would also read as an empty string, so its presence is checked first.
    EXPECT_TRUE(stored->contains(QStringLiteral("DefOutputDir")));
    EXPECT_TRUE(stored->value(QStringLiteral("DefOutputDir")).toString().isEmpty());
}

TEST_F(SaveDialogTest, AnUncreatableFolderKeepsTheDialogOpen)
{
    // A regular file where a parent directory would be needed, so creating "/plain/below" under
    // the root must fail. The inner block closes the file before the dialog tries.
    const QString file = env.root + QStringLiteral("/plain");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    options.defaultOutputFolderType = 0;
    // Format 2 is JPEG, while combo index 2 chosen below is PNG, stored as 4. Finding 2 afterwards
    // shows that the choice was not stored.
    options.outputFormat = 2;
    SaveOptionsDialog d(nullptr, true, true, false);
    // Shown so that the later isVisible() check can tell an open dialog from a closed one.
    d.show();
    d.outputToSpecifiedFolderRB->click();
    const QString folder = file + QStringLiteral("/below");
    typeFolder(d, folder);
    d.defOutputFormatCombo->setCurrentIndex(2);
    ok(d)->click();
    // Stops the test when no box was recorded, because last() is used next.
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, QStringLiteral("Information"));
    // A second editor with the same folder supplies the expected message through checkDir(), so
    // the comparison follows that function's wording. The fragment checked after it makes sure
    // that the message is about the failed creation.
    DirEdit same;
    same.setDir(folder);
    EXPECT_EQ(responder.last().text, ToRichText(DirEdit::checkDir(&same)));
    EXPECT_TRUE(responder.last().text.contains(QStringLiteral("has failed to create it")));
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(options.defaultOutputFolderType, 0);
    EXPECT_EQ(options.outputFormat, 2);
    EXPECT_FALSE(reread()->contains(QStringLiteral("DefOutputFolderType")));
}

TEST_F(SaveDialogTest, OkStoresEverySetting)
{
    const QString folder = env.root + QStringLiteral("/made/here");
    // Maps each combo index to its stored number: JPEG 0 to 2, TIFF 1 to 3, PNG 2 to 4.
    const struct {
        int combo, format;
        bool always;
    } cases[] = {{0, 2, true}, {1, 3, false}, {2, 4, true}};
    for (const auto& c : cases) {
        // Reset in each round, as a round with "always" ticked leaves it false.
        options.showSaveOptionsDialog = true;
        SaveOptionsDialog d(nullptr, true, false, true);
        d.outputToSpecifiedFolderRB->click();
        typeFolder(d, folder);
        d.defOutputFormatCombo->setCurrentIndex(c.combo);
        // The values move with the round, 80 to 82 for quality and 2 to 4 for compression, so one
        // left from an earlier round would be noticed. Both are stored whichever format is chosen.
        d.jpegQualitySlider->setPreciseValue(80 + c.combo);
        d.pngCompressionSlider->setPreciseValue(2 + c.combo);
        d.autoRemoveCB->setChecked(c.combo != 1);
        d.alwaysUseTheseSettingsCB->setChecked(c.always);
        ok(d)->click();
        ASSERT_EQ(d.result(), QDialog::Accepted) << c.combo;
        // In the first round neither "made" nor "here" exists, so accepting has to create the
        // missing parent too. Later rounds find the folder in place.
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_EQ(options.defaultOutputFolderType, 1);
        EXPECT_EQ(options.defaultOutputFolder, folder);
        EXPECT_EQ(options.outputFormat, c.format);
        EXPECT_EQ(options.jpegQuality, 80 + c.combo);
        EXPECT_EQ(options.pngCompression, 2 + c.combo);
        EXPECT_EQ(options.defaultAutoRemove, c.combo != 1);
        // The checkbox has the opposite sense of the option: always using these settings means not
        // showing the dialog again.
        EXPECT_EQ(options.showSaveOptionsDialog, !c.always);
        const auto stored = reread();
        EXPECT_EQ(stored->value(QStringLiteral("DefOutputFolderType")).toInt(), 1);
        EXPECT_EQ(stored->value(QStringLiteral("DefOutputDir")).toString(), folder);
        EXPECT_EQ(stored->value(QStringLiteral("DefOutputFormat")).toInt(), c.format);
        EXPECT_EQ(stored->value(QStringLiteral("DefJpegQuality")).toInt(), 80 + c.combo);
        EXPECT_EQ(stored->value(QStringLiteral("DefPngCompression")).toInt(), 2 + c.combo);
        // Flags are stored as 1 or 0.
        EXPECT_EQ(stored->value(QStringLiteral("DefAutoRemove")).toInt(), c.combo != 1 ? 1 : 0);
        EXPECT_EQ(stored->value(QStringLiteral("ShowSaveOptionsDialog")).toInt(), c.always ? 0 : 1);
    }
    // The next dialog starts from what was stored.
    SaveOptionsDialog again(nullptr, true, false, true);
    EXPECT_TRUE(again.outputToSpecifiedFolderRB->isChecked());
    EXPECT_EQ(again.outputFolderEdit->dir(), folder);
    EXPECT_EQ(again.defOutputFormatCombo->currentIndex(), 2);
    // Left by the last round: 2 plus combo index 2.
    EXPECT_EQ(again.pngCompressionValLabel->text(), QStringLiteral("4"));
    EXPECT_TRUE(again.alwaysUseTheseSettingsCB->isChecked());
}

TEST_F(SaveDialogTest, CancelStoresNothing)
{
    options.showSaveOptionsDialog = true;
    // A copy to compare with, since the dialog works on options itself.
    const DovrinOptions before = options;
    SaveOptionsDialog d(nullptr, true, true, true);
    d.alwaysUseTheseSettingsCB->setChecked(true);
    d.outputToSpecifiedFolderRB->click();
    // The folder is new, so its absence at the end shows that cancelling did not create it.
    typeFolder(d, env.root + QStringLiteral("/never"));
    d.defOutputFormatCombo->setCurrentIndex(1);
    d.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(options.showSaveOptionsDialog);
    EXPECT_EQ(options.outputFormat, before.outputFormat);
    EXPECT_EQ(options.defaultOutputFolderType, before.defaultOutputFolderType);
    EXPECT_FALSE(QDir(env.root + QStringLiteral("/never")).exists());
    EXPECT_FALSE(reread()->contains(QStringLiteral("ShowSaveOptionsDialog")));
}

// The queue's save command runs the dialog; after OK each selected task
// saves to the chosen folder with the base name, suffix and extension.
using SaveCommand = QueueFixture;

TEST_F(SaveCommand, RunsTheDialog)
{
    QTemporaryDir out;
    // With the queue suspended neither task has its output yet, which is why the note for all
    // selected tasks is expected.
    manager->suspendAll(false);
    manager->addTasks(QStringList{image(QStringLiteral("one.png")), image(QStringLiteral("two.jpg.png"))});
    ASSERT_EQ(rows(), 2);
    selectModelRows({0, 1});
    // The command must be set to ask, or the callback below would find no dialog.
    TestOptions().showSaveOptionsDialog = true;
    TestOptions().suffix = QStringLiteral("_nr");

    bool seen = false;
    bool showedAutoRemove = false;
    QString note;
    // Queued before the command starts and run by the dialog's own event loop. A failed assertion
    // in here leaves only the lambda, so seen carries the outcome to the test body.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<SaveOptionsDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) {
            // Falls back to a visible top-level dialog of this type when the active modal widget
            // is not the one wanted.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<SaveOptionsDialog*>(w); candidate && candidate->isVisible())
                    d = candidate;
        }
        ASSERT_NE(d, nullptr);
        seen = true;
        showedAutoRemove = d->autoRemoveCB->isVisibleTo(d);
        note = d->someTasksNotFilteredLabel->text();
        d->outputToSpecifiedFolderRB->click();
        d->outputFolderEdit->edit()->setText(out.path());
        d->outputFolderEdit->onTextEdited(out.path());
        d->defOutputFormatCombo->setCurrentIndex(1);
        d->autoRemoveCB->setChecked(true);
        d->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    // Calls the slot by name and synchronously, so it returns only after the dialog has closed and
    // the tasks can be checked at once.
    QMetaObject::invokeMethod(manager.get(), "saveOutput", Qt::DirectConnection);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(showedAutoRemove);
    EXPECT_TRUE(note.startsWith(QStringLiteral("Please note, that output images in selected tasks")));
    EXPECT_EQ(TestOptions().outputFormat, 3);
    for (int r = 0; r < 2; ++r) {
        QueueTask* t = task(r);
        // Only the last extension is dropped: "two.jpg.png" gives "two.jpg", and the output
        // becomes "two.jpg_nr.tif".
        const QString base = QFileInfo(t->sourcePath()).completeBaseName();
        EXPECT_EQ(t->outputImage()->fileName(), out.path() + QLatin1Char('/') + base + QStringLiteral("_nr.tif"));
        EXPECT_TRUE(t->outputImage()->autoSaveOn());
        EXPECT_TRUE(t->outputImage()->autoRemoveOn());
    }

    // Cancel leaves the tasks as they were.
    const QString before = task(0)->outputImage()->fileName();
    // The accepted run left the specified folder in the options. Going back to type 0 means that a
    // save wrongly made after Cancel would take another path and change the file name.
    TestOptions().defaultOutputFolderType = 0;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<SaveOptionsDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    QMetaObject::invokeMethod(manager.get(), "saveOutput", Qt::DirectConnection);
    EXPECT_EQ(task(0)->outputImage()->fileName(), before);
}

}  // namespace
