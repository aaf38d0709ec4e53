/*
 * Checks how an OutputImage keeps its filtered picture through saving, swapping to disk and
 * settings changes, also while another thread is working on it. The fixture fills a source picture
 * and runs filter-only DNThread jobs into the output; the tests then call the output from the test
 * thread. For the overlapping cases a latch holds filterInto or swapOut halfway, the test acts,
 * and the latch is released before the thread is waited for or joined.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DNThread.h"
#include "tasks/OutputImage.h"
#include "tasks/TestLatch.h"
#include "tasks/TaskTestUtil.h"

namespace {

// The options are one object for the whole program, so SetUp puts them back to their defaults to
// keep one test's settings out of the next.
struct OutputImageTest : ::testing::Test {
    void SetUp() override
    {
        SharedTestFolder();
        ResetTestOptions();
        FillNoisy(source, 128, 96, 10.0, 41);
    }

    // Runs a filter-only job into the output.
    bool filter(OutputImage& output, bool latched = false)
    {
        // The thread is local and waited for without a time limit, so the result is in the output,
        // and no worker uses the source, when this returns.
        DNThread t(DNThread::FilterAll, profile, preset);
        t.startFilter(&source, &output, BitDepth8, false, false, true, false, 0, priorities, QString(), QString(),
                      false);
        if (latched)
            return true;
        t.wait();
        return t.succeeded();
    }

    // The folder is shared by the whole program, so a file left under the same name is removed
    // first; otherwise a save without overwrite permission could be refused.
    QString fresh(const QString& name)
    {
        const QString path = SharedTestFolder().path(name);
        QFile::remove(path);
        return path;
    }

    Dovrin::ImageIO source;
    NoiseProfile profile;
    FilterPreset preset;
    MatchingPriorities priorities;
};

}  // namespace

TEST_F(OutputImageTest, SavingOverItsOwnLastSaveNeedsNoOverwritePermission)
{
    OutputImage output(500);
    ASSERT_TRUE(filter(output));
    const QString path = fresh("own.jpg");
    ASSERT_EQ(output.saveToFile(path, 90, true, false, false).code, 0);
    EXPECT_EQ(output.savedName(), path);
    EXPECT_FALSE(output.isNotSaved());
    // Again, at another quality, overwriting still off.
    QSignalSpy params(&output, &OutputImage::saveParamsChanged);
    // The fourth argument is the overwrite permission. The file exists by now, but it is this
    // output's own last save, so it may be replaced with the permission off.
    EXPECT_EQ(output.saveToFile(path, 70, true, false, false).code, 0);
    EXPECT_EQ(output.jpegQuality(), 70);
    EXPECT_EQ(params.count(), 1);
    // Another existing file is not replaced without permission.
    const QString other = fresh("other.jpg");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    EXPECT_EQ(output.saveToFile(other, 90, true, false, false).code, Dovrin::SaveExists);
    QFile check(other);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
    // The refused save asked for quality 90; the quality stays at 70, so a refusal leaves the save
    // settings as they were.
    EXPECT_EQ(output.jpegQuality(), 70);
    EXPECT_EQ(output.saveToFile(other, 90, true, true, false).code, 0);
}

TEST_F(OutputImageTest, SaveParamsMarkNotSavedOnlyWhenTheFileWouldDiffer)
{
    OutputImage output(501);
    ASSERT_TRUE(filter(output));
    const QString path = fresh("params.jpg");
    ASSERT_EQ(output.saveToFile(path, 85, true, false, false).code, 0);
    ASSERT_FALSE(output.isNotSaved());

    // A value goes together with its own Set flag, so this changes automatic saving and leaves the
    // name and quality alone.
    OutputImage::SaveParams autoOnly;
    autoOnly.autoSave = true;
    autoOnly.autoSaveSet = true;
    QSignalSpy notSaved(&output, &OutputImage::notSavedChanged);
    ASSERT_TRUE(output.setSaveParams(autoOnly));
    EXPECT_TRUE(output.autoSaveOn());
    EXPECT_FALSE(output.isNotSaved());
    EXPECT_EQ(notSaved.count(), 0);

    OutputImage::SaveParams quality;
    // The file was written at 85, so 60 would give a different file and the output counts as not
    // saved, with one signal.
    quality.jpegQuality = 60;
    quality.jpegQualitySet = true;
    ASSERT_TRUE(output.setSaveParams(quality));
    EXPECT_TRUE(output.isNotSaved());
    EXPECT_EQ(notSaved.count(), 1);

    // Saved again, then the file is deleted on disk.
    ASSERT_EQ(output.saveToFile(path, 60, true, false, false).code, 0);
    ASSERT_FALSE(output.isNotSaved());
    ASSERT_TRUE(QFile::remove(path));
    // Empty parameters change no setting, yet the output turns to not saved because its file is
    // gone from the disk.
    ASSERT_TRUE(output.setSaveParams(OutputImage::SaveParams()));
    EXPECT_TRUE(output.isNotSaved());
}

TEST_F(OutputImageTest, ReadersKeepTheOldFrameAndSavingIsBusyWhileFiltering)
{
    OutputImage output(502);
    ASSERT_TRUE(filter(output));
    const uint32_t oldFingerprint = output.image()->contentFingerprint;
    const QString path = fresh("busy.png");

    // A second run into the same output, held inside filterInto.
    FillNoisy(source, 128, 96, 10.0, 42);
    TestLatch::Arm("OutputImage::filterInto");
    DNThread t(DNThread::FilterAll, profile, preset);
    t.startFilter(&source, &output, BitDepth8, false, false, true, false, 0, priorities, QString(), QString(), false);
    ASSERT_TRUE(TestLatch::WaitHeld("OutputImage::filterInto"));
    EXPECT_TRUE(output.isFiltering());
    EXPECT_EQ(output.saveToFile(path, 6, true, false, false).code, OutputImage::SaveBusy);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The engine fills a private image: the shown frame stays whole.
    ASSERT_TRUE(output.tryLockForRead());
    EXPECT_TRUE(output.image()->HoldsPixels());
    EXPECT_EQ(output.image()->contentFingerprint, oldFingerprint);
    // The read lock is given back before the latch opens, so the test holds nothing the run might
    // have to wait for.
    output.unlockRead();
    TestLatch::Release("OutputImage::filterInto");
    ASSERT_TRUE(t.wait(60000));
    EXPECT_TRUE(t.succeeded());
    ASSERT_TRUE(output.hasResult());
    EXPECT_NE(output.image()->contentFingerprint, oldFingerprint);
    EXPECT_EQ(output.saveToFile(path, 6, true, false, false).code, 0);
}

TEST_F(OutputImageTest, ASettingsChangeDuringAFilterRunDropsItsResult)
{
    OutputImage output(505);
    TestLatch::Arm("OutputImage::filterInto");
    DNThread t(DNThread::FilterAll, profile, preset);
    t.startFilter(&source, &output, BitDepth8, false, false, true, false, 0, priorities, QString(), QString(), false);
    ASSERT_TRUE(TestLatch::WaitHeld("OutputImage::filterInto"));
    // The change arrives while the run is inside filterInto, so its result would belong to old
    // settings: the run ends as failed and the output stays without a result.
    output.onFilterParamsChanged(false);
    TestLatch::Release("OutputImage::filterInto");
    ASSERT_TRUE(t.wait(60000));
    EXPECT_FALSE(t.succeeded());
    EXPECT_FALSE(output.hasResult());
    EXPECT_FALSE(output.isNotSaved());
}

TEST_F(OutputImageTest, ASettingsChangeDuringASwapOutStillInvalidates)
{
    OutputImage output(506);
    ASSERT_TRUE(filter(output));
    TestLatch::Arm("OutputImage::swapOut");
    bool swapped = false;
    // The latch blocks whoever calls swapOut(), so it runs on its own thread and leaves the test
    // thread free to open the latch. The variable swapped is read after join(), which orders the
    // two threads.
    std::thread swapper([&] { swapped = output.swapOut(); });
    ASSERT_TRUE(TestLatch::WaitHeld("OutputImage::swapOut"));
    // The image lock is busy: the change cannot drop the image now.
    output.onFilterParamsChanged(false);
    TestLatch::Release("OutputImage::swapOut");
    swapper.join();
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(output.hasResult());
    // Swapping in succeeds but brings back no pixels, since the picture went stale while it was
    // being written; its swap file is gone too.
    EXPECT_TRUE(output.swapIn());
    EXPECT_FALSE(output.image()->HoldsPixels());
    EXPECT_FALSE(QFileInfo::exists(output.swapName()));
    // Overwriting is allowed here, so the refusal comes from the missing pixels and not from an
    // existing file.
    EXPECT_EQ(output.saveToFile(fresh("stale.png"), 6, true, true, false).code, Dovrin::SaveNoPixels);
}

TEST_F(OutputImageTest, SwapOutAndInRoundTrip)
{
    OutputImage output(507);
    ASSERT_TRUE(filter(output));
    const uint32_t fingerprint = output.image()->contentFingerprint;
    ASSERT_TRUE(output.swapOut());
    EXPECT_FALSE(output.image()->HoldsPixels());
    const QFileInfo info(output.swapName());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(output.swapIn());
    EXPECT_TRUE(output.image()->HoldsPixels());
    // Computed again from the pixels that were read back; comparing the stored number alone would
    // not show that the picture itself survived.
    output.image()->UpdateFingerprint();
    EXPECT_EQ(output.image()->contentFingerprint, fingerprint);
    EXPECT_FALSE(QFileInfo::exists(output.swapName()));
    EXPECT_TRUE(output.hasResult());
}

TEST_F(OutputImageTest, AutoSaveIntoAnUncreatableFolderFails)
{
    OutputImage output(508);
    ASSERT_TRUE(filter(output));
    const QString blocker = fresh("blocker");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    OutputImage::SaveParams params;
    // The blocker is a plain file, so no folder can be made beneath it and the save has to fail.
    params.fileName = blocker + QStringLiteral("/sub/out.jpg");
    params.fileNameSet = true;
    params.autoSave = params.autoRemove = true;
    params.autoSaveSet = params.autoRemoveSet = true;
    ASSERT_TRUE(output.setSaveParams(params));
    // Both start at the opposite of the expected answer, so the checks fail if autoSave() does not
    // write them.
    bool attempted = false;
    bool saved = true;
    output.autoSave(attempted, saved);
    EXPECT_TRUE(attempted);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(output.saveFailed());
    // A failed attempt switches off automatic saving and removing, so it is not repeated by
    // itself.
    EXPECT_FALSE(output.autoSaveOn());
    EXPECT_FALSE(output.autoRemoveOn());
    EXPECT_TRUE(output.isNotSaved());

    // Into a folder that can be made, once.
    params.fileName = SharedTestFolder().path("made/auto.jpg");
    // Removed first, so that the automatic save has to make the folder itself.
    QDir(SharedTestFolder().path("made")).removeRecursively();
    ASSERT_TRUE(output.setSaveParams(params));
    output.autoSave(attempted, saved);
    EXPECT_TRUE(attempted);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(output.saveFailed());
    EXPECT_TRUE(QFileInfo::exists(params.fileName));
    EXPECT_FALSE(output.autoSaveOn());
    // Automatic saving works once per request: the flag is off again after the save. Since
    // attempted is still true from the call before, it turns false only if this call writes it.
    output.autoSave(attempted, saved);
    EXPECT_FALSE(attempted);
}
