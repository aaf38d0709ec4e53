#include <QDir>
#include <atomic>
#include <thread>

#include "queue/QueueTestUtil.h"
#include "tasks/SwapFolder.h"
#include "tasks/SwapUnswapThread.h"

namespace {

// A swap manager of its own over tasks that hold only their file's facts.
struct SwapTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SwapManager> swap;

    void SetUp() override
    {
        SharedTestFolder();
        ResetQueueOptions();
        swap.reset(new SwapManager(nullptr));
        gSwapManager = swap.get();
    }
    void TearDown() override
    {
        gSwapManager = nullptr;
        swap.reset();
    }
    std::unique_ptr<QueueTask> task(const QString& name, int w = 96, int h = 80)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteNoisyPng(path, w, h));
        std::unique_ptr<QueueTask> t(new QueueTask);
        t->pendingAutoProfile = true;
        EXPECT_EQ(t->Init(path, InitTaskParams(), false, true, false, nullptr), 0);
        return t;
    }
    bool idle()
    {
        return WaitUntil([this] { return swap->worker()->isIdle(); }, 20000);
    }
};

}  // namespace

TEST_F(SwapTest, LocksAreCountedAndTheLastReleaseWritesOut)
{
    auto t = task("a.png");
    ASSERT_FALSE(t->source()->HoldsPixels());
    swap->lock(t.get(), true, 3, nullptr);
    EXPECT_TRUE(t->source()->HoldsPixels());
    EXPECT_TRUE(swap->isInMemory(t.get(), true));
    swap->lock(t.get(), true, 0, nullptr);
    EXPECT_EQ(swap->lockCount(t.get(), true), 2);
    swap->release(t.get(), true, nullptr);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(t->source()->HoldsPixels());
    swap->release(t.get(), true, nullptr);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(t->source()->HoldsPixels());
    EXPECT_TRUE(t->HasSrcImage());
    EXPECT_FALSE(swap->isInMemory(t.get(), true));
    // A release without a lock does nothing.
    swap->release(t.get(), true, nullptr);
    EXPECT_EQ(swap->lockCount(t.get(), true), 0);
    swap->taskDeleted(t.get());
}

TEST_F(SwapTest, ATokenReleasedBeforeItsLockMakesTheLockANoOp)
{
    auto t = task("b.png");
    SwapManager::Token token;
    swap->release(t.get(), true, &token);
    EXPECT_TRUE(token.released);
    EXPECT_FALSE(token.locked);
    swap->lock(t.get(), true, 3, &token);
    EXPECT_FALSE(token.locked);
    EXPECT_EQ(swap->lockCount(t.get(), true), 0);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(t->source()->HoldsPixels());

    // In the usual order the token's release gives its lock back once.
    SwapManager::Token second;
    swap->lock(t.get(), true, 0, &second);
    EXPECT_TRUE(second.locked);
    EXPECT_EQ(swap->lockCount(t.get(), true), 1);
    swap->release(t.get(), true, &second);
    swap->release(t.get(), true, &second);
    EXPECT_EQ(swap->lockCount(t.get(), true), 0);

    // Released twice (cancelled, then ending on its own) while another job
    // holds the source: the other job's lock stays and the pixels with it.
    SwapManager::Token thumb;
    swap->lock(t.get(), true, 3, &thumb);
    swap->lock(t.get(), true, 3, nullptr);
    EXPECT_EQ(swap->lockCount(t.get(), true), 2);
    swap->release(t.get(), true, &thumb);
    swap->release(t.get(), true, &thumb);
    EXPECT_EQ(swap->lockCount(t.get(), true), 1);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(t->source()->HoldsPixels());
    swap->release(t.get(), true, nullptr);
    swap->taskDeleted(t.get());
}

TEST_F(SwapTest, PrefetchRespectsThePixelLimitInSixtyFourBits)
{
    auto t = task("c.png");
    ASSERT_TRUE(idle());
    struct Case {
        int64_t width, height;
        bool resident;
    } cases[] = {
        {20971521, 1, false},
        {65536, 65536, false},  // 2^32 pixels: zero in 32-bit arithmetic
        {4096, 5120, true},     // exactly 20,971,520
    };
    for (const Case& c : cases) {
        t->source()->width = c.width;
        t->source()->height = c.height;
        swap->prefetch(t.get(), true);
        EXPECT_EQ(swap->isResident(t.get(), true), c.resident) << c.width << "x" << c.height;
        ASSERT_TRUE(idle());
    }
    // The read-ahead loaded the file again; a lock finds it resident and
    // queues nothing more.
    EXPECT_TRUE(t->source()->HoldsPixels());
    swap->lock(t.get(), true, 3, nullptr);
    EXPECT_FALSE(swap->isResident(t.get(), true));
    EXPECT_TRUE(t->source()->HoldsPixels());
    // Locking another image of the kind writes the resident one out again.
    auto u = task("d.png");
    swap->release(t.get(), true, nullptr);
    ASSERT_TRUE(idle());
    swap->prefetch(t.get(), true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(swap->isResident(t.get(), true));
    swap->lock(u.get(), true, 3, nullptr);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(t->source()->HoldsPixels());
    EXPECT_TRUE(u->source()->HoldsPixels());
    swap->taskDeleted(t.get());
    swap->taskDeleted(u.get());
}

TEST_F(SwapTest, ForgettingATaskWaitsForItsWriteOut)
{
    auto t = task("e.png");
    swap->lock(t.get(), true, 3, nullptr);
    TestLatch::Arm("SwapUnswapThread::job");
    swap->release(t.get(), true, nullptr);
    ASSERT_TRUE(TestLatch::WaitHeld("SwapUnswapThread::job"));
    std::atomic<bool> returned{false};
    std::thread forget([&] {
        swap->taskDeleted(t.get());
        returned = true;
    });
    QThread::msleep(250);
    EXPECT_FALSE(returned.load());
    TestLatch::Release("SwapUnswapThread::job");
    forget.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(swap->lockCount(t.get(), true), 0);
    EXPECT_TRUE(swap->worker()->isIdle());
}

// While the swap thread reads a source back it changes the image under the
// task (here: the file is gone, the source is emptied). The views must see
// either the task as it was or the outcome, never the half-way state: the
// presence, name, volume and EXIF copy they read meanwhile are those from
// before, at once; afterwards they say the image could not be loaded.
TEST_F(SwapTest, ViewsSeeTheSourceAsItWasWhileItIsReadBack)
{
    auto t = task("gone.png", 200, 150);
    const QString path = t->sourcePath();
    ASSERT_TRUE(t->HasSrcImage());
    const QString name = t->SrcImageName(true);
    const int64_t volume = t->ProcessingVolume(false);
    const QueueTaskState state = t->State();
    const Dovrin::ExifSummary exif = t->GetEXIFSummary();
    ASSERT_GT(volume, 0);

    ASSERT_TRUE(QFile::remove(path));
    TestLatch::Arm("QueueTask::sourceReadBack");
    swap->worker()->enqueue(t.get(), true, true);
    ASSERT_TRUE(TestLatch::WaitHeld("QueueTask::sourceReadBack"));
    // Under the views the source is already empty...
    EXPECT_FALSE(t->source()->allocated || t->source()->swappedOut);
    // ...and they still see it whole.
    EXPECT_TRUE(t->HasSrcImage());
    EXPECT_FALSE(t->couldNotLoad());
    EXPECT_EQ(t->SrcImageName(true), name);
    EXPECT_EQ(t->ProcessingVolume(false), volume);
    EXPECT_EQ(t->State(), state);
    const Dovrin::ExifSummary during = t->GetEXIFSummary();
    EXPECT_EQ(during.present, exif.present);
    EXPECT_EQ(during.width, exif.width);
    EXPECT_EQ(during.height, exif.height);
    TestLatch::Release("QueueTask::sourceReadBack");

    ASSERT_TRUE(idle());
    ASSERT_TRUE(WaitUntil([&] { return t->couldNotLoad(); }, 20000));
    EXPECT_FALSE(t->HasSrcImage());
    EXPECT_EQ(t->State(), Empty);
    EXPECT_EQ(t->SrcImageName(true), path);
    QString text, sortKey;
    QColor colour, background;
    t->GetInputStatus(text, sortKey, colour, background);
    EXPECT_EQ(text, QStringLiteral("could not load image"));
    swap->taskDeleted(t.get());
}

// Through the controller: a failed write latches the error, the queue thread
// refuses to run, the swap text shows, and resuming after the repair
// completes the work.
TEST_F(QueueFixture, FailedWriteLatchesTheErrorUntilResumed)
{
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    manager->addTasks(QStringList{image(QStringLiteral("a.png"))});
    QueueTask* a = task(0);
    ASSERT_TRUE(WaitUntil([&] { return a->State() == Done; }));
    ASSERT_TRUE(waitIdle());
    manager->suspendAll(false);
    manager->addTasks(QStringList{image(QStringLiteral("b.png"))});
    QueueTask* b = task(1);
    ASSERT_EQ(b->State(), Ready);

    SwapManager* swap = gSwapManager;
    ASSERT_NE(swap, nullptr);
    swap->lock(a, false, 3, nullptr);
    ASSERT_FALSE(swap->hasError());
    ASSERT_TRUE(a->outputImage()->image()->HoldsPixels());
    // The private swap folder goes away: no file can be made there, whoever runs.
    const QString folder = PrivateSwapFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    swap->release(a, false, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return swap->hasError(); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return !responder->boxes.isEmpty(); }, 20000));
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(responder->last().text.contains(QStringLiteral("Swapping image to the hard drive has failed.")) ||
                responder->last().headline.contains(QStringLiteral("Swapping image to the hard drive has failed.")));
    EXPECT_TRUE(a->outputImage()->image()->HoldsPixels());

    // The queue thread refuses to run while the error is latched.
    bool finished = false;
    bool ok = true;
    const auto c = QObject::connect(b, &DVTask::finishedFilterAll, [&](DVTask*, Bool success) {
        finished = true;
        ok = success;
    });
    b->StartFilterAll();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    QObject::disconnect(c);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b->State(), Ready);

    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    manager->resumeAll();
    EXPECT_FALSE(swap->hasError());
    ASSERT_TRUE(WaitUntil([&] { return b->State() == Done; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(swap->hasError());
    EXPECT_FALSE(a->outputImage()->image()->HoldsPixels());
}
