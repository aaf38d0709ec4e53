/*
 * Drives a DVTask through loading, profiling, filtering, saving and reloading with real files in
 * the shared test folder, and checks state and signals after each step. The fixture resets the
 * options and writes one noisy PNG of 256 x 192 before each test, so a test may change options
 * freely. Jobs are started, waited for through their finishing signal and only then inspected;
 * argument 1 of the finishing signals read here tells success. A profile is either built
 * beforehand or left pending for the filter job to build, and the filter run then works with it.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"

namespace {

struct TaskRoundTrip : ::testing::Test {
    void SetUp() override
    {
        SharedTestFolder();
        ResetTestOptions();
        input = SharedTestFolder().path("noisy.png");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // input file.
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
    // The area is the whole 256 x 192 source. The task is busy as soon as the call returns, and by
    // the time the signal has been seen it is idle again with no current thread.
    task.StartBuildProfile(task.source(), 0, 0, 256, 192, true);
    EXPECT_FALSE(task.IsIdle());
    ASSERT_TRUE(WaitUntil([&] { return built.count() == 1; }));
    EXPECT_TRUE(built.at(0).at(1).toBool());
    EXPECT_TRUE(task.IsIdle());
    EXPECT_EQ(task.currentThread(), nullptr);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginAutoProfile);
    // The profile carries the fingerprint of the image it was measured on, which ties it to this
    // source.
    EXPECT_EQ(task.profile()->sourceFingerprint, task.source()->contentFingerprint);
    EXPECT_TRUE(task.profile()->hasProfile);
    EXPECT_TRUE(task.profileModified());

    QSignalSpy filtered(&task, &DVTask::finishedFilterAll);
    task.StartFilterAll();
    EXPECT_FALSE(task.IsIdle());
    // The start returns before the job has reported, so a spy attached beforehand cannot miss the
    // signal.
    EXPECT_EQ(filtered.count(), 0);
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 1; }));
    EXPECT_TRUE(filtered.at(0).at(1).toBool());
    ASSERT_TRUE(task.outputImage()->hasResult());
    EXPECT_TRUE(task.outputImage()->isNotSaved());

    const QString out = SharedTestFolder().path("result.png");
    // PNG is lossless, so compression adds nothing to the error measured below. A good save also
    // clears the not-saved mark.
    ASSERT_EQ(task.outputImage()->saveToFile(out, 6, true, false, false).code, 0);
    EXPECT_FALSE(task.outputImage()->isNotSaved());
    Dovrin::ImageIO decoded;
    ASSERT_EQ(decoded.Load(QFile::encodeName(out).constData(), false, true).code, 0);
    EXPECT_EQ(decoded.width, 256);
    EXPECT_EQ(decoded.height, 192);
    Dovrin::ImageIO noisy;
    ASSERT_EQ(noisy.Load(QFile::encodeName(input).constData(), false, true).code, 0);
    // The filtered picture must keep less than half of the input's error. Both files are decoded
    // with the same arguments, so the two figures can be compared.
    EXPECT_LT(ErrorToClean(decoded), 0.5 * ErrorToClean(noisy));

    // Nothing pending and a result in place: the run succeeds untouched.
    QSignalSpy changed(task.outputImage(), &OutputImage::imageChanged);
    // The spy is attached after the first run, so a count of 0 means that this run left the
    // picture alone and did not write the same one again.
    task.StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 2; }));
    EXPECT_TRUE(filtered.at(1).at(1).toBool());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(task.outputImage()->hasResult());
}

// Smart profile with no profile to match: the task's own image is measured
// in a background thread, and the area it was measured on is kept for the
// profile page to show.
TEST_F(TaskRoundTrip, SmartProfileWithNothingToMatchMeasuresTheImage)
{
    // A new temporary folder is empty, and it is deleted when this object goes out of scope, so it
    // has to live as long as the test.
    QTemporaryDir noProfiles;
    TestOptions().matchingFolder = noProfiles.path();
    TestOptions().matchFromImageFolder = true;
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    ASSERT_FALSE(task.profile()->hasProfile);

    QSignalSpy done(&task, &DVTask::finishedSmartProfile);
    QSignalSpy changed(&task, &DVTask::profileChanged);
    task.StartSmartProfile();
    EXPECT_FALSE(task.IsIdle());
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.at(0).at(1).toBool());
    EXPECT_TRUE(task.IsIdle());
    EXPECT_EQ(task.currentThread(), nullptr);
    EXPECT_TRUE(task.profile()->hasProfile);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginAutoProfile);
    EXPECT_EQ(task.profile()->sourceFingerprint, task.source()->contentFingerprint);
    // More than one change may be announced along the way, so only the last one is read.
    ASSERT_GE(changed.count(), 1);
    EXPECT_TRUE(changed.last().at(1).toBool());  // the profile's data changed

    QRect area;
    bool flag = false;
    // Handing out the area also clears it: the first call fills area and returns true, the second
    // returns false, so a caller must keep what it got.
    ASSERT_TRUE(task.TakeProfilingArea(area, flag));
    EXPECT_FALSE(area.isEmpty());
    EXPECT_TRUE(QRect(0, 0, 256, 192).contains(area));
    EXPECT_FALSE(task.TakeProfilingArea(area, flag));  // taken once

    // The profile measured on this image filters it.
    QSignalSpy filtered(&task, &DVTask::finishedFilterAll);
    task.StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return filtered.count() == 1; }));
    EXPECT_TRUE(filtered.at(0).at(1).toBool());
    EXPECT_TRUE(task.outputImage()->hasResult());
}

TEST_F(TaskRoundTrip, SaveProfileInvalidatesTheSharedMatcher)
{
    DVTask task;
    // The matcher is shared beyond this task, so it must start without a rescan request; otherwise
    // the checks below could not tell which save asked for one.
    ASSERT_FALSE(SharedProfileMatcher().RescanRequested());
    // A failed save leaves the matcher alone.
    EXPECT_NE(task.SaveProfile(SharedTestFolder().path("missing/dir/x.dnp")), 0);
    // The save reported an error, so there is no new profile for the matcher to find and the task
    // keeps its old profile name.
    EXPECT_FALSE(SharedProfileMatcher().RescanRequested());
    EXPECT_TRUE(task.profileName() == QStringLiteral("Custom profile"));

    const QString path = SharedTestFolder().path("mine.dnp");
    QSignalSpy changed(&task, &DVTask::profileChanged);
    // A good save asks the shared matcher to rescan, takes the path as the profile's name and
    // clears the modified mark. Listeners are told once, with argument 2 set for the name.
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
    // The status is read from this flag, so no profile has to be measured for the test.
    task.profile()->hasProfile = 1;
    float p = 0, f = 0;
    QString pt, ft;
    task.GetProgressStatus(p, f, pt, ft);
    // The figures double as states: 1.0 stands for ready and -1.0 for scheduled, while the -3.0 of
    // the empty task further down comes with texts that are not written at all.
    EXPECT_EQ(p, 1.0f);
    EXPECT_EQ(pt, QStringLiteral("Profile is ready"));
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(ft, QStringLiteral("Image filtration is scheduled"));

    // A pending auto profile outranks the profile already present: the figure falls from 1.0 to
    // -1.0.
    task.pendingAutoProfile = true;
    task.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(pt, QStringLiteral("Auto Profile is scheduled"));

    DVTask empty;
    // Known text goes in first, so that a text left alone can be told from one written as empty.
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
    // In UTF-8 the text is 60 x 2 = 120 bytes long; 25 characters of 2 bytes fill the 50 bytes
    // exactly.
    EXPECT_EQ(std::strlen(task.profile()->deviceName), 50u);
    EXPECT_EQ(QString::fromUtf8(task.profile()->deviceName), QString(25, QChar(0x00E9)));
    // "a" + 300 two-byte characters against 500 bytes.
    const QString longText = QStringLiteral("a") + QString(300, QChar(0x00E9));
    task.SetDeviceMode(longText);
    // The single leading byte makes the pairs end on odd counts: 1 + 2 x 249 = 499. One more
    // character would bring it to 501, so it is dropped whole.
    EXPECT_EQ(std::strlen(task.profile()->exifText), 499u);
    EXPECT_TRUE(QString::fromUtf8(task.profile()->exifText).endsWith(QChar(0x00E9)));
    EXPECT_TRUE(task.profileModified());
}

TEST_F(TaskRoundTrip, ProfileUpdatesNotifyOnceAtTheEndAndClearPendingWork)
{
    DVTask task;
    QSignalSpy changed(&task, &DVTask::profileChanged);
    task.pendingAutoProfile = true;
    // Changes made between Begin and End are held back: two values are set without a signal, and
    // the closing End sends one for both.
    task.BeginProfileUpdate();
    task.SetEqualizerValue(0, 2, 1.5f, 1, 0, 0);
    task.SetEqualizerValue(1, 3, 0.5f, 0, 0, 0);
    EXPECT_EQ(changed.count(), 0);
    // A first argument of 3 is refused with a null pointer, and the open update goes on.
    EXPECT_EQ(task.SetEqualizerValue(3, 0, 1.0f, 0, 0, 0), nullptr);
    task.EndProfileUpdate(true);
    EXPECT_EQ(changed.count(), 1);
    // The manual edit replaces the scheduled measurement. If the flag stayed set, the next filter
    // job would build an auto profile over the values just entered.
    EXPECT_FALSE(task.pendingAutoProfile);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginManual);
    task.EndProfileUpdate(true);  // depth 0: nothing
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TaskRoundTrip, EmptyDefaultOutputFolderUsesTheSourceFolder)
{
    // Type 1 selects the folder in defaultOutputFolder; while that is empty, the name falls back
    // to the source's folder.
    TestOptions().defaultOutputFolderType = 1;
    TestOptions().defaultOutputFolder.clear();
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    EXPECT_EQ(task.outputImage()->fileName(), SharedTestFolder().path("noisy_filtered.jpg"));
    const QString other = SharedTestFolder().path("out");
    // The trailing slash must not be doubled when the name is joined. Loading the same image again
    // makes the task work out its output name anew from the changed option.
    TestOptions().defaultOutputFolder = other + QStringLiteral("/");
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    EXPECT_EQ(task.outputImage()->fileName(), other + QStringLiteral("/noisy_filtered.jpg"));
}

TEST_F(TaskRoundTrip, PendingAutoProfileIsBuiltInsideTheFilterJob)
{
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    task.pendingAutoProfile = true;
    float p = 0, f = 0;
    QString pt, ft;
    task.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(pt, QStringLiteral("Auto Profile is scheduled"));

    // Both signals write to one list, so their order is checked too: the profile must be announced
    // before the filter result made with it.
    std::vector<std::string> order;
    QObject::connect(&task, &DVTask::finishedPrepareProfileInBG, [&] { order.push_back("profile"); });
    QObject::connect(&task, &DVTask::finishedFilterAll, [&](DVTask*, Bool ok) {
        order.push_back(ok ? "filtered" : "failed");
    });
    task.StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order[0], "profile");
    EXPECT_EQ(order[1], "filtered");
    EXPECT_FALSE(task.pendingAutoProfile);
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginAutoProfile);
    EXPECT_TRUE(task.profile()->hasProfile);
    // A profile built inside the job is named after the source without its extension: noisy.png
    // gives "noisy".
    EXPECT_EQ(task.profileName(), QStringLiteral("noisy"));
    EXPECT_TRUE(task.outputImage()->hasResult());
    QRect area;
    bool flag = false;
    EXPECT_TRUE(task.TakeProfilingArea(area, flag));
    EXPECT_FALSE(area.isEmpty());
    EXPECT_FALSE(task.TakeProfilingArea(area, flag));
    task.GetProgressStatus(p, f, pt, ft);
    EXPECT_EQ(p, 1.0f);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(ft, QStringLiteral("Output image is ready"));
}

TEST_F(TaskRoundTrip, ProfileAndPresetFiles)
{
    // A separate task builds and saves the profile, so what the task under test holds later can
    // only have come from the file.
    DVTask builder;
    ASSERT_EQ(builder.LoadSrcImage(input).code, 0);
    QSignalSpy built(&builder, &DVTask::finishedBuildProfile);
    builder.StartBuildProfile(builder.source(), 0, 0, 256, 192, false);
    ASSERT_TRUE(WaitUntil([&] { return built.count() == 1; }));
    ASSERT_TRUE(built.at(0).at(1).toBool());
    const QString profilePath = SharedTestFolder().path("built.dnp");
    ASSERT_EQ(builder.SaveProfile(profilePath), 0);

    DVTask task;
    QSignalSpy changed(&task, &DVTask::profileChanged);
    // A failed load is not silent: listeners still get one signal with the data and load arguments
    // set, so they must not take the load argument as a sign of success.
    EXPECT_NE(task.LoadProfile(SharedTestFolder().path("none.dnp"), false, false), 0);
    EXPECT_EQ(task.profileName(), QStringLiteral("Custom profile"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(1).toBool());   // data changed
    EXPECT_TRUE(changed.at(0).at(3).toBool());   // loaded
    EXPECT_FALSE(changed.at(0).at(5).toBool());  // description unchanged

    // The second argument, true here, goes with the origin OriginAutoMatch checked below. A loaded
    // profile keeps the fingerprint of the image it was measured on.
    ASSERT_EQ(task.LoadProfile(profilePath, true, false), 0);
    EXPECT_EQ(task.profileName(), profilePath);
    EXPECT_FALSE(task.profileModified());
    EXPECT_EQ(task.profileOrigin(), DVTask::OriginAutoMatch);
    EXPECT_TRUE(task.profile()->hasProfile);
    EXPECT_EQ(task.profile()->sourceFingerprint, builder.profile()->sourceFingerprint);

    // Presets: a failed load still invalidates the output; a saved preset
    // loads back.
    QSignalSpy preset(&task, &DVTask::presetChanged);
    EXPECT_NE(task.LoadPreset(SharedTestFolder().path("none.dfp")), 0);
    ASSERT_EQ(preset.count(), 1);
    EXPECT_TRUE(preset.at(0).at(1).toBool());
    FilterPreset changedSettings = *task.filterSettings();
    // 0.25 has an exact float form, so it can be compared without a tolerance after the trip
    // through the file.
    changedSettings.bandReduction[0] = 0.25f;
    task.SetFilterSettings(changedSettings, false);
    EXPECT_TRUE(task.presetModified());
    const QString presetPath = SharedTestFolder().path("mine.dfp");
    ASSERT_EQ(task.SavePreset(presetPath), 0);
    EXPECT_FALSE(task.presetModified());
    // The reset must first move the value away from 0.25, or the load after it would prove
    // nothing.
    task.ResetFilterSettings(true);
    EXPECT_NE(task.filterSettings()->bandReduction[0], 0.25f);
    ASSERT_EQ(task.LoadPreset(presetPath), 0);
    EXPECT_EQ(task.filterSettings()->bandReduction[0], 0.25f);
    EXPECT_EQ(task.presetName(), presetPath);
}
