// What the batch profiler names its profiles and where it may put them:
// names proposed from EXIF data (a second shot of the same proposal gets
// its file name too), EXIF texts that look like paths, an output subfolder
// that cannot be made, and a source tree without shots.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include "ProfilingFixtures.h"

namespace {

using namespace profiling_test;

// Runs real batches over shots written to a fresh temporary folder and judges them by the log and
// by the .dnp files found afterwards. Each test installs the responder before it makes the dialog,
// so a message box is recorded instead of waiting for a user. The batch works in its own thread,
// so files and log may be read only after WaitForBatch has returned.
class BatchProfilerNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        src = temp.filePath("src");
        out = temp.filePath("out");
    }

    // Runs a batch into the specified folder `out`.
    void Run(BatchProfilerDialog& dialog)
    {
        dialog.sourceFolderEdit->setDir(src);
        dialog.outputToSpecifiedFolderRB->click();
        dialog.outputFolderEdit->setDir(out);
        dialog.show();
        // Clicking a disabled button does nothing, and Start is enabled only once the folders are
        // set, so this must come after them.
        dialog.startButton->click();
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(WaitForBatch(dialog));
    }

    // Every profile below the temporary folder, relative to it.
    QStringList AllProfiles() const
    {
        QStringList found;
        // The search starts at the temporary root, not at `out`, so a profile that landed
        // elsewhere in it is found too. Hidden files are included because a name beginning with a
        // dot would otherwise be missed.
        QDirIterator it(temp.path(), {"*.dnp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(temp.path()).relativeFilePath(it.next());
        // QDirIterator promises no order; the tests that index the list rely on this sort.
        found.sort();
        return found;
    }

    QTemporaryDir temp;
    QString src;
    QString out;
    ProfilingResponder responder;
};

TEST_F(BatchProfilerNames, SecondShotOfTheSameProposalAddsItsFileName)
{
    ScopedModalResponder scope(&responder);
    // The same pixels give the same quality and so the same proposed name.
    const QImage shot = NoisyTarget(ShotWidth, ShotHeight, 5.0, 21);
    const std::vector<uint8_t> exif = ExifBlock("Acme", "Cam 7", 400);
    ASSERT_TRUE(WriteJpegWithExif(src + "/a.jpg", shot, exif));
    ASSERT_TRUE(WriteJpegWithExif(src + "/b.jpg", shot, exif));
    BatchProfilerDialog dialog(nullptr);
    Run(dialog);
    EXPECT_EQ(LogLines(dialog).last(), "Building finished");

    const QStringList profiles = AllProfiles();
    ASSERT_EQ(profiles.size(), 2) << profiles.join(", ").toStdString();
    // value(0) yields an empty string when nothing matches, so the next check fails with the list
    // printed instead of an index going out of range.
    const QString second = profiles.filter(".b.jpg.dnp").value(0);
    ASSERT_FALSE(second.isEmpty()) << profiles.join(", ").toStdString();
    // Cuts the 4 characters of "out/" and the 10 of ".b.jpg.dnp", leaving the proposed name. The
    // other shot must have been saved under exactly that name, without any file name added.
    const QString name = second.mid(4, second.size() - 4 - int(qstrlen(".b.jpg.dnp")));
    EXPECT_TRUE(name.startsWith("Cam 7 (ISO400")) << name.toStdString();
    EXPECT_TRUE(name.contains("; Q")) << "the quality goes into the name: " << name.toStdString();
    EXPECT_TRUE(profiles.contains("out/" + name + ".dnp")) << profiles.join(", ").toStdString();
    for (const QString& file : profiles) {
        // A new object for each file, so values from the previous profile cannot satisfy the
        // checks.
        NoiseProfile profile;
        ASSERT_EQ(LoadProfile(temp.filePath(file), profile), 0);
        EXPECT_STREQ(profile.deviceName, "Acme Cam 7");
        EXPECT_FALSE(profile.exif.Empty());
        EXPECT_GT(profile.Quality(), 0.0f);
    }
}

TEST_F(BatchProfilerNames, ExifTextsThatLookLikePathsStayInsideTheOutputFolder)
{
    ScopedModalResponder scope(&responder);
    // Taken literally, the model "../../x" would lead from out/sub up to the temporary folder
    // itself, where AllProfiles would still find the file.
    ASSERT_TRUE(WriteJpegWithExif(src + "/sub/c.jpg", NoisyTarget(ShotWidth, ShotHeight, 5.0, 31),
                                  ExifBlock("Acme", "../../x", 200)));
    // Here the slash would put the profile into an extra folder, out/a.
    ASSERT_TRUE(WriteJpegWithExif(src + "/d.jpg", NoisyTarget(ShotWidth, ShotHeight, 5.0, 32),
                                  ExifBlock("Acme", "a/b", 200)));
    BatchProfilerDialog dialog(nullptr);
    Run(dialog);
    EXPECT_EQ(LogLines(dialog).count("Profile saved"), 2) << dialog.logTextEdit->toPlainText().toStdString();
    const QStringList profiles = AllProfiles();
    ASSERT_EQ(profiles.size(), 2) << profiles.join(", ").toStdString();
    EXPECT_TRUE(profiles[0].startsWith("out/")) << profiles[0].toStdString();
    EXPECT_TRUE(profiles[1].startsWith("out/sub/")) << profiles[1].toStdString();
    // Slashes count the folder levels: "out/sub/name.dnp" has two and "out/name.dnp" one. Any more
    // would mean that an EXIF text had been used as a path.
    for (const QString& file : profiles)
        EXPECT_EQ(file.count('/'), file.startsWith("out/sub/") ? 2 : 1) << file.toStdString();
}

TEST_F(BatchProfilerNames, UnmakeableOutputSubfolderIsLoggedAndTheBatchGoesOn)
{
    ScopedModalResponder scope(&responder);
    ASSERT_TRUE(WritePng(src + "/A/B/target.png", NoisyTarget(ShotWidth, ShotHeight, 5.0, 41)));
    ASSERT_TRUE(WritePng(src + "/top.png", NoisyTarget(ShotWidth, ShotHeight, 5.0, 42)));
    // out/A is a regular file, so out/A/B cannot be made (also for root).
    ASSERT_TRUE(WriteBytes(out + "/A", "in the way"));
    BatchProfilerDialog dialog(nullptr);
    Run(dialog);
    const QStringList log = LogLines(dialog);
    EXPECT_TRUE(log.contains("Couldn''t create folder: " + QDir::toNativeSeparators(out + "/A/B")))
        << dialog.logTextEdit->toPlainText().toStdString();
    // One of the two shots is saved, and the closing line is the normal one, so a failed folder
    // costs only its own shot.
    EXPECT_EQ(log.count("Profile saved"), 1);
    EXPECT_EQ(log.last(), "Building finished");
    EXPECT_TRUE(QFileInfo::exists(out + "/top.png.dnp"));
    // The list covers the whole temporary folder, so the nested shot's profile was not put
    // somewhere else instead.
    EXPECT_EQ(AllProfiles(), QStringList{"out/top.png.dnp"});
}

TEST_F(BatchProfilerNames, TreeWithoutShotsShowsABoxAndLogsNothing)
{
    ScopedModalResponder scope(&responder);
    ASSERT_TRUE(WriteBytes(src + "/notes/readme.txt", "no images here"));
    ASSERT_TRUE(WriteBytes(src + "/shot.raw", "not a listed type"));
    BatchProfilerDialog dialog(nullptr);
    // Run() is not used, as no output folder is needed: the dialog starts out set to save beside
    // the shots.
    dialog.sourceFolderEdit->setDir(src);
    dialog.show();
    dialog.startButton->click();
    ASSERT_TRUE(WaitForBatch(dialog));
    // Must stop the test on failure, because last() needs at least one recorded box.
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Information");
    EXPECT_TRUE(responder.last().text.contains("No test images found in input dir."))
        << responder.last().text.toStdString();
    EXPECT_TRUE(dialog.logTextEdit->toPlainText().isEmpty());
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Close");
}

} // namespace
