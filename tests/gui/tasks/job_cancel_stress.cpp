#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"

// Starting a job and terminating it at once, many times over: every start
// reports exactly one failed finish, inside TerminateThread, and the task is
// idle again with no thread left.
TEST(JobCancelStress, StartAndTerminateCyclesReportFalseOnce)
{
    SharedTestFolder();
    const QString input = SharedTestFolder().path("stress.png");
    ASSERT_TRUE(WriteNoisyPng(input, 96, 80, 10.0, 3));
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    int finishes = 0;
    int failures = 0;
    QObject::connect(&task, &DVTask::finishedFilterAll, [&](DVTask*, Bool ok) {
        ++finishes;
        if (!ok)
            ++failures;
    });
    int created = 0;
    int destroyed = 0;
    QObject::connect(&task, &DVTask::threadCreated, [&] { ++created; });
    QObject::connect(&task, &DVTask::threadDestroyed, [&] { ++destroyed; });
    for (int cycle = 0; cycle < 200; ++cycle) {
        task.StartFilterAll();
        task.TerminateThread(true);
        ASSERT_EQ(finishes, cycle + 1) << "cycle " << cycle;
        ASSERT_EQ(failures, cycle + 1) << "cycle " << cycle;
        ASSERT_TRUE(task.IsIdle());
        ASSERT_EQ(task.currentThread(), nullptr);
    }
    EXPECT_EQ(created, 200);
    EXPECT_EQ(destroyed, 200);
    // Nothing is left queued to report again.
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, 200);
}

// Starting a new job while one runs stops the old one first; its finish
// slot reports failure before the new job starts.
TEST(JobCancelStress, RestartWhileRunningFinishesTheOldJobFirst)
{
    SharedTestFolder();
    const QString input = SharedTestFolder().path("restart.png");
    ASSERT_TRUE(WriteNoisyPng(input, 96, 80, 10.0, 4));
    DVTask task;
    ASSERT_EQ(task.LoadSrcImage(input).code, 0);
    std::vector<bool> results;
    QObject::connect(&task, &DVTask::finishedFilterAll, [&](DVTask*, Bool ok) { results.push_back(ok); });
    QSignalSpy terminated(&task, &DVTask::beforeThreadTerminated);
    for (int i = 0; i < 20; ++i)
        task.StartFilterAll();
    EXPECT_EQ(terminated.count(), 19);
    EXPECT_EQ(results.size(), 19u);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 20; }));
    EXPECT_TRUE(results.back());
    EXPECT_TRUE(task.outputImage()->hasResult());
}
