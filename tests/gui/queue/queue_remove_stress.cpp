#include <random>

#include "queue/QueueTestUtil.h"
#include "tasks/ThumbBuilder.h"
#include "tasks/Thumbnail.h"

// Adding and removing tasks while the queue runs, the swap thread works and
// thumbnails are being made must never touch a deleted task.
TEST_F(QueueFixture, AddAndRemoveWhileRunningAndMakingThumbnails)
{
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));
    TestOptions().defaultProfileMethod = 3;
    TestOptions().defaultProfile = profilePath;
    Thumbnail::setMaxSize(32, 32);
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << image(QStringLiteral("s%1.%2").arg(i).arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("png")),
                       64 + 4 * i, 64, unsigned(i));
    // Every view wants every thumbnail.
    QObject::connect(manager.get(), &QueueManager::readyToCalculateThumb, [this](QList<ThumbTask>& wanted) {
        for (int r = 0; r < rows(); ++r)
            wanted << ThumbTask{task(r), int(QThread::LowPriority), r};
    });
    useHost();
    std::mt19937 rng(1234);
    int removedTotal = 0;
    int processed = 0;
    QObject::connect(manager->model(), &QueueModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) {
        if (QueueTask* t = manager->model()->taskAt(a.row()); t != nullptr && t->IsDone())
            ++processed;
    });
    for (int cycle = 0; cycle < 100; ++cycle) {
        manager->addTasks(files);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cycle % 10 == 3 && rows() > 0)
            manager->editTask(manager->proxy()->index(int(rng() % unsigned(rows())), 0));
        QList<int> doomed;
        for (int r = 0; r < rows(); ++r)
            if (rng() % 3 != 0)
                doomed << r;
        removedTotal += doomed.size();
        manager->removeTasks(doomed);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cycle % 25 == 24) {
            // Now and then the list is emptied as far as it goes.
            QList<int> all;
            for (int r = 0; r < rows(); ++r)
                all << r;
            manager->removeTasks(all);
        }
    }
    EXPECT_GT(removedTotal, 500);
    EXPECT_GT(processed, 0);
    // Whatever is left still runs to the end.
    ASSERT_TRUE(WaitUntil(
        [this] {
            if (manager->currentTask() != nullptr || manager->pendingSchedules() != 0)
                return false;
            for (int r = 0; r < rows(); ++r)
                if (task(r)->State() == Ready || task(r)->State() == Processing)
                    return false;
            return true;
        },
        120000));
    EXPECT_FALSE(gSwapManager->hasError());
}
