// The checks of the preferences dialog's OK in their order: what each one
// refuses, the message it shows, the page it makes current, and that a
// refused OK stores nothing.
#include "OptionsDialogFixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {

// The expected texts are spelled out here in full, so a change of wording in the dialog has to be
// repeated here.
const char* const ResetSuffixMessage =
    "Filtered image suffix is empty.\n\nDovrin is resetting the suffix to its default value to avoid\npotential "
    "data loss due to unintended overwriting of input image files.";
const char* const ForbiddenSuffixMessage =
    "Filtered image suffix contains symbol(s) that should not be used in file names.\n\nPlease make sure the suffix "
    "contains no symbols from this list: < > : \" * / \\ | ?";
const char* const TempFolderMessage =
    "Dovrin cannot use the temporary folder specified in Preferences.\n\nPlease select another folder.";

// Each test starts with an open dialog filled from the fixture's options. Tests press OK through
// pressOk() and then look at the scripted message boxes, the current page and the options.
class OptionsDialogChecks : public OptionsDialogTest {
protected:
    void SetUp() override
    {
        // The base prepares the options and folders that the dialog reads, so it goes first;
        // TearDown runs in the opposite order and destroys the dialog before the base cleans up.
        OptionsDialogTest::SetUp();
        dialog = std::make_unique<TestOptionsDialog>(nullptr);
        dialog->show();
    }
    void TearDown() override
    {
        dialog.reset();
        OptionsDialogTest::TearDown();
    }
    // OK pressed; true when the dialog accepted.
    bool pressOk()
    {
        // A refused OK leaves the result as it was. Without this reset, an earlier accepted OK
        // would make a later refusal look accepted.
        dialog->setResult(QDialog::Rejected);
        dialog->okButtonClick();
        return dialog->result() == QDialog::Accepted;
    }
    QWidget* currentPage() const { return dialog->optionsPageControl->currentWidget(); }

    std::unique_ptr<TestOptionsDialog> dialog;
};

// Both "specified" choices are made without a file. OK accepts them without a message but stores
// method 0 for each instead of a method that lacks its file.
TEST_F(OptionsDialogChecks, SpecifiedProfileWithoutFileStoresNoMethodSilently)
{
    dialog->useSpecifiedProfileRB->setChecked(true);
    dialog->useSpecifiedPresetRB->setChecked(true);
    ASSERT_TRUE(pressOk());
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(options->defaultProfileMethod, 0);
    EXPECT_EQ(options->defaultPresetMethod, 0);
    EXPECT_EQ(reread()->value("DefProfileMethod").toInt(), 0);
}

TEST_F(OptionsDialogChecks, UnchangedMatchingFolderWithoutProfilesIsNotSearched)
{
    // The options' folder holds no profile, and nobody is asked about it.
    ASSERT_TRUE(pressOk());
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(OptionsDialogChecks, ChangedMatchingFolderWithoutProfilesAsksAndNoReturns)
{
    const QString empty = env.root + "/no profiles, here";
    QDir().mkpath(empty);
    dialog->profileMatchingDirEdit->setDir(empty);
    // Another page is made current first, so the later check proves that the refusal itself
    // switched to the Matching page.
    dialog->optionsPageControl->setCurrentWidget(dialog->outputTab);
    // The answer is prepared before OK is pressed because the question comes up, and is answered,
    // inside that call.
    responder.answers = {QMessageBox::No};
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Confirm");
    EXPECT_EQ(responder.last().text,
              boxText("Dovrin found no noise profiles in the folder used for matching:\n " + empty
                      + "\n\nAuto Match (itself and as a part of Smart Profile) will not be able to find any profiles "
                        "because of that.\n\nDo you want to continue?"));
    EXPECT_EQ(currentPage(), dialog->matchingTab);
    // Answering No must leave the options untouched, although the edit already holds the new
    // folder.
    EXPECT_NE(options->matchingFolder, empty);

    // Yes goes on; with profiles in a sub-folder nobody asks.
    responder.answers = {QMessageBox::Yes};
    EXPECT_TRUE(pressOk());
    EXPECT_EQ(options->matchingFolder, empty);

    const QString withProfiles = env.root + "/with";
    QDir().mkpath(withProfiles + "/sub");
    // An empty file one level down has to be enough, so the search goes into sub-folders and does
    // not depend on the profile's content.
    QFile profile(withProfiles + "/sub/a.dnp");
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.close();
    // The accepted OK closed the dialog, so it is shown again before the next folder is set.
    dialog->show();
    dialog->profileMatchingDirEdit->setDir(withProfiles);
    responder.boxes.clear();
    EXPECT_TRUE(pressOk());
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(OptionsDialogChecks, FoldersOfInputImagesSkipBothMatchingChecks)
{
    // An empty matching folder would matter only for a specific folder; with the images' own
    // folders chosen it is neither checked nor searched.
    dialog->profileMatchingDirEdit->setDir(QString());
    dialog->profileMatchFldImageRB->setChecked(true);
    // setChecked emits no clicked signal, so this call brings the dependent controls in line with
    // the new choice.
    dialog->setControlsActive();
    EXPECT_TRUE(pressOk());
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_TRUE(options->matchFromImageFolder);
}

TEST_F(OptionsDialogChecks, SuffixTable)
{
    // A row with a null message must be accepted. The last field is compared only for refused rows
    // and tells what the edit holds after the message.
    struct Case {
        QString suffix;
        bool overwrite;
        bool accepted;
        const char* message;
        QString shownAfter;
    };
    // An empty suffix passes only with overwriting on; otherwise the edit is reset to "_filtered".
    // A forbidden symbol is refused whether overwriting is on or off, and the typed text stays for
    // correction. Blanks and dots are allowed.
    const Case cases[] = {
        {"", true, true, nullptr, ""},
        {"", false, false, ResetSuffixMessage, "_filtered"},
        {"a?b", false, false, ForbiddenSuffixMessage, "a?b"},
        {"a<b", true, false, ForbiddenSuffixMessage, "a<b"},
        {"a|b", false, false, ForbiddenSuffixMessage, "a|b"},
        {"a b", false, true, nullptr, "a b"},
        {"a.b", false, true, nullptr, "a.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix.toStdString());
        dialog->show();
        // The marker differs from every suffix in the table, so a refused OK that stored something
        // anyway would be noticed.
        options->suffix = "_before";
        dialog->optionsPageControl->setCurrentWidget(dialog->generalTab);
        dialog->filteredImageSuffixEdit->setText(c.suffix);
        dialog->overwriteFilesChkBx->setChecked(c.overwrite);
        responder.boxes.clear();
        EXPECT_EQ(pressOk(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(responder.boxes.isEmpty());
            EXPECT_EQ(options->suffix, c.suffix);
            EXPECT_EQ(reread()->value("FilteredSuffix").toString(), c.suffix);
        } else {
            ASSERT_EQ(responder.boxes.size(), 1);
            EXPECT_EQ(responder.last().text, boxText(c.message));
            EXPECT_EQ(currentPage(), dialog->outputTab);
            EXPECT_EQ(dialog->filteredImageSuffixEdit->text(), c.shownAfter);
            EXPECT_EQ(options->suffix, "_before");
        }
    }
}

TEST_F(OptionsDialogChecks, TemporaryFolderCheckKeepsAFileNamedTest)
{
    const QString folder = env.root + "/user tmp";
    QDir().mkpath(folder);
    QFile test(folder + "/test");
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    // The length of 20 counts the line feed, and the same bytes must come back after the check.
    const QByteArray content("the user's own file\n", 20);
    test.write(content);
    test.close();
    // Hidden entries are listed too, so a leftover probe file with a leading dot would also make
    // the lists differ.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    dialog->tempEdit->setDir(folder);
    EXPECT_TRUE(pressOk());
    ASSERT_TRUE(test.open(QIODevice::ReadOnly));
    EXPECT_EQ(test.readAll(), content);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(options->tempFolder, folder);
}

TEST_F(OptionsDialogChecks, UnwritableTemporaryFolderKeepsTheDialogOpen)
{
    // /proc exists but takes no file, even from root.
    dialog->optionsPageControl->setCurrentWidget(dialog->profilingTab);
    dialog->tempEdit->setDir("/proc");
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Information");
    EXPECT_EQ(responder.last().text, boxText(TempFolderMessage));
    // Unlike the other refusals, this one does not switch pages: the page made current above
    // stays.
    EXPECT_EQ(currentPage(), dialog->profilingTab);
    EXPECT_NE(options->tempFolder, "/proc");
    // The function behind the check is also called directly and must reach the same verdict.
    EXPECT_FALSE(TemporaryFolderUsable("/proc"));
}

TEST_F(OptionsDialogChecks, UncreatableProfileFolderShowsTheFolderCheckOnTheFoldersPage)
{
    QFile plain(env.root + "/plain-file");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The parent is a plain file, so no folder can be created below it, whatever the user's rights
    // are.
    const QString below = env.root + "/plain-file/Profiles";
    dialog->profileEdit->setDir(below);
    // The expected text comes from checkDirs itself, called with the three folder edits, so this
    // test does not depend on its wording.
    const QString expected = DirEdit::checkDirs({dialog->profileEdit, dialog->presetEdit, dialog->tempEdit});
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().text, boxText(expected));
    EXPECT_EQ(currentPage(), dialog->foldersTab);
    EXPECT_NE(options->profileFolder, below);
}

TEST_F(OptionsDialogChecks, MissingOutputFolderIsCreatedAndAnEmptyOneReported)
{
    dialog->outputToSpecifiedFolderRB->setChecked(true);
    dialog->setControlsActive();
    dialog->outputFolderEdit->setDir(QString());
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(currentPage(), dialog->outputTab);

    // Neither "out" nor "deeper" has been made by this test, so OK has to create missing parents
    // as well.
    const QString created = env.root + "/out/deeper";
    dialog->outputFolderEdit->setDir(created);
    EXPECT_TRUE(pressOk());
    EXPECT_TRUE(QFileInfo(created).isDir());
    EXPECT_EQ(options->defaultOutputFolderType, 1);
    EXPECT_EQ(options->defaultOutputFolder, created);
}

TEST_F(OptionsDialogChecks, CancelAndEscapeChangeNothing)
{
    const QString suffixBefore = options->suffix;
    dialog->filteredImageSuffixEdit->setText("_changed");
    dialog->priorityTrack->setValue(2);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(options->suffix, suffixBefore);
    // Slider position 2 would be stored as priority 3, so a value of 2 here shows that the slider
    // was not copied into the options.
    EXPECT_EQ(options->priority, 2);
    // The settings file must not even come into being, which rules out a write of unchanged values
    // too.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

} // namespace
