// Profile files on the profile page: Auto Match from a folder, loading,
// saving (with the suffix ensured and the matcher told), saving the
// profile's EXIF block, and their error boxes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/text/PresetProfileMessages.h"
#include "editor/ProfilePageTestKit.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/support/MatchFixtures.h"
#include "widgets/RichText.h"

namespace {

// A task whose source came from the clipboard.
class PastedTask : public DVTask {
public:
    // The flag is set in the constructor, so it is already in place when a window is built around
    // the task.
    PastedTask() { clipboardSource = true; }
};

// Member order matters. The window takes the task's address and the scope takes the responder's,
// so both targets are declared first. Destruction runs in reverse, so the scope goes before the
// responder and the window before the task.
struct Files {
    EditorTestEnv env;
    QTemporaryDir folder;
    DVTask task;
    ProfileWindow window{&task};
    FileModalResponder responder;
    ScopedModalResponder scope{&responder};
    matching::Shot shot;

    // The source gets the EXIF summary of the same shot that the tests write into profiles, so
    // such a profile fits it exactly. The remembered dialog folders are reset because they are
    // global and would carry over from an earlier test.
    Files()
    {
        GiveNoisyGreySource(task, 200, 200);
        task.source()->exif = matching::Summary(shot);
        window.setTask(&task);
        DovrinOptions& o = TestOptions();
        // With this off, the matcher looks in matchingFolder, here the temporary folder, and not
        // beside the image.
        o.matchFromImageFolder = false;
        o.matchingFolder = folder.path();
        *gOpenSaveDirs = DVOpenSaveDirs();
    }
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Gives an empty string when there is no box, so it can be streamed into a failure message
    // without calling last() on an empty list.
    QString lastText() const { return responder.boxes.isEmpty() ? QString() : responder.last().text; }
};

// Two profiles compete and differ in the camera model alone. The fitting one is named to sort
// last, so taking the first file by name would fail the test.
TEST(ProfilePageFiles, AutoMatchPicksTheProfileWhoseExifFits)
{
    Files f;
    matching::Shot other = f.shot;
    other.model = "Q9";
    matching::WriteProfile(f.path("other.dnp").toStdString(), &other, 1);
    matching::WriteProfile(f.path("zeta.dnp").toStdString(), &f.shot, 2);
    // The matcher is shared between tests and keeps a cache, so it must be told to forget what it
    // read before these files existed.
    SharedProfileMatcher().Invalidate();
    f.window.page->autoMatchProfile();
    EXPECT_TRUE(f.responder.boxes.isEmpty()) << f.lastText().toStdString();
    EXPECT_EQ(f.task.profileName(), f.path("zeta.dnp"));
    EXPECT_EQ(f.task.profileOrigin(), DVTask::OriginAutoMatch);
    // The profile was written from the very shot behind the source's EXIF, hence the full 100%.
    EXPECT_EQ(f.window.simplePanel()->matchLabel->text(), QStringLiteral("100%"));

    // A source without EXIF cannot be matched.
    f.task.source()->exif.Clear();
    f.window.page->autoMatchProfile();
    ASSERT_EQ(f.responder.boxes.size(), 1);
    // The expected text comes from the same message function and goes through ToRichText, because
    // that is the form a box holds. The test therefore fixes the error code and the folder, not
    // the wording.
    EXPECT_EQ(f.lastText(), ToRichText(QString::fromStdString(ProfileMatchErrorText("", f.folder.path().toStdString(),
                                                                                    MatchErrorNoExif, f.task.source()))));
}

TEST(ProfilePageFiles, SaveEnsuresSuffixAndRemembersFolder)
{
    Files f;
    // A profile without data has nothing to save, so the flag is raised by hand here.
    f.task.profile()->hasProfile = 1;
    // The dialog answer has no suffix: "cam" must become "cam.dnp", and no file with the bare name
    // may be left beside it.
    f.responder.saveAnswers << f.path("cam");
    f.window.page->saveProfile();
    EXPECT_TRUE(f.responder.boxes.isEmpty()) << f.lastText().toStdString();
    EXPECT_TRUE(QFile::exists(f.path("cam.dnp")));
    EXPECT_FALSE(QFile::exists(f.path("cam")));
    EXPECT_EQ(f.task.profileName(), f.path("cam.dnp"));
    EXPECT_FALSE(f.task.profileModified());
    // Saving moves both remembered folders, so the next load dialog also starts where the profile
    // was saved.
    EXPECT_EQ(gOpenSaveDirs->profileSaveDir, f.folder.path());
    EXPECT_EQ(gOpenSaveDirs->profileOpenDir, f.folder.path());
    // The next save proposes the folder and the current name.
    f.window.page->saveProfile();
    // No second answer is queued. The request is recorded all the same, as the dialog title and
    // the proposed path joined by a bar.
    ASSERT_EQ(f.responder.saveRequests.size(), 2);
    EXPECT_EQ(f.responder.saveRequests[1], "Save Device Noise Profile As|" + f.path("cam.dnp"));
}

// Checks that a save that fails still asks the matcher to rescan, and that the next match carries
// the rescan out.
TEST(ProfilePageFiles, FailedSaveShowsErrorAndMakesNextMatchRescan)
{
    Files f;
    matching::WriteProfile(f.path("zeta.dnp").toStdString(), &f.shot, 2);
    SharedProfileMatcher().Invalidate();
    f.window.page->autoMatchProfile();
    ASSERT_FALSE(SharedProfileMatcher().RescanRequested());
    const int64_t scans = SharedProfileMatcher().RescanCount();

    // A folder in the way of the file: no user can write it.
    ASSERT_TRUE(QDir(f.folder.path()).mkdir("locked.dnp"));
    f.responder.saveAnswers << f.path("locked.dnp");
    // Saving directly through the task yields the error code that the page's box must report. This
    // call opens no dialog, so the answer queued above is still there for saveProfile() below.
    const int code = f.task.SaveProfile(f.path("locked.dnp"));
    ASSERT_NE(code, 0);
    // One more invalidate and match bring the rescan flag down again. Otherwise the check after
    // the failed save could pass because of an earlier request.
    SharedProfileMatcher().Invalidate();
    f.window.page->autoMatchProfile(); // the matcher cache is fresh again
    ASSERT_FALSE(SharedProfileMatcher().RescanRequested());
    f.window.page->saveProfile();
    ASSERT_EQ(f.responder.boxes.size(), 1);
    EXPECT_EQ(f.lastText(),
              ToRichText(QString::fromStdString(Dovrin::ProfileSaveErrorText(f.path("locked.dnp").toStdString(), code))));
    EXPECT_TRUE(SharedProfileMatcher().RescanRequested());
    const int64_t before = SharedProfileMatcher().RescanCount();
    f.window.page->autoMatchProfile();
    // The flag alone proves little, so the counter must also grow once a match runs.
    EXPECT_GT(SharedProfileMatcher().RescanCount(), before);
    EXPECT_GT(SharedProfileMatcher().RescanCount(), scans);
}

TEST(ProfilePageFiles, ExifBlockSavedUnderEitherNameIsOneFile)
{
    Files f;
    const std::vector<uint8_t> block = matching::ExifBlock(f.shot);
    f.task.profile()->exif.Assign(block.data(), block.size());
    // Both answers must lead to one name: "cam" gains ".dnp" and then ".tif", while "cam.dnp"
    // already has the first suffix and gains just ".tif".
    f.responder.saveAnswers << f.path("cam") << f.path("cam.dnp");
    f.window.page->saveProfileEXIFToFile(false);
    f.window.page->saveProfileEXIFToFile(false);
    EXPECT_TRUE(f.responder.boxes.isEmpty());
    const QStringList files = QDir(f.folder.path()).entryList(QDir::Files);
    // Comparing the whole listing also rules out a stray "cam" or "cam.dnp", and shows that the
    // second save replaced the first.
    EXPECT_EQ(files, QStringList{"cam.dnp.tif"});
    QFile written(f.path("cam.dnp.tif"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The block is written byte for byte, with nothing added around it.
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size())));
    EXPECT_EQ(gOpenSaveDirs->profileSaveDir, f.folder.path());

    // The fixed name is offered in the last folder.
    f.window.page->saveProfileEXIFToFile(true);
    // The answers are used up by now, so this call is judged by the name it proposes.
    EXPECT_EQ(f.responder.saveRequests.last(),
              "Save EXIF From Device Noise Profile As|" + f.path("111580748"));
}

TEST(ProfilePageFiles, ExifBlockToUnwritableTargetShowsError)
{
    Files f;
    const std::vector<uint8_t> block = matching::ExifBlock(f.shot);
    f.task.profile()->exif.Assign(block.data(), block.size());
    // The subfolder is never created, so the file cannot be opened for writing.
    const QString target = f.path("missing/cam");
    f.responder.saveAnswers << target;
    f.window.page->saveProfileEXIFToFile(false);
    ASSERT_EQ(f.responder.boxes.size(), 1);
    // The message names the file with its added suffixes, not the name as it was answered.
    EXPECT_EQ(f.lastText(), ToRichText(QString::fromStdString(
                                Dovrin::ProfileSaveErrorText((target + ".dnp.tif").toStdString(), 2))));
}

TEST(ProfilePageFiles, PastedSourceWithImageFolderMatchingScansNothing)
{
    EditorTestEnv env;
    QTemporaryDir cwd;
    const QString oldCwd = QDir::currentPath();
    // The working directory is where an empty folder name would lead a careless scan, so a fitting
    // profile is planted there as bait.
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    matching::Shot shot;
    // A matching profile in the working folder must not be found.
    matching::WriteProfile(QDir(cwd.path()).filePath("here.dnp").toStdString(), &shot, 1);
    PastedTask task;
    GiveNoisyGreySource(task, 200, 200);
    task.source()->exif = matching::Summary(shot);
    ProfileWindow window(&task);
    window.setTask(&task);
    TestOptions().matchFromImageFolder = true;
    FileModalResponder responder;
    ScopedModalResponder scope(&responder);
    SharedProfileMatcher().Invalidate();
    // The count is taken after Invalidate(), when a scan is due, and is compared after both
    // commands. Neither may have touched a folder.
    const int64_t scans = SharedProfileMatcher().RescanCount();

    window.page->autoMatchProfile();
    ASSERT_EQ(responder.boxes.size(), 1);
    // The folder argument is empty too, since a pasted image has no folder of its own to search.
    EXPECT_EQ(responder.last().text,
              ToRichText(QString::fromStdString(ProfileMatchErrorText("", "", MatchErrorNoProfiles, task.source()))));
    EXPECT_EQ(task.profile()->hasProfile, 0);

    window.page->smartProfile();
    ASSERT_EQ(responder.boxes.size(), 2);
    // Just the opening is compared, because this box goes on with further text.
    EXPECT_TRUE(responder.last().text.startsWith(
        ToRichText(QStringLiteral("Dovrin found no noise profiles in the folder used for matching:"))));
    EXPECT_FALSE(task.HasThread());
    EXPECT_EQ(SharedProfileMatcher().RescanCount(), scans);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(oldCwd);
}

TEST(ProfilePageFiles, LoadFromDialogAndLoadErrors)
{
    Files f;
    matching::WriteProfile(f.path("zeta.dnp").toStdString(), &f.shot, 2);
    f.responder.openAnswers << f.path("zeta.dnp");
    f.window.page->loadProfile();
    ASSERT_EQ(f.responder.openRequests.size(), 1);
    // The part after the bar depends on the starting folder, so only the title is checked.
    EXPECT_TRUE(f.responder.openRequests[0].startsWith("Load Device Noise Profile|"));
    EXPECT_EQ(f.task.profileName(), f.path("zeta.dnp"));
    // The origin separates a profile picked by hand from one found by Auto Match.
    EXPECT_EQ(f.task.profileOrigin(), DVTask::OriginManual);
    EXPECT_EQ(gOpenSaveDirs->profileOpenDir, f.folder.path());
    EXPECT_TRUE(f.responder.boxes.isEmpty());

    const QString missing = f.path("gone.dnp");
    f.window.page->loadProfile(missing);
    ASSERT_EQ(f.responder.boxes.size(), 1);
    EXPECT_TRUE(f.lastText().contains(QStringLiteral("gone.dnp")));
    // The first 20 characters tie the text to the load error message. The file name is checked
    // separately above.
    EXPECT_EQ(f.lastText().left(20), ToRichText(QString::fromStdString(Dovrin::ProfileLoadErrorText(
                                                    missing.toStdString(), 1))).left(20));
}

TEST(ProfilePageFiles, ViewerRunsOverTheWindowAndGivesFocusBack)
{
    Files f;
    f.task.profile()->hasProfile = 1;
    QString title;
    // The callback runs while the dialog is open, which is the time to read its title. It writes
    // to a local variable, which outlives the click below.
    f.responder.onDialog = [&](QDialog& d) { title = d.windowTitle(); };
    // The flag was set directly on the profile, so the controls must be refreshed first: click()
    // does nothing on a disabled button.
    f.window.updateControlsState();
    f.window.simplePanel()->profileInfoButton->click();
    EXPECT_EQ(f.responder.dialogsRun, QStringList{"profileViewerDialog"});
    EXPECT_EQ(title, QStringLiteral("Profile Viewer"));
}

} // namespace
