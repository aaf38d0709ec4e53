// Auto Profile on the profile page: the search, the build job with its
// progress in the title while the window keeps working, the finished
// profile's quality and match, and the default profile method on a new
// source.

#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include "editor/ProfilePageTestKit.h"
#include <cstring>

#include "noise/filter/FilterEngine.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/support/TexturedPhotos.h"
#include "noise/support/MatchFixtures.h"
#include "tasks/TestLatch.h"

namespace {

// Runs the profile page's automatic methods in a ProfileWindow and follows them to the finished
// profile. Auto Profile first searches for an area, which becomes the page's selection, and then
// starts a build job on the task's thread, so tests wait for the search before the job. Announcing
// a new source starts the method chosen in the global options, which are therefore set beforehand.
// The last test repeats the job's steps on a FilterEngine and compares the noise levels.
int Percent(const QString& text)
{
    QString t = text;
    // Drops the percent sign: "87%" gives 87. Empty or non-numeric text gives 0.
    t.chop(1);
    return t.toInt();
}

TEST(ProfilePageAutoProfile, BuildsProfileWithProgressInTitleWhileEventsTurn)
{
    EditorTestEnv env;
    DVTask task;
    GiveNoisyGreySource(task, 512, 512);
    ProfileWindow window(&task);
    window.setTask(&task);
    ProfilePageSimpleSidePanel* panel = window.simplePanel();
    EXPECT_TRUE(panel->qualityLabel->text().isEmpty());

    int finished = 0;
    // One counter tells the outcomes apart: 1 is a single success, 100 a single failure, 101 one
    // of each.
    QObject::connect(&task, &DVTask::finishedBuildProfile, [&](DVTask*, Bool ok) { finished += ok ? 1 : 100; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The timer fires only while this thread's event loop turns, so the tick count shows whether
    // the window stays responsive.
    ticker.start(5);

    // Armed before the start, so the job can't run past this point before the test looks at the
    // title.
    TestLatch::Arm("DNThread::autoProfileTune");
    window.page->autoBuildProfile();
    ASSERT_TRUE(WaitForSearch(*window.page));
    EXPECT_TRUE(window.page->view()->hasSelection());
    EXPECT_TRUE(window.page->view()->isAutoSelection());
    ASSERT_TRUE(task.HasThread());
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::autoProfileTune"));
    // The job is held between building and fine-tuning: the title shows its
    // progress and the event loop keeps turning.
    const int ticksBefore = ticks;
    ASSERT_TRUE(WaitUntil([&] { return window.title.startsWith(QStringLiteral("Dovrin - Profiling: ")); }, 5000));
    // The condition is never true, so this simply processes events for 150 ms. At one tick per 5
    // ms about 30 are possible, which leaves wide slack for the more than 2 required.
    WaitUntil([] { return false; }, 150);
    EXPECT_GT(ticks - ticksBefore, 2);
    // Cuts off the 20 characters of the prefix: "Dovrin - Profiling: 40%" leaves "40%".
    const QString progress = window.title.mid(int(qstrlen("Dovrin - Profiling: ")));
    EXPECT_TRUE(progress.endsWith(QLatin1Char('%'))) << progress.toStdString();
    EXPECT_GE(Percent(progress), 0);
    EXPECT_LE(Percent(progress), 100);
    TestLatch::Release("DNThread::autoProfileTune");

    ASSERT_TRUE(WaitForJob(task));
    EXPECT_EQ(finished, 1);
    EXPECT_NE(task.profile()->hasProfile, 0);
    EXPECT_FALSE(window.title.contains(QStringLiteral("Profiling")));
    EXPECT_TRUE(window.titleInfos.last().startsWith(QStringLiteral("AP/")));
    EXPECT_GE(window.titleInfos.last().mid(3).toInt(), 0);
    ASSERT_TRUE(panel->qualityLabel->text().endsWith(QLatin1Char('%')));
    // Above 0 also rules out text that Percent can't read, since that gives 0.
    EXPECT_GT(Percent(panel->qualityLabel->text()), 0);
    EXPECT_EQ(panel->matchLabel->text(), QStringLiteral("(AP)"));
    EXPECT_EQ(window.advancedPanel()->matchLabel->text(), QStringLiteral("(AP)"));
    EXPECT_TRUE(window.profileToolbar()->autoFineTuneButton->isEnabled());
    // The queue's notice refreshes the toolbar's progress icon.
    window.emitTaskChangedEmittedByQueue();
    ASSERT_TRUE(window.profileToolbar()->progressIcons.contains(0));
    EXPECT_TRUE(window.profileToolbar()->progressIcons[0].iconFile.contains(QStringLiteral("/b")));
    EXPECT_EQ(window.profileToolbar()->progressIcons[0].toolTip, QStringLiteral("Profile is ready"));
}

// The page watches the task's jobs, and a filter job must not be taken for profiling.
TEST(ProfilePageAutoProfile, FilterJobShowsNoProfilingProgress)
{
    EditorTestEnv env;
    DVTask task;
    GiveNoisyGreySource(task, 256, 256);
    ProfileWindow window(&task);
    window.setTask(&task);
    TestLatch::Arm("DNThread::filterStep");
    task.StartFilter(true);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    // Cleared once the filter job is held, so the infos checked at the end date from that job.
    window.titleInfos.clear();
    // Half a second of event processing gives progress updates time to reach the title while the
    // job is held.
    WaitUntil([] { return false; }, 500);
    TestLatch::Release("DNThread::filterStep");
    ASSERT_TRUE(WaitForJob(task));
    for (const QString& info : window.titleInfos)
        EXPECT_FALSE(info.startsWith(QStringLiteral("Profiling"))) << info.toStdString();
}

TEST(ProfilePageAutoProfile, DefaultMethodAutoProfileRunsOnNewSourceNotOnTaskSwitch)
{
    EditorTestEnv env;
    // Method 1 is Auto Profile.
    TestOptions().defaultProfileMethod = 1;
    DVTask first, second;
    GiveNoisyGreySource(first, 300, 300);
    GiveNoisyGreySource(second, 300, 300, 8.0, false, 9);
    ProfileWindow window(&first);
    window.setTask(&first);
    // A task switch announces the source too, but is no new source (the
    // window itself shows the task's remembered page, 0).
    EXPECT_EQ(window.viewIndex, 0);
    EXPECT_FALSE(window.page->isAreaSearchRunning());
    EXPECT_FALSE(first.HasThread());
    window.setTask(&second);
    EXPECT_EQ(window.viewIndex, 0);
    // Counts the searches started, so one that had already ended would be noticed too.
    EXPECT_EQ(window.page->searches, 0);

    // Only this announcement counts as a new source: the view moves to 1 and one search and one
    // job run, for the current task.
    AnnounceSource(window);
    EXPECT_EQ(window.viewIndex, 1);
    ASSERT_TRUE(WaitForSearch(*window.page));
    EXPECT_EQ(window.page->searches, 1);
    ASSERT_TRUE(WaitForJob(second));
    EXPECT_NE(second.profile()->hasProfile, 0);
    EXPECT_EQ(first.profile()->hasProfile, 0);
}

// Method 2 with fine-tuning: Auto Match first, then Zedi Rere-Vaza whenever
// the profile holds data afterwards, also when the match failed and left an
// earlier profile.
TEST(ProfilePageAutoProfile, DefaultMethodAutoMatchThenZediWhenProfileHoldsData)
{
    struct Case {
        const char* name;
        bool matchingProfileInFolder;
        bool earlierProfile;
        // Whether the profile in use came from Auto Match; an earlier profile that was kept
        // doesn't count.
        bool expectLoaded;
        bool expectTune;
    };
    // In the third case the match fails and one box is shown, but the earlier profile still holds
    // data, so fine-tuning runs once.
    const Case cases[] = {
        {"match found", true, false, true, true},
        {"no match, no earlier profile", false, false, false, false},
        {"no match, earlier profile kept", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorTestEnv env;
        QTemporaryDir folder;
        matching::Shot shot;
        matching::Shot other;
        // A different camera model keeps this shot's profile from matching the task's picture. It
        // also lets the folder hold a profile in the cases without a match.
        other.model = "Q9";
        if (c.matchingProfileInFolder)
            matching::WriteProfile(QDir(folder.path()).filePath("zeta.dnp").toStdString(), &shot, 1);
        else
            matching::WriteProfile(QDir(folder.path()).filePath("other.dnp").toStdString(), &other, 1);
        // The matcher is shared between the cases; without this it could answer from the previous
        // case's folder.
        SharedProfileMatcher().Invalidate();
        DovrinOptions& o = TestOptions();
        o.defaultProfileMethod = 2;
        o.defaultAutoFineTune = true;
        // Restricts the search to the folder set below.
        o.matchFromImageFolder = false;
        o.matchingFolder = folder.path();

        DVTask task;
        ProfileWindow window(&task);
        window.setTask(&task);
        if (c.earlierProfile) {
            // A folder of its own, so Auto Match can't find the earlier profile. It is deleted at
            // the end of the block, after the task has loaded the profile.
            QTemporaryDir earlierDir;
            const QString earlier = QDir(earlierDir.path()).filePath("earlier.dnp");
            matching::WriteProfile(earlier.toStdString(), &other, 1);
            ASSERT_EQ(task.LoadProfile(earlier, false, false), 0);
        }
        GiveNoisyGreySource(task, 200, 200);
        // Set before the source is announced, because the match compares the picture's EXIF data
        // with the stored profiles.
        task.source()->exif = matching::Summary(shot);
        int tunes = 0;
        QObject::connect(&task, &DVTask::finishedAutoFineTune, [&](DVTask*, Bool) { ++tunes; });
        // In place before the announcement, which shows a box when nothing matches.
        FileModalResponder responder;
        ScopedModalResponder scope(&responder);
        AnnounceSource(window);
        EXPECT_EQ(window.viewIndex, 1);
        EXPECT_EQ(task.profileOrigin() == DVTask::OriginAutoMatch, c.expectLoaded);
        EXPECT_EQ(responder.boxes.size(), c.matchingProfileInFolder ? 0 : 1);
        // Checked straight after the announcement: by then the match is over and tuning, where
        // expected, has its thread.
        EXPECT_EQ(task.HasThread(), c.expectTune);
        // The result is not checked, since the second case starts no job.
        WaitForJob(task);
        EXPECT_EQ(tunes, c.expectTune ? 1 : 0);
    }
}

// On fine texture the profile reads texture as noise: the desktop's Auto
// Profile lowers it to the image's own noise after fine-tuning, exactly as
// the command-line program's Auto Profile does.
TEST(ProfilePageAutoProfile, TexturedAreaIsLimitedToNoiseLikeTheCommandLine)
{
    EditorTestEnv env;
    synthetic::Plane clean[3], noisy[3];
    textured::FurPlanes(256, 192, 50.0f, 71, clean);
    textured::AddCameraNoise(clean, 6.0f, 0.15f, 72, noisy);
    const std::unique_ptr<Image> photo = textured::ToImage8(noisy);
    DVTask task;
    // Sized for the copy below: 256 * 192 = 49152 bytes per plane, one byte per pixel.
    ASSERT_TRUE(task.source()->Allocate(256, 192, BitDepth8, false, false, false));
    for (int p = 0; p < 3; ++p)
        std::memcpy(task.source()->plane[p], photo->plane[p], 256 * 192);
    // The planes were written directly, so the fingerprint is renewed once they are complete.
    task.source()->UpdateFingerprint();
    ProfileWindow window(&task);
    window.setTask(&task);
    TestOptions().showProfilingWarnings = false;
    const QRect area(32, 32, 128, 128);
    // A selection made by hand, so the build uses this known area and the reference can be built
    // from the same one.
    window.page->view()->setSelection(area, false);
    window.page->autoBuildProfile();
    ASSERT_TRUE(WaitForJob(task));
    ASSERT_NE(task.profile()->hasProfile, 0);

    // Declared before the engine, which keeps a pointer to it and changes it in place through the
    // steps below.
    NoiseProfile reference;
    FilterEngine engine;
    engine.SetProfile(&reference);
    Image areaImage;
    // The build sees only the selected area, while fine-tuning and limiting work on the whole
    // source.
    ASSERT_TRUE(task.source()->CopyRect(area.x(), area.y(), area.width(), area.height(), areaImage, BitDepth8));
    ASSERT_EQ(engine.BuildProfile(areaImage, 1), 1);
    ASSERT_NE(engine.AutoFineTune(*task.source(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // A copy taken before the limit, which alters reference itself.
    NoiseProfile unlimited = reference;
    ASSERT_EQ(engine.LimitProfileToNoise(*task.source()), 1);

    float desktop = 0, limited = 0, before = 0, bands[4], c0, c1, c2;
    task.profile()->NoiseLevels(desktop, bands, c0, c1, c2);
    reference.NoiseLevels(limited, bands, c0, c1, c2);
    unlimited.NoiseLevels(before, bands, c0, c1, c2);
    // Makes sure the limit really lowers the level here; otherwise the comparison below would also
    // hold for a desktop job that skipped it.
    EXPECT_LT(limited, before);
    // The tolerance is relative: for a level of 5 the two may differ by 0.0005.
    EXPECT_NEAR(desktop, limited, 1e-4f * limited);
}

} // namespace
