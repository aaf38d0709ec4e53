/*
 * Runs DNThread jobs directly, with no DVTask around them, and checks what a finished or stopped
 * run leaves behind: its booked volumes, progress, result code and copy of the profile. A test
 * fills a source picture, builds a thread from the fixture's profile and preset, starts it and
 * reads the results once wait() has returned. Where a run must be seen midway, a latch is armed
 * before the start, awaited, and released before wait(), which would otherwise run into its time
 * limit.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DNThread.h"
#include "tasks/OutputImage.h"
#include "tasks/TestLatch.h"
#include "tasks/TaskTestUtil.h"

namespace {

// GoogleTest builds a new fixture object per test, so a test may change the profile without
// touching the next one; the temporary folder is shared.
struct EngineThreadTest : ::testing::Test {
    void SetUp() override { SharedTestFolder(); }

    NoiseProfile profile;
    FilterPreset preset;
    MatchingPriorities priorities;

    // The three flags choose the build, tune and filter steps of one combined run. The tests pass
    // a null out only when the filter step is off.
    void startCombined(DNThread& t, Dovrin::ImageIO* source, OutputImage* out, bool build, bool tune, bool filter)
    {
        t.startFilter(source, out, BitDepth8, build, tune, filter, false, 0, priorities, QString(), QString(), false);
    }
};

// Returns the bytes of the saved profile file, so two profiles can be compared whole and not field
// by field. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
QByteArray ProfileBytes(const NoiseProfile& p, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    EXPECT_EQ(p.Save(name.constData(), true), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace

TEST_F(EngineThreadTest, CombinedRunWithoutStepsDeclaresNothingAndSucceeds)
{
    Dovrin::ImageIO source;
    FillNoisy(source, 96, 64, 8.0, 1);
    DNThread t(DNThread::FilterAll, profile, preset);
    startCombined(t, &source, nullptr, false, false, false);
    ASSERT_TRUE(t.wait(60000));
    EXPECT_EQ(t.profileVolume(), 0);
    EXPECT_EQ(t.filterVolume(), 0);
    // With no volume booked, progress stays at 0 although the run has ended and succeeded, so 1 is
    // not a test for "finished".
    EXPECT_EQ(t.progress(), 0.0f);
    EXPECT_TRUE(t.succeeded());
}

TEST_F(EngineThreadTest, FilterOnlyRunHasNoProfileSideAndFillsTheOutput)
{
    Dovrin::ImageIO source;
    FillNoisy(source, 96, 64, 8.0, 2);
    OutputImage output(900);
    DNThread t(DNThread::FilterAll, profile, preset);
    startCombined(t, &source, &output, false, false, true);
    ASSERT_TRUE(t.wait(60000));
    EXPECT_TRUE(t.succeeded());
    EXPECT_EQ(t.profileVolume(), 0);
    EXPECT_GT(t.filterVolume(), 0);
    EXPECT_EQ(t.profileProgress(), 0.0f);
    EXPECT_FLOAT_EQ(t.filterProgress(), 1.0f);
    EXPECT_TRUE(output.hasResult());
    EXPECT_EQ(output.image()->width, 96);
}

TEST_F(EngineThreadTest, NarrowInputGivesCodeTwoWithoutAreaSearch)
{
    Dovrin::ImageIO source;
    // Just the width is small: 127 by 4000 is 508000 pixels, over ten times the 49152 of the 256
    // by 192 pictures profiled below, so code 2 comes from the narrow side and not from too few
    // pixels.
    FillNoisy(source, 127, 4000, 8.0, 3);
    DNThread t(DNThread::FilterAll, profile, preset);
    startCombined(t, &source, nullptr, true, false, false);
    ASSERT_TRUE(t.wait(60000));
    EXPECT_EQ(t.profilingCode(), 2);
    EXPECT_FALSE(t.succeeded());
    EXPECT_TRUE(t.foundArea().isNull());
    // The build step was booked whole although nothing was searched.
    EXPECT_FLOAT_EQ(t.profileProgress(), 1.0f);
    EXPECT_EQ(t.profileCopy().hasProfile, profile.hasProfile);
}

TEST_F(EngineThreadTest, BuildAndFilterHeldAtFilterStepReportsPartialProgress)
{
    Dovrin::ImageIO source;
    FillNoisy(source, 256, 192, 10.0, 4);
    OutputImage output(901);
    DNThread t(DNThread::FilterAll, profile, preset);
    bool prepared = false;
    // Without a receiver object the lambda runs directly in the thread that emits the signal;
    // prepared is read after wait() has returned.
    QObject::connect(&t, &DNThread::finishedPreparingProfileInBG, [&] { prepared = true; });
    TestLatch::Arm("DNThread::filterStep");
    startCombined(t, &source, &output, true, false, true);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    // The build step is complete and the filter step has not begun, so the total combines a side
    // at 1 with a side at 0 and must lie strictly between them.
    const float p = t.progress();
    EXPECT_GT(p, 0.0f);
    EXPECT_LT(p, 1.0f);
    EXPECT_FLOAT_EQ(t.profileProgress(), 1.0f);
    EXPECT_EQ(t.filterProgress(), 0.0f);
    TestLatch::Release("DNThread::filterStep");
    ASSERT_TRUE(t.wait(60000));
    EXPECT_TRUE(t.succeeded());
    EXPECT_FLOAT_EQ(t.progress(), 1.0f);
    // The test leaves open which of the three codes comes out; the run goes on to filter and
    // succeeds with any of them.
    EXPECT_EQ(t.profilingCode() == 0 || t.profilingCode() == 3 || t.profilingCode() == 4, true);
    EXPECT_EQ(t.profileCopy().sourceFingerprint, source.contentFingerprint);
    EXPECT_FALSE(t.foundArea().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return prepared; }));
}

TEST_F(EngineThreadTest, StopBeforeStartEndsAtOnceFailed)
{
    Dovrin::ImageIO source;
    FillNoisy(source, 256, 192, 10.0, 5);
    OutputImage output(902);
    DNThread t(DNThread::FilterAll, profile, preset);
    // The stop comes before the start, so starting must not clear the request. All three steps are
    // asked for, yet no volume is booked on either side.
    t.requestStop();
    EXPECT_TRUE(t.stopRequested());
    startCombined(t, &source, &output, true, true, true);
    ASSERT_TRUE(t.wait(60000));
    EXPECT_FALSE(t.succeeded());
    EXPECT_EQ(t.profileVolume() + t.filterVolume(), 0);
    EXPECT_FALSE(output.hasResult());
}

TEST_F(EngineThreadTest, TerminateThreadAndWaitDeliversTheOwnersFinishSlotOnce)
{
    DNThread* none = nullptr;
    TerminateThreadAndWait(&none, nullptr);
    EXPECT_EQ(none, nullptr);

    Dovrin::ImageIO source;
    FillNoisy(source, 64, 64, 8.0, 6);
    QObject owner;
    QObject other;
    int ownerCalls = 0;
    int otherCalls = 0;
    auto* t = new DNThread(DNThread::FilterAll, profile, preset);
    // Queued calls wait in the test thread's event queue, and wait() does not process events, so
    // both counters are still 0 when the thread has ended.
    QObject::connect(t, &QThread::finished, &owner, [&] { ++ownerCalls; }, Qt::QueuedConnection);
    QObject::connect(t, &QThread::finished, &other, [&] { ++otherCalls; }, Qt::QueuedConnection);
    startCombined(*t, &source, nullptr, false, false, false);
    ASSERT_TRUE(t->wait(60000));
    EXPECT_EQ(ownerCalls, 0);
    TerminateThreadAndWait(&t, &owner);
    EXPECT_EQ(ownerCalls, 1);
    // Only the owner's queued calls ran inside.
    EXPECT_EQ(otherCalls, 0);
    // The owner's call was used up inside TerminateThreadAndWait, so this pass delivers just the
    // other object's and the owner's count stays at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(ownerCalls, 1);
    EXPECT_EQ(otherCalls, 1);
    delete t;
}

TEST_F(EngineThreadTest, AutoProfileStoppedMidwayRestoresTheProfile)
{
    Dovrin::ImageIO whole;
    FillNoisy(whole, 256, 192, 10.0, 8);
    Image area;
    ASSERT_TRUE(whole.CopyRect(0, 0, 256, 192, area, BitDepth8));
    // Recognisable values, so that a copy merely reset to an empty profile would not match the
    // bytes saved here.
    profile.colourSpace = 1;
    std::snprintf(profile.deviceName, sizeof profile.deviceName, "%s", "Before");
    const QByteArray before = ProfileBytes(profile, SharedTestFolder().path("before.dnp"));

    DNThread t(DNThread::AutoProfile, profile, preset);
    TestLatch::Arm("DNThread::autoProfileTune");
    t.startAutoProfile(&area, &whole);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::autoProfileTune"));
    // The build step has changed the thread's copy by now.
    EXPECT_NE(t.profileCopy().hasProfile, profile.hasProfile);
    // The stop is requested while the worker is still held; after the release, tuning could finish
    // before the request arrived.
    t.requestStop();
    TestLatch::Release("DNThread::autoProfileTune");
    ASSERT_TRUE(t.wait(60000));
    EXPECT_FALSE(t.succeeded());
    EXPECT_EQ(ProfileBytes(t.profileCopy(), SharedTestFolder().path("after.dnp")), before);
}

TEST_F(EngineThreadTest, SingleStepJobsBookTheirVolumes)
{
    Dovrin::ImageIO source;
    FillNoisy(source, 128, 128, 10.0, 9);
    Image freq;
    freq.Allocate(128, 128, BitDepth8, false, false, false);
    DNThread t(DNThread::FreqImage, profile, preset);
    t.startFreqImage(&source, 0, &freq);
    ASSERT_TRUE(t.wait(60000));
    EXPECT_TRUE(t.succeeded());
    EXPECT_EQ(t.profileVolume(), 0);
    // The whole job counts as one unit on the filter side and none on the profile side, so
    // finishing it gives 1 of 1.
    EXPECT_EQ(t.filterVolume(), 1);
    EXPECT_FLOAT_EQ(t.progress(), 1.0f);
}
