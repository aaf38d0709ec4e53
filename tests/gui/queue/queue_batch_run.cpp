/*
 * Runs whole batches through the queue manager with real image files and a real profile. The
 * option defaults are set before the tasks are added, so new tasks pick up the profile and the
 * auto-save or auto-remove behaviour from them. The tests then wait for states reached by the
 * processing job and check the order of the run, the saved files, the reported status and a
 * suspend in the middle of a job.
 */
#include <QFileInfo>

#include "queue/QueueTestUtil.h"

namespace {

struct BatchRun : QueueFixture {
    // The widths differ, running from 96 to 128 in steps of 8, so the five files are not copies of
    // one image.
    QStringList five()
    {
        QStringList files;
        for (int i = 0; i < 5; ++i)
            files << image(QStringLiteral("b%1.png").arg(i), 96 + 8 * i, 80, 10 + unsigned(i));
        return files;
    }
};

bool Decodes(const QString& path)
{
    Dovrin::ImageIO image;
    // Kept in a variable so that the pointer given to Load() stays valid during the call.
    const QByteArray bytes = QFile::encodeName(path);
    return image.Load(bytes.constData(), false, true).code == 0 && image.width > 0;
}

}  // namespace

TEST_F(BatchRun, AutoSavedTasksAllFinishInViewOrderAndTheirFilesDecode)
{
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    TestOptions().defaultAutoSave = true;
    // Sorted by "#" descending: the last added runs first.
    manager->proxy()->sort(1, Qt::DescendingOrder);
    // Suspended while adding, so that no task starts early and all five can be seen in the Ready
    // state.
    manager->suspendAll(false);
    manager->addTasks(five());
    ASSERT_EQ(rows(), 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(task(i)->State(), Ready) << i;

    QList<int> order;
    QObject::connect(manager->model(), &QueueModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) {
        QueueTask* t = manager->model()->taskAt(a.row());
        // A task may report several changes while it is processing; only the first one puts its
        // row in the list.
        if (t != nullptr && t->State() == Processing && !order.contains(a.row()))
            order << a.row();
    });
    manager->resumeAll();
    // Read without running events in between, so resumeAll() must have started the first task by
    // the time it returns.
    QueueTask* first = manager->currentTask();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, task(4));
    // A second resume while processing starts nothing else.
    manager->resumeAll();
    EXPECT_EQ(manager->currentTask(), first);
    EXPECT_EQ(first->State(), Processing);

    ASSERT_TRUE(WaitUntil([this] {
        for (int i = 0; i < rows(); ++i)
            if (task(i)->State() != DoneAndSaved)
                return false;
        return true;
    }));
    // These are rows of the source model, not of the view: under the descending sort, row 4 is at
    // the top and runs first.
    EXPECT_EQ(order, (QList<int>{4, 3, 2, 1, 0}));
    for (int i = 0; i < 5; ++i) {
        const QString saved = task(i)->outputImage()->savedName();
        EXPECT_TRUE(saved.endsWith(QStringLiteral("_filtered.jpg"))) << saved.toStdString();
        EXPECT_TRUE(Decodes(saved)) << saved.toStdString();
    }
    ASSERT_TRUE(waitIdle());
    const QueueStatus status = manager->getQueueStatus();
    EXPECT_EQ(status.doneTasks, 5);
    EXPECT_EQ(status.pendingTasks, 0);
    EXPECT_FLOAT_EQ(status.progress, 1.0f);
    EXPECT_FALSE(status.busy);
}

TEST_F(BatchRun, AutoRemoveEmptiesTheListWithProgressOne)
{
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    TestOptions().defaultAutoSave = true;
    TestOptions().defaultAutoRemove = true;
    // The queue is neither suspended nor resumed here; adding the tasks is enough to start the
    // run.
    manager->addTasks(five());
    ASSERT_EQ(rows(), 5);
    ASSERT_TRUE(WaitUntil([this] { return rows() == 0; }));
    ASSERT_TRUE(waitIdle());
    const QueueStatus status = manager->getQueueStatus();
    // With no rows left there is nothing to take a share of, yet the finished run must still
    // report 1 and keep its elapsed time.
    EXPECT_FLOAT_EQ(status.progress, 1.0f);
    EXPECT_GT(status.elapsedSeconds, 0.0f);
    // The tasks are gone, so the saved names are built from the sources: b0.png becomes
    // b0_filtered.jpg beside it.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Decodes(images.path() + QStringLiteral("/b%1_filtered.jpg").arg(i))) << i;
}

TEST_F(BatchRun, SuspendMidRunStopsTheJobAndTheTaskIsReadyAgain)
{
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    manager->suspendAll(false);
    manager->addTasks(QStringList{image(QStringLiteral("s.png"), 256, 192)});
    // Armed before the queue is resumed; otherwise the job could get past this step before anyone
    // was waiting for it.
    TestLatch::Arm("DNThread::filterStep");
    manager->resumeAll();
    QueueTask* t = manager->currentTask();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(TestLatch::WaitHeld("DNThread::filterStep"));
    EXPECT_EQ(t->State(), Processing);
    EXPECT_TRUE(manager->getQueueStatus().busy);
    // The job is held at the latch at this point, so suspendAll() must only ask it to stop. If it
    // waited for the job, the release below would never be reached.
    manager->suspendAll(false);
    TestLatch::Release("DNThread::filterStep");
    ASSERT_TRUE(WaitUntil([&] { return manager->currentTask() == nullptr; }));
    EXPECT_FALSE(manager->isRunning());
    // A stopped task goes back to Ready with no partial result, so it can be run again from the
    // start.
    EXPECT_EQ(t->State(), Ready);
    EXPECT_FALSE(t->outputImage()->hasResult());
    // Resuming finishes it.
    manager->resumeAll();
    // Auto-save was not switched on in this test, so the final state is Done and not DoneAndSaved.
    ASSERT_TRUE(WaitUntil([&] { return t->State() == Done; }));
}
