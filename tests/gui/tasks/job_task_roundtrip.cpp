#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/ImageIO.h"
#include "noise/NoiseProfile.h"
#include "noise/ProfileMatcher.h"
#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"

namespace {

struct TaskRoundTrip : ::testing::Test {
    void SetUp() override
    {
        SharedTestFolder();
        ResetTestOptions();
        input = SharedTestFolder().path("noisy.png");
        ASSERT_TRUE(WriteNoisyPng(input, 256, 192, 12.0, 21));
    }
    QString input;
};

}  // namespace

TEST_F(TaskRoundTrip, BuildFilterSaveAndRunAgain)
{
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    EXPECT_EQ(task.SrcImageName(false), QStringLiteral("noisy.png"));
    // The output name goes beside the source with the suffix and default type.
    EXPECT_EQ(task.outputImage()->fileName(), SharedTestFolder().path("noisy_filtered.jpg"));

    QSignalSpy built(&task, &DVTask::finishedBuildProfile);
    task.StartBuildProfile(task.source(), 0, 0, 256, 192, true);
    EXPECT_FALSE(task.IsIdle());
    ASSERT_TRUE(WaitUntil([&] { return built.count() == 1; }));
    EXPECT_TRUE(built.at(0).at(1).toBool());
    EXPECT_TRUE(task.IsIdle());
    EXPECT_EQ(task.currentThread(), nullptr);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginAutoProfile);
    EXPECT_EQ(task.profile()->sourceFingerprint, task.source()->contentFingerprint);
    EXPECT_TRUE(task.profile()->hasProfile);
    EXPECT_TRUE(task.profileModified());

    QSignalSpy filtered(&task, &DVTask::finishedFilterAll);
    task.StartFilterAll();
    EXPECT_FALSE(task.IsIdle());
    EXPECT_EQ(filtered.count(), 0);
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 1; }));
    EXPECT_TRUE(filtered.at(0).at(1).toBool());
    ASSERT_TRUE(task.outputImage()->hasResult());
    EXPECT_TRUE(task.outputImage()->isNotSaved());

    const QString out = SharedTestFolder().path("result.png");
    ASSERT_EQ(task.outputImage()->saveToFile(out, 6, true, false, false).code, 0);
    EXPECT_FALSE(task.outputImage()->isNotSaved());
    Dovrin::ImageIO decoded;
    ASSERT_EQ(decoded.Load(QFile::encodeName(out).constData(), false, true).code, 0);
    EXPECT_EQ(decoded.width, 256);
    EXPECT_EQ(decoded.height, 192);
    Dovrin::ImageIO noisy;
    ASSERT_EQ(noisy.Load(QFile::encodeName(input).constData(), false, true).code, 0);
    EXPECT_LT(ErrorToClean(decoded), 0.5 * ErrorToClean(noisy));

    // Nothing pending and a result in place: the run succeeds untouched.
    QSignalSpy changed(task.outputImage(), &OutputImage::imageChanged);
    task.StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 2; }));
    EXPECT_TRUE(filtered.at(1).at(1).toBool());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(task.outputImage()->hasResult());
}

TEST_F(TaskRoundTrip, SaveProfileInvalidatesTheSharedMatcher)
{
    DVTask task;
    ASSERT_FALSE(SharedProfileMatcher().RescanRequested());
    // A failed save leaves the matcher alone.
    EXPECT_NE(task.SaveProfile(SharedTestFolder().path("missing/dir/x.dnp")), 0);
    EXPECT_FALSE(SharedProfileMatcher().RescanRequested());
    EXPECT_TRUE(task.profileName() == QStringLiteral("Custom profile"));

    const QString path = SharedTestFolder().path("mine.dnp");
    QSignalSpy changed(&task, &DVTask::profileChanged);
    ASSERT_EQ(task.SaveProfile(path), 0);
    EXPECT_TRUE(SharedProfileMatcher().RescanRequested());
    EXPECT_EQ(task.profileName(), path);
    EXPECT_FALSE(task.profileModified());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(2).toBool());  // name changed
}

TEST_F(TaskRoundTrip, ProgressStatusOfIdleTaskWithProfileAndNoResult)
{
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    task.profile()->hasProfile = 1;
    float p = 0, f = 0;
    QString pt, ft;
    task.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(p, 1.0f);
    EXPECT_EQ(pt, QStringLiteral("Profile is ready"));
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(ft, QStringLiteral("Image filtration is scheduled"));

    task.pendingAutoProfile = true;
    task.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(pt, QStringLiteral("Auto Profile is scheduled"));

    DVTask empty;
    pt = ft = QStringLiteral("untouched");
    empty.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(p, -3.0f);
    EXPECT_EQ(f, -3.0f);
    EXPECT_EQ(pt, QStringLiteral("untouched"));
    EXPECT_EQ(empty.SrcImageName(false), QStringLiteral("n/a"));
}

TEST_F(TaskRoundTrip, DeviceTextsAreCutAtWholeCharacters)
{
    DVTask task;
    // 60 two-byte characters: 50 bytes would cut the 25th in half.
    const QString text(60, QChar(0x00E9));
    task.SetDeviceName(text);
    EXPECT_EQ(std::strlen(task.profile()->deviceName), 50u);
    EXPECT_EQ(QString::fromUtf8(task.profile()->deviceName), QString(25, QChar(0x00E9)));
    // "a" + 300 two-byte characters against 500 bytes.
    const QString longText = QStringLiteral("a") + QString(300, QChar(0x00E9));
    task.SetDeviceMode(longText);
    EXPECT_EQ(std::strlen(task.profile()->exifText), 499u);
    EXPECT_TRUE(QString::fromUtf8(task.profile()->exifText).endsWith(QChar(0x00E9)));
    EXPECT_TRUE(task.profileModified());
}

TEST_F(TaskRoundTrip, ProfileUpdatesNotifyOnceAtTheEndAndClearPendingWork)
{
    DVTask task;
    QSignalSpy changed(&task, &DVTask::profileChanged);
    task.pendingAutoProfile = true;
    task.BeginProfileUpdate();
    task.SetEqualizerValue(0, 2, 1.5f, 1, 0, 0);
    task.SetEqualizerValue(1, 3, 0.5f, 0, 0, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(task.SetEqualizerValue(3, 0, 1.0f, 0, 0, 0), nullptr);
    task.EndProfileUpdate(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(task.pendingAutoProfile);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginManual);
    task.EndProfileUpdate(true);  // depth 0: nothing
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TaskRoundTrip, EmptyDefaultOutputFolderUsesTheSourceFolder)
{
    TestOptions().defaultOutputFolderType = 1;
    TestOptions().defaultOutputFolder.clear();
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    EXPECT_EQ(task.outputImage()->fileName(), SharedTestFolder().path("noisy_filtered.jpg"));
    const QString other = SharedTestFolder().path("out");
    TestOptions().defaultOutputFolder = other + QStringLiteral("/");
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    EXPECT_EQ(task.outputImage()->fileName(), other + QStringLiteral("/noisy_filtered.jpg"));
}
