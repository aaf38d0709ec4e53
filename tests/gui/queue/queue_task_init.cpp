/*
 * Drives a queue task from generated PNG files and checks its return codes, state, pending flags,
 * work volumes and messages. Images go in through Init or InitFromStartup; the flags, profile,
 * output image and save parameters then decide what State and ProcessingVolume answer. Filter runs
 * finish through a signal, so the tests wait for it in RunFilterAll. The fixture gives each test a
 * folder of its own, resets the queue options and answers message boxes through a responder that
 * records them. Task serial numbers are shared by the whole process, which makes the order of the
 * tests matter for the first one.
 */
#include <QFileInfo>
#include <cmath>

#include "shell/AppGlobals.h"
#include "shell/DVSystemData.h"
#include "shell/StartupRequest.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "queue/QueueTestUtil.h"
#include "widgets/MessageBoxes.h"

namespace {

struct TaskInit : ::testing::Test {
    QTemporaryDir dir;
    // Declared before scoped, which keeps a pointer to it: members are destroyed in reverse order,
    // so the responder outlives its user.
    QueueResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;

    void SetUp() override
    {
        SharedTestFolder();
        ResetQueueOptions();
        scoped.reset(new ScopedModalResponder(&responder));
    }
    // The default 96x80 is above the 40x40 minimum, so a test that doesn't care about size gets a
    // loadable image. The file is written anew at each call, also for a name already used.
    QString file(const QString& name, int w = 96, int h = 80)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteNoisyPng(path, w, h));
        return path;
    }
    // Written at the first call and reused by later calls in the same test.
    QString profile()
    {
        const QString path = dir.path() + QStringLiteral("/good.dnp");
        if (!QFile::exists(path)) {
            EXPECT_TRUE(WriteTestProfile(path));
        }
        return path;
    }
};

// Starts filtering and waits for the finished signal. False means either that the wait gave up or
// that the task reported failure.
bool RunFilterAll(QueueTask& task)
{
    bool finished = false;
    bool ok = false;
    // Connected before the start, so a signal sent from within StartFilterAll isn't missed. The
    // lambda writes to locals by reference, so it must be disconnected before this function
    // returns.
    const QMetaObject::Connection c =
        QObject::connect(&task, &DVTask::finishedFilterAll, [&](DVTask*, Bool success) {
            finished = true;
            ok = success;
        });
    task.StartFilterAll();
    const bool done = WaitUntil([&] { return finished; });
    QObject::disconnect(c);
    return done && ok;
}

}  // namespace

// Runs first: the serial numbers count up from the first task of the process.
TEST_F(TaskInit, SourceSwapFileNameHasTheStartCountDigitAndTheSerial)
{
    // Only the last digit of the start count goes into the file name: 27 gives the 7 in
    // DVsrc7-12.img.
    gSystemData->startCount = 27;
    std::unique_ptr<QueueTask> task;
    do
        task.reset(new QueueTask);
    while (task->serial() < 12);
    // The loop uses up serials until 12 is reached. If earlier tests had already made more tasks
    // than that, it would stop at its first task with a higher serial and fail here.
    ASSERT_EQ(task->serial(), 12);
    EXPECT_EQ(QFileInfo(task->srcSwapFile()).fileName(), QStringLiteral("DVsrc7-12.img"));
    // A file of that name left from an earlier run is deleted by a new task.
    task.reset();
    gSystemData->startCount = 0;
}

TEST_F(TaskInit, StateFollowsTheFlagsInOrder)
{
    QueueTask task;
    EXPECT_EQ(task.State(), Empty);
    InitTaskParams none;
    // Method 0 asks for no profile, so the task has an image but nothing to filter with and is
    // NotReady.
    none.profileMethod = 0;
    // Loaded whole: without a swap manager nothing brings the pixels in.
    ASSERT_EQ(task.Init(file("a.png", 640, 480), none, true, true, false, nullptr), 0);
    EXPECT_TRUE(task.HasSrcImage());
    EXPECT_EQ(task.State(), NotReady);
    // A pending profile step is enough for Ready: the run itself will make the profile that is
    // still absent.
    task.pendingAutoProfile = true;
    EXPECT_EQ(task.State(), Ready);
    task.pendingAutoProfile = false;
    task.pendingSmartProfile = true;
    EXPECT_EQ(task.State(), Ready);
    // Set while a smart profile is still pending, to show that the user's change is looked at
    // before the pending flags.
    task.setChangedByUser(true);
    EXPECT_EQ(task.State(), ChangedByUser);
    task.setChangedByUser(false);
    task.pendingSmartProfile = false;

    ASSERT_EQ(task.LoadProfile(profile(), false, true), 0);
    EXPECT_EQ(task.State(), Ready);
    ASSERT_TRUE(RunFilterAll(task));
    task.ClearRunMarkers();  // as the controller does after each run
    EXPECT_EQ(task.State(), Done);
    EXPECT_TRUE(task.IsDone());
    // A done task keeps its done state while the editor marks it changed.
    task.setChangedByUser(true);
    EXPECT_EQ(task.State(), Done);
    task.setChangedByUser(false);

    // A valid, unsaved output with auto-save on is not done: the next run saves.
    const QString out = dir.path() + QStringLiteral("/a_out.jpg");
    OutputImage::SaveParams save;
    save.autoSave = true;
    save.autoSaveSet = true;
    save.fileName = out;
    save.fileNameSet = true;
    ASSERT_TRUE(task.outputImage()->setSaveParams(save));
    ASSERT_TRUE(task.outputImage()->hasResult());
    EXPECT_EQ(task.State(), Ready);
    EXPECT_FALSE(task.IsDone());

    // That run's whole volume is the save, and it does not filter again.
    const int64_t f = task.engine()->FilterVolume(*task.source(), task.filterSettings());
    // The save is counted as a tenth of the filter volume in whole numbers, so a volume below 10
    // would make it 0 and the next check would prove little.
    ASSERT_GT(f / 10, 0);
    EXPECT_EQ(task.ProcessingVolume(true), f / 10);
    // The address of the result image is kept: a second filtering that made a new image would
    // change it.
    const Dovrin::ImageIO* before = task.outputImage()->image();
    const bool ran = RunFilterAll(task);
    ASSERT_TRUE(ran);
    EXPECT_EQ(task.outputImage()->image(), before);
    EXPECT_EQ(task.State(), DoneAndSaved);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(QueueTask::StateName(task.State()), QStringLiteral("DoneAndSaved"));
    EXPECT_EQ(task.StatusIconPath(), QStringLiteral(":/new/prefix1/StatusDoneAndSaved.png"));
}

TEST_F(TaskInit, ProcessingVolumesByPendingWork)
{
    QueueTask task;
    InitTaskParams none;
    none.profileMethod = 0;
    // No profile is asked for, so the only pending work is what the cases switch on.
    ASSERT_EQ(task.Init(file("v.png", 640, 480), none, false, true, false, nullptr), 0);
    const int64_t a = 48;
    const int64_t t = task.engine()->AutoFineTuneVolume(*task.source());
    const int64_t f = task.engine()->FilterVolume(*task.source(), task.filterSettings());
    ASSERT_GT(t, 0);
    // Above 10, the save's share f / 10 is at least 1 and shows in the last case.
    ASSERT_GT(f, 10);
    // With a = 48 the last term is floor(2.4) = 2, so the smart profile costs 50 + 2t before
    // filtering.
    const int64_t smart = a + 2 * t + int64_t(std::floor(0.05 * double(a)));
    // The run and whole volumes agree in all five cases, as no part of the work has been done yet.
    // A pending auto profile brings the fine-tune volume t with it, even with the fine-tune flag
    // off.
    struct Case {
        bool ap, aft, sp, autoSave;
        int64_t run, whole;
    } cases[] = {
        {false, false, false, false, f, f},
        {true, false, false, false, a + t + f, a + t + f},
        {false, true, false, false, t + f, t + f},
        {false, false, true, false, smart + f, smart + f},
        {true, false, false, true, a + t + f + f / 10, a + t + f + f / 10},
    };
    // One task serves all the cases, so each round sets all three flags and the auto-save anew and
    // nothing carries over.
    for (const Case& c : cases) {
        task.pendingAutoProfile = c.ap;
        task.pendingAutoFineTune = c.aft;
        task.pendingSmartProfile = c.sp;
        OutputImage::SaveParams save;
        save.autoSave = c.autoSave;
        save.autoSaveSet = true;
        task.outputImage()->setSaveParams(save);
        EXPECT_EQ(task.ProcessingVolume(true), c.run) << c.ap << c.aft << c.sp << c.autoSave;
        EXPECT_EQ(task.ProcessingVolume(false), c.whole) << c.ap << c.aft << c.sp << c.autoSave;
    }
}

TEST_F(TaskInit, SetUpFailuresGiveTheirCodesAndMessages)
{
    {
        QueueTask task;
        QueueTaskInitError error;
        // The width alone is one pixel short while the height is ample, so each side must reach
        // 40. The refused image isn't kept, and the task stays Empty.
        EXPECT_EQ(task.Init(file("narrow.png", 39, 2000), InitTaskParams(), false, true, false, &error), -6);
        EXPECT_EQ(error.message, QStringLiteral("Image is too small. It should be at least 40x40 pixels large."));
        EXPECT_FALSE(error.warning);
        EXPECT_EQ(task.State(), Empty);
    }
    {
        QueueTask task;
        QueueTaskInitError error;
        EXPECT_EQ(task.Init(dir.path() + QStringLiteral("/missing.png"), InitTaskParams(), false, true, false, &error),
                  -3);
        EXPECT_FALSE(error.warning);
        EXPECT_FALSE(error.message.isEmpty());
    }
    {
        // The default parameters leave the choice of profile to the options, which name a file
        // that doesn't exist. The image has loaded by then, so the failure is a warning and the
        // task is NotReady, not Empty.
        TestOptions().defaultProfileMethod = 3;
        TestOptions().defaultProfile = dir.path() + QStringLiteral("/none.dnp");
        QueueTask task;
        QueueTaskInitError error;
        EXPECT_EQ(task.Init(file("b.png"), InitTaskParams(), false, true, false, &error), -13);
        EXPECT_TRUE(error.message.startsWith(
            QStringLiteral("Bad default device noise profile (see menu Tools > Preferences > Defaults).\n\n")));
        EXPECT_TRUE(error.warning);
        EXPECT_EQ(task.State(), NotReady);
        // Given explicitly, the same file's failure has no defaults prefix.
        InitTaskParams params;
        params.profileMethod = 3;
        params.profileFile = dir.path() + QStringLiteral("/none.dnp");
        EXPECT_EQ(task.Init(file("b.png"), params, false, true, false, &error), -13);
        EXPECT_FALSE(error.message.startsWith(QStringLiteral("Bad default")));
        // The options outlive this block; left at 3, they would send a later Init with default
        // parameters to the absent profile again.
        TestOptions().defaultProfileMethod = 1;
    }
    {
        // An empty folder has nothing to match, which gives -12 and, again, a task that keeps its
        // image.
        QTemporaryDir empty;
        TestOptions().matchingFolder = empty.path();
        InitTaskParams params;
        params.profileMethod = 2;
        QueueTask task;
        QueueTaskInitError error;
        EXPECT_EQ(task.Init(file("c.png"), params, false, true, false, &error), -12);
        EXPECT_FALSE(error.message.isEmpty());
        EXPECT_EQ(task.State(), NotReady);
    }
    // Uncollected messages are shown at once.
    EXPECT_TRUE(responder.boxes.isEmpty());
    QueueTask task;
    // The failures above were each given an error object and opened no box. Here it is null and
    // the fourth argument is false, and the message appears as a box.
    EXPECT_EQ(task.Init(file("small.png", 30, 30), InitTaskParams(), false, false, false, nullptr), -6);
    ASSERT_EQ(responder.boxes.size(), 1);
}

TEST_F(TaskInit, StartupRequestPrecedence)
{
    const QString image = file("s.png");
    // A profile file is named in all three cases, but it is loaded only when neither automatic
    // method is asked for. Auto profile also beats smart profile when both are set.
    struct Case {
        bool autoMatch, autoProfile, smart;
        bool withProfile;
        bool expectAp, expectSp, expectValid;
    } cases[] = {
        {false, true, true, true, true, false, false},
        {false, false, true, true, false, true, false},
        {false, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        StartupRequest request;
        request.present = true;
        request.files << image;
        request.autoMatch = c.autoMatch;
        request.autoProfile = c.autoProfile;
        request.smartProfile = c.smart;
        if (c.withProfile)
            request.profileFile = profile();
        request.outputFile = dir.path() + QStringLiteral("/named.tif");
        QueueTask task;
        EXPECT_EQ(task.InitFromStartup(request, 0), 0);
        EXPECT_EQ(task.pendingAutoProfile, c.expectAp);
        EXPECT_EQ(task.pendingSmartProfile, c.expectSp);
        EXPECT_EQ(task.profile()->hasProfile != 0, c.expectValid);
        EXPECT_EQ(task.outputImage()->fileName(), request.outputFile);
        EXPECT_TRUE(task.source()->HoldsPixels());
    }
    // Auto Match wins over everything; its failure is shown at once.
    QTemporaryDir empty;
    TestOptions().matchingFolder = empty.path();
    StartupRequest request;
    request.present = true;
    request.files << image;
    request.autoMatch = true;
    request.autoProfile = true;
    QueueTask task;
    // The failed match doesn't fall back to the auto profile that was also requested.
    EXPECT_EQ(task.InitFromStartup(request, 0), -12);
    EXPECT_FALSE(task.pendingAutoProfile);
    // The responder is new for each test, so a count of one also shows that the three requests in
    // the loop opened no box.
    EXPECT_EQ(responder.boxes.size(), 1);
}

TEST_F(TaskInit, FileSourceReadBackAfterDeletionIsEmptyWithItsPath)
{
    const QString path = file("gone.png");
    QueueTask task;
    task.pendingAutoProfile = true;
    ASSERT_EQ(task.Init(path, InitTaskParams(), false, true, false, nullptr), 0);
    ASSERT_TRUE(task.source()->swappedOut);
    // Read back while the file exists: the pixels come from the file.
    EXPECT_EQ(task.SwapInSource(), 0);
    EXPECT_TRUE(task.source()->HoldsPixels());
    EXPECT_TRUE(task.SwapOutSource());
    EXPECT_FALSE(task.source()->HoldsPixels());
    // Having a source image and holding its pixels are separate: after a swap-out the task still
    // counts as having one.
    EXPECT_TRUE(task.HasSrcImage());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(task.SwapInSource(), 1);
    // Lets queued events run before the state is read.
    QCoreApplication::processEvents();
    // Empty comes before the pending flags: auto profile was requested above, yet a source that
    // can't be read back leaves nothing to be Ready for.
    EXPECT_EQ(task.State(), Empty);
    EXPECT_TRUE(task.couldNotLoad());
    // The path outlives the pixels, so the queue can still name the image that failed.
    EXPECT_EQ(task.SrcImageName(true), path);
    EXPECT_EQ(task.SrcImageName(false), QStringLiteral("gone.png"));
    QString text, key;
    QColor colour, background;
    task.GetInputStatus(text, key, colour, background);
    EXPECT_EQ(text, QStringLiteral("could not load image"));
    EXPECT_EQ(colour, QColor(255, 6, 5));
}
