/*
 * Builds two views on one manager and checks that selecting rows in one selects the same tasks in
 * the other. A user's selection goes out once as a list of task pointers, and the receiving view
 * turns these into its own rows without broadcasting again. The list is sorted in reverse, so any
 * mix-up of proxy rows and model rows shows up as a wrong task. Both views must exist before a
 * test selects anything.
 */
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "queue/support/TaskStates.h"
#include "queue/support/TestViewManager.h"

namespace {

struct SelectionSync : TaskStatesFixture {
    std::unique_ptr<TestViewManager> one;
    std::unique_ptr<TestViewManager> two;
    QList<QueueTask*> tasks;

    void SetUp() override
    {
        TaskStatesFixture::SetUp();
        for (int i = 0; i < 6; ++i)
            tasks << addEmpty();
        // Sorted by "#" descending, so proxy rows are not model rows.
        manager->proxy()->sort(1, Qt::DescendingOrder);
    }
    void TearDown() override
    {
        // The views follow the manager's signals, so they are destroyed before the base fixture is
        // taken down.
        one.reset();
        two.reset();
        TaskStatesFixture::TearDown();
    }
    // Passing false makes a second view that takes no part in the syncing. Events are processed
    // once, so work queued while the views were built is finished before a test starts counting.
    void make(bool secondSyncs = true)
    {
        one.reset(new TestViewManager);
        two.reset(new TestViewManager(secondSyncs));
        QCoreApplication::processEvents();
    }
    QList<int> selectedRows(TestViewManager* v)
    {
        QList<int> rows;
        for (const QModelIndex& i : v->table->selectionModel()->selectedRows(0))
            rows << i.row();
        // Qt does not promise an order for selected rows, so they are sorted to allow comparison
        // with a plain list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void selectRows(TestViewManager* v, const QList<int>& rows)
    {
        // All rows go into one selection and one select call, so the view reports a single change.
        // Selecting row by row would cause one broadcast per row.
        QItemSelection sel;
        for (int r : rows)
            sel.select(manager->proxy()->index(r, 0), manager->proxy()->index(r, 0));
        v->table->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(SelectionSync, RowsSelectedInOneViewAreSelectedInTheOtherAsRanges)
{
    make();
    QSignalSpy broadcasts(manager.get(), &QueueManager::selectedTasksChanged);
    int twoChanges = 0;
    QItemSelection applied;
    QObject::connect(two->table->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [&](const QItemSelection& selected, const QItemSelection&) {
                         ++twoChanges;
                         applied = selected;
                     });
    selectRows(one.get(), {1, 3, 4});
    // One broadcast from the view the user acted in; none echoes back.
    ASSERT_EQ(broadcasts.count(), 1);
    const QVector<QueueTask*> sent = broadcasts.first().first().value<QVector<QueueTask*>>();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(selectedRows(two.get()), (QList<int>{1, 3, 4}));
    EXPECT_EQ(twoChanges, 1);
    // Neighbouring rows are merged into one range, so three rows arrive as two ranges.
    ASSERT_EQ(applied.size(), 2);  // {1} and {3, 4}
    EXPECT_EQ(applied[0].top(), 1);
    EXPECT_EQ(applied[0].bottom(), 1);
    EXPECT_EQ(applied[1].top(), 3);
    EXPECT_EQ(applied[1].bottom(), 4);
    // The same tasks, not only the same row numbers.
    QVector<QueueTask*> inTwo;
    two->selectedTasks(inTwo);
    std::sort(inTwo.begin(), inTwo.end());
    QVector<QueueTask*> expected = sent;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inTwo, expected);
    EXPECT_EQ(selectedRows(one.get()), (QList<int>{1, 3, 4}));

    // And back the other way.
    selectRows(two.get(), {0, 5});
    EXPECT_EQ(broadcasts.count(), 2);
    EXPECT_EQ(selectedRows(one.get()), (QList<int>{0, 5}));
}

TEST_F(SelectionSync, ABroadcastOfRemovedTasksClearsSelectionAndCurrent)
{
    make();
    selectRows(two.get(), {2});
    // NoUpdate moves the current row without touching the selection, so both are set before the
    // broadcast.
    two->table->selectionModel()->setCurrentIndex(manager->proxy()->index(2, 0), QItemSelectionModel::NoUpdate);
    // A task that is not in the list has no row to map to, so the view ends up with nothing
    // selected and no current row.
    QueueTask gone;  // never listed
    manager->setSelectedTasks(QVector<QueueTask*>{&gone});
    EXPECT_TRUE(two->table->selectionModel()->selectedRows(0).isEmpty());
    EXPECT_FALSE(two->table->selectionModel()->currentIndex().isValid());
}

TEST_F(SelectionSync, AManagerNotTakingPartNeitherSendsNorFollowsButUpdatesActions)
{
    make(false);
    QSignalSpy broadcasts(manager.get(), &QueueManager::selectedTasksChanged);
    const int before = two->updates;
    selectRows(two.get(), {2});
    EXPECT_EQ(broadcasts.count(), 0);
    EXPECT_GT(two->updates, before);
    EXPECT_TRUE(two->buttonActions().deleteTasks->isEnabled());
    EXPECT_TRUE(selectedRows(one.get()).isEmpty());

    selectRows(one.get(), {4});
    EXPECT_EQ(broadcasts.count(), 1);
    // The second view keeps its own earlier choice and ignores the broadcast.
    EXPECT_EQ(selectedRows(two.get()), (QList<int>{2}));
}

TEST_F(SelectionSync, TaskMadeCurrentMovesTheCurrentRowAndKeepsTheSelection)
{
    make();
    selectRows(one.get(), {1, 2});
    // The number is a proxy row. Read as a model row, 4 would end up at row 1 under this sort.
    emit manager->taskMadeCurrent(4);
    EXPECT_EQ(one->table->selectionModel()->currentIndex().row(), 4);
    EXPECT_EQ(two->table->selectionModel()->currentIndex().row(), 4);
    EXPECT_EQ(selectedRows(one.get()), (QList<int>{1, 2}));
    EXPECT_EQ(selectedRows(two.get()), (QList<int>{1, 2}));
}

TEST_F(SelectionSync, ModelChangesUpdateActionsOnlyWithASelection)
{
    make();
    const int before = one->updates;
    manager->model()->refreshTask(tasks[0]);
    EXPECT_EQ(one->updates, before);
    selectRows(one.get(), {0});
    // Selecting a row updates the actions too, so a new starting count is taken before the
    // refresh, which must then add exactly one.
    const int selected = one->updates;
    manager->model()->refreshTask(tasks[0]);
    EXPECT_EQ(one->updates, selected + 1);
}

}  // namespace
