/*
 * Checks what the queue model shows for each kind of task and how the manager keeps the list, the
 * editor and the status figures in step. Tasks are brought into a wanted state by hand or by
 * adding files to a suspended queue, then read back through the model's roles or the manager's
 * status. Signal spies count how changes are announced. Rows shift when tasks are removed, so
 * tests hold on to task pointers and look rows up when needed.
 */
#include <QBrush>
#include <QSignalSpy>

#include "shell/StartupRequest.h"
#include "queue/QueueTestUtil.h"

namespace {

struct ModelController : QueueFixture {
    // Reads the source model, not the sorted proxy, so rows are in list order. A row or column out
    // of range makes an invalid index, and the result is then an invalid QVariant.
    QVariant cell(int row, int column, int role)
    {
        return manager->model()->data(manager->model()->index(row, column), role);
    }
};

const QColor kLightRed(255, 147, 147);
const QColor kRed(255, 6, 5);

}  // namespace

TEST_F(ModelController, HeadersAndAlignment)
{
    QueueModel* m = manager->model();
    // Columns 7 and 8 differ only in the case of one letter, so the comparison has to stay
    // case-sensitive.
    const QStringList expected = {"", "#", "Input Image", "ISO", "Profile", "Quality", "Match", "Output Image",
                                  "Output image", "Device noise profile", "Filter preset", "Thumbnail"};
    ASSERT_EQ(m->columnCount(), 12);
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), expected[c]);
        const int align = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // The mask drops any vertical flags, so only the horizontal part is compared. The input
        // image column is the single one aligned left.
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, c == 2 ? int(Qt::AlignLeft) : int(Qt::AlignHCenter)) << c;
    }
    EXPECT_FALSE(m->headerData(1, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m->headerData(12, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_EQ(m->rowCount(m->index(0, 0)), m->rowCount());
}

TEST_F(ModelController, DataTableOverRolesForCraftedTasks)
{
    manager->suspendAll(false);
    // This empty task is created before the files are added, so the first file goes into it and
    // two files give two rows, not three.
    QueueTask* empty = manager->model()->createEmptyTask();
    manager->addTasks(QStringList{image("ap.png"), image("failed.png")});
    ASSERT_EQ(rows(), 2);
    QueueTask* ap = task(0) == empty ? task(0) : nullptr;
    ASSERT_NE(ap, nullptr);  // the empty task took the first file
    QueueTask* failed = task(1);
    // Auto Profile would otherwise still be pending and would be shown in place of the failure.
    // The failed result is set by hand, so no profiling has to run.
    failed->pendingAutoProfile = false;
    failed->setProfilingResult(1);
    // Made after the files are added, since an earlier empty task would have been filled by one of
    // them.
    QueueTask* blank = manager->model()->createEmptyTask();
    ASSERT_EQ(manager->model()->rowOf(blank), 2);

    // Each case names a task, not a row, and the row is looked up when the case is checked. Sort
    // values are separate from the shown text because words such as "n/a" have no useful order. In
    // column 4 an ascending sort gives the blank task (-3), then the pending one (-2), then the
    // failed one (2).
    struct Case {
        QueueTask* task;
        int column, role;
        QVariant value;
    } cases[] = {
        {ap, 0, Qt::DisplayRole, QStringLiteral(":/new/prefix1/StatusReady.png")},
        {ap, 0, QueueModel::SortRole, int(Ready)},
        {ap, 0, Qt::ToolTipRole, QStringLiteral("Task is ready to be processed and is waiting its turn in the list of tasks")},
        {ap, 1, Qt::DisplayRole, 1},
        {ap, 3, Qt::DisplayRole, QStringLiteral("n/a")},
        {ap, 3, QueueModel::SortRole, 0},
        {ap, 4, Qt::DisplayRole, QStringLiteral("Auto Profile")},
        {ap, 4, QueueModel::SortRole, -2.0f},
        {ap, 4, Qt::ForegroundRole, QBrush(QColor(Qt::blue))},
        {ap, 5, Qt::DisplayRole, QStringLiteral("n/a")},
        {ap, 5, QueueModel::SortRole, -1},
        {ap, 6, QueueModel::SortRole, 101.0f},
        {ap, 7, Qt::DisplayRole, QStringLiteral("not ready")},
        {ap, 7, QueueModel::SortRole, -1.0f},
        {ap, 11, Qt::DisplayRole, QStringLiteral("ap.png")},
        {failed, 0, Qt::DisplayRole, QStringLiteral(":/new/prefix1/StatusNotReady.png")},
        {failed, 4, Qt::DisplayRole, QStringLiteral("auto profile failed")},
        {failed, 4, QueueModel::SortRole, 2.0f},
        {failed, 4, Qt::BackgroundRole, QBrush(kLightRed)},
        {failed, 4, QueueModel::TextColourRole, QBrush(kRed)},
        {blank, 0, Qt::DisplayRole, QStringLiteral(":/new/prefix1/StatusEmpty.png")},
        {blank, 2, Qt::DisplayRole, QStringLiteral("n/a")},
        {blank, 4, Qt::DisplayRole, QStringLiteral("not ready")},
        {blank, 4, QueueModel::SortRole, -3.0f},
        {blank, 6, QueueModel::SortRole, -2.0f},
    };
    for (const Case& c : cases) {
        const int row = manager->model()->rowOf(c.task);
        EXPECT_EQ(cell(row, c.column, c.role), c.value) << "row " << row << " column " << c.column << " role " << c.role;
    }
    // These values depend on the temporary folder and on the task's settings, so they are compared
    // with the task itself instead of literals in the table.
    const QString path = ap->sourcePath();
    EXPECT_EQ(cell(0, 2, Qt::DisplayRole).toString(), path);
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole).toString(), path);
    EXPECT_EQ(cell(0, 2, QueueModel::SortRole).toString(), path);
    EXPECT_EQ(cell(0, 8, Qt::DisplayRole).toString(), ap->outputImage()->fileName());
    EXPECT_EQ(cell(0, 8, QueueModel::SortRole).toString(), ap->outputImage()->fileName());
    EXPECT_EQ(cell(0, 9, Qt::DisplayRole).toString(), ap->profileName());
    EXPECT_EQ(cell(0, 10, Qt::DisplayRole).toString(), ap->presetName());
    // No colour set: invalid, as are roles and cells outside the table.
    EXPECT_FALSE(cell(0, 2, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell(0, 4, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell(0, 1, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(cell(0, 12, Qt::DisplayRole).isValid());
    EXPECT_FALSE(cell(99, 0, Qt::DisplayRole).isValid());
    EXPECT_FALSE(cell(0, 0, Qt::DecorationRole).isValid());
}

TEST_F(ModelController, NestedBulkOperationsResetOnce)
{
    // The spies are attached before the first change, since a spy only counts signals sent after
    // it was connected.
    QSignalSpy resets(manager->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(manager->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy after(manager->model(), &QueueModel::afterEndBulkOperation);
    manager->model()->beginBulkOperation();
    manager->model()->beginBulkOperation();
    manager->model()->createEmptyTask();
    manager->model()->createEmptyTask();
    manager->model()->endBulkOperation();
    // Two begins make a depth of two. The first end brings it to one, so nothing is announced yet;
    // the second reaches zero and sends the single reset covering both new tasks.
    EXPECT_EQ(resets.count(), 0);
    manager->model()->endBulkOperation();
    manager->model()->endBulkOperation();  // unbalanced: ignored
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(after.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(rows(), 2);
    // Outside a bulk operation rows are announced one by one.
    manager->model()->createEmptyTask();
    EXPECT_EQ(inserts.count(), 1);
    // The count is still the one from the bulk operation, so a single insert does not cause a
    // reset.
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(ModelController, AddingFilesFillsTheStartupTaskAndReportsProblems)
{
    DVTask* first = manager->createInitialTasks(nullptr);
    ASSERT_EQ(rows(), 1);
    ASSERT_EQ(first, task(0));
    manager->suspendAll(false);
    TestOptions().defaultProfileMethod = 3;
    // The default profile is missing, so each file that loads also produces a warning.
    TestOptions().defaultProfile = images.path() + QStringLiteral("/missing.dnp");
    const QString broken = images.path() + QStringLiteral("/broken.png");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists but holds no image, so it fails on decoding and not on being absent.
        f.write("not an image");
    }
    manager->addTasks(QStringList{image("one.png"), broken, image("two.png")});
    // Three files leave two rows: the first fills the startup task, the broken one gets no row,
    // and the last adds one.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(task(0), first);
    EXPECT_EQ(task(0)->sourcePath(), images.path() + QStringLiteral("/one.png"));
    EXPECT_EQ(task(1)->sourcePath(), images.path() + QStringLiteral("/two.png"));
    EXPECT_EQ(responder->errorDialogs, 1);
    // The reports follow the order of the files and share one dialog: a warning for the first, an
    // error for the broken one, a warning for the last.
    ASSERT_EQ(responder->errorsShown.size(), 3);
    EXPECT_TRUE(responder->errorsShown[0].warning);
    EXPECT_FALSE(responder->errorsShown[1].warning);
    EXPECT_EQ(responder->errorsShown[1].file, broken);
    EXPECT_TRUE(responder->errorsShown[2].warning);
    EXPECT_TRUE(responder->errorsShown[0].message.startsWith(QStringLiteral("Bad default device noise profile")));
}

TEST_F(ModelController, StatusOfAnEmptyAndAnUnmeasuredQueue)
{
    QueueStatus s = manager->getQueueStatus();
    EXPECT_FLOAT_EQ(s.progress, 0.0f);
    EXPECT_FLOAT_EQ(s.remainingSeconds, 0.0f);
    EXPECT_EQ(s.pendingTasks, 0);
    EXPECT_TRUE(s.running);
    manager->taskList()->elapsedSeconds = 3.0f;
    // With time already spent and nothing pending, the queue counts as complete. Before any time
    // was spent the same empty list gave 0.
    EXPECT_FLOAT_EQ(manager->getQueueStatus().progress, 1.0f);
    EXPECT_FLOAT_EQ(manager->getQueueStatus().elapsedSeconds, 3.0f);

    // Ready work but nothing measured yet: no time estimate, not infinity.
    manager->suspendAll(false);
    manager->addTasks(QStringList{image("r1.png"), image("r2.png")});
    s = manager->getQueueStatus();
    EXPECT_EQ(s.pendingTasks, 2);
    EXPECT_FLOAT_EQ(manager->taskList()->throughput, 0.0f);
    EXPECT_FLOAT_EQ(s.remainingSeconds, 0.0f);
    EXPECT_FLOAT_EQ(s.progress, 0.0f);
    EXPECT_FALSE(s.running);
    // With a measured throughput the estimate is the ready volume over it.
    manager->taskList()->processedVolume = 1000;
    // 1000 units in 10 seconds make a throughput of 100 units per second, which is the divisor
    // used below.
    manager->taskList()->processedSeconds = 10.0f;
    s = manager->getQueueStatus();
    const double ready = double(task(0)->ProcessingVolume(true) + task(1)->ProcessingVolume(true));
    EXPECT_NEAR(s.remainingSeconds, ready / 100.0, 1e-3);
    // Changed performance settings make the old measurements useless for an estimate, so the
    // measured volume goes back to zero.
    manager->onPerformanceParamsChanged();
    EXPECT_EQ(manager->taskList()->processedVolume, 0);
}

TEST_F(ModelController, RemovingTheEditedTask)
{
    useHost();
    manager->suspendAll(false);
    manager->addTasks(QStringList{image("e1.png"), image("e2.png"), image("e3.png")});
    ASSERT_EQ(rows(), 3);
    QueueTask* t1 = task(0);
    QueueTask* t2 = task(1);
    QueueTask* t3 = task(2);
    manager->editTask(manager->indexOfTask(t2));
    ASSERT_EQ(host.task, t2);
    EXPECT_TRUE(t2->beingEdited());
    EXPECT_TRUE(host.taskTab);
    // Opening a task in the editor makes its source hold its pixels.
    EXPECT_TRUE(t2->source()->HoldsPixels());

    // The next task below opens.
    manager->removeTasks(QList<int>{1});
    EXPECT_EQ(host.task, t3);
    EXPECT_TRUE(t3->beingEdited());
    ASSERT_EQ(rows(), 2);

    // The last one: the one above opens.
    manager->removeTasks(QList<int>{manager->model()->rowOf(t3)});
    EXPECT_EQ(host.task, t1);
    ASSERT_EQ(rows(), 1);

    // The only task is emptied in place and stays in the editor.
    manager->removeTasks(QList<int>{0});
    ASSERT_EQ(rows(), 1);
    // The task object itself is kept, so the pointer taken earlier is still valid here.
    EXPECT_EQ(task(0), t1);
    EXPECT_EQ(host.task, t1);
    EXPECT_EQ(t1->State(), Empty);
    EXPECT_FALSE(t1->pendingAutoProfile);
    EXPECT_FALSE(t1->changedByUser());

    // Sorting by another column changes which Ready task goes next.
    manager->addTasks(QStringList{image("s1.png"), image("s2.png")});
    // The emptied task takes the first file, so two files add only one row.
    ASSERT_EQ(rows(), 2);
    manager->proxy()->sort(1, Qt::DescendingOrder);
    host.task = nullptr;  // the editor no longer holds it
    // The task is released from the editor on both sides, so the choice below rests on the sort
    // order alone.
    t1->setBeingEdited(false);
    manager->resumeAll();
    ASSERT_NE(manager->currentTask(), nullptr);
    // The queue takes Ready tasks in proxy order. Sorted by "#" descending, the second task stands
    // first.
    EXPECT_EQ(manager->currentTask(), task(1));
    manager->suspendAll(true);
}
