// The queue tab's selection: kept across bulk operations, the thumbnail it
// asks for, Select All, the Task menu and opening tasks from the preview.

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "app/FiltrationTaskEditorForm.h"
#include "shell/MainMenu.h"
#include "widgets/ActionEx.h"
#include "queue/support/QueueTabFixture.h"

namespace {

QVector<QueueTask*> Selected(FiltrationQueueForm* form)
{
    QVector<QueueTask*> tasks;
    form->guiManager()->selectedTasks(tasks);
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

QVector<QueueTask*> Sorted(QVector<QueueTask*> tasks)
{
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

using Selection = QueueTabFixture;

TEST_F(Selection, BulkOperationsKeepTheSelection)
{
    QueueTask* a = addLoaded();
    addLoaded();
    QueueTask* c = addLoaded();
    make();
    select({a, c});

    // A bulk add reselects the saved tasks plus the task it reports.
    QueueModel* model = manager->model();
    model->beginBulkOperation();
    QueueTask* unselected = model->createEmptyTask();
    QueueTask* reported = model->createEmptyTask();
    model->endBulkOperation(reported);
    EXPECT_EQ(Selected(form.get()), Sorted({a, c, reported}));
    for (int col = 8; col <= 11; ++col)
        EXPECT_TRUE(form->taskList->isColumnHidden(col)) << col;

    // A bulk removal keeps what is still listed.
    manager->removeTasks(QList<int>{model->rowOf(c), model->rowOf(unselected)});
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(Selected(form.get()), Sorted({a, reported}));
}

// The row this tab asks a thumbnail for, as a table of (selection, rows
// that can compute, busy) -> (row, priority) on a 10-row queue.
TEST(QueueTabThumbRow, CandidateTable)
{
    const int B = QThread::IdlePriority;
    const int N = QThread::NormalPriority;
    struct Case {
        QList<int> selected;
        QList<int> eligible;
        bool busy;
        int row;
        int priority;
    };
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {{}, all, false, 0, B},
        {{}, {3, 5}, false, 3, B},
        {{}, {}, false, -1, 0},
        {{6}, all, false, 6, N},
        {{6}, {2, 8}, false, 8, B},
        {{6}, {2}, false, 2, B},
        {{4, 6}, all, false, 4, B},
        {{6, 4}, all, false, 6, B},
        {{4, 6}, {5, 9}, false, 5, B},
        {{4, 6}, {1, 8}, false, 8, B},
        {{4, 6}, {0, 3}, false, 3, B},
        {{6}, all, true, 6, N},
        {{6}, {2}, true, -1, 0},
        {{4, 6}, all, true, -1, 0},
        {{}, all, true, -1, 0},
    };
    for (const Case& c : cases) {
        int row = -1;
        int priority = 0;
        const bool found = FiltrationQueueFormGUIManager::pickThumbRow(
            10, c.selected, c.busy, [&](int r) { return c.eligible.contains(r); }, B, row, priority);
        EXPECT_EQ(found, c.row >= 0) << c.selected.size() << " busy " << c.busy;
        if (found) {
            EXPECT_EQ(row, c.row) << c.selected.size() << " busy " << c.busy;
            EXPECT_EQ(priority, c.priority) << c.row;
        }
    }
    // The order rows are tried in for {4, 6}: the selection, between, below, above.
    QList<int> tried;
    int row = -1, priority = 0;
    FiltrationQueueFormGUIManager::pickThumbRow(
        10, {4, 6}, false,
        [&](int r) {
            if (!tried.contains(r))
                tried << r;
            return false;
        },
        B, row, priority);
    EXPECT_EQ(tried, (QList<int>{4, 6, 5, 7, 8, 9, 3, 2, 1, 0}));
}

// Through the queue: the selected task is nominated at Normal priority with
// the tab's preference, below the task panel's.
TEST_F(Selection, NominatesTheSelectedTask)
{
    addLoaded();
    QueueTask* b = addLoaded();
    make();
    select({b});
    QList<ThumbTask> candidates;
    form->guiManager()->onReadyToCalculateThumb(candidates);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first().task, b);
    EXPECT_EQ(candidates.first().priority, int(QThread::NormalPriority));
    EXPECT_EQ(candidates.first().weight, 1);
    // The task open in the editor is not a candidate; the next row is.
    setEdited(b);
    candidates.clear();
    form->guiManager()->onReadyToCalculateThumb(candidates);
    EXPECT_TRUE(candidates.isEmpty() || candidates.first().task != b);
}

TEST_F(Selection, PreviewDoubleClickOpensOneTask)
{
    QueueTask* a = addLoaded();
    QueueTask* b = addLoaded();
    make();
    select({a, b});
    QTest::mouseDClick(form->previewFrame, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.task, nullptr);
    EXPECT_EQ(host.setTaskCalls, 0);
    select({b});
    QTest::mouseDClick(form->previewFrame, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.task, b);
    // Activating a row (double click, Return) opens its task.
    emit form->taskList->activated(proxyIndex(a, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.task, a);
}

// In a window with a Task menu and a Select All action: the menu gets the
// main-menu task actions and Select All selects every row.
TEST_F(Selection, WindowMenuAndSelectAll)
{
    for (int i = 0; i < 4; ++i)
        addLoaded();
    QMainWindow window;
    QMenu* taskMenu = window.menuBar()->addMenu(QStringLiteral("&Task"));
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    auto* selectAll = new ActionEx(QStringLiteral("Select All"), edit);
    edit->addAction(selectAll);
    form.reset(new FiltrationQueueForm);
    window.setCentralWidget(form.get());
    window.resize(1000, 600);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    const QList<QAction*> entries = taskMenu->actions();
    ASSERT_EQ(entries.size(), 22);
    EXPECT_EQ(entries.first(), form->guiManager()->mainMenuActions().addTasks);
    EXPECT_FALSE(entries.first()->shortcut().isEmpty());
    // The table's context menu is the context-menu set.
    EXPECT_EQ(form->taskList->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(form->taskList->actions().first(), form->guiManager()->contextMenuActions().addTasks);
    // The tool buttons show the button set.
    EXPECT_EQ(form->setAPButton->defaultAction(), form->guiManager()->buttonActions().autoProfile);
    EXPECT_EQ(form->saveOutputButton->defaultAction(), form->guiManager()->buttonActions().saveOutput);
    EXPECT_EQ(form->setAPButton->iconSize(), QSize(17, 17));

    selectAll->trigger();
    EXPECT_EQ(form->taskList->selectionModel()->selectedRows(0).size(), 4);
    window.takeCentralWidget();
}

// In the main window: the tab finds its tab widget and follows it, fills
// the main menu's Task menu and answers its Select All.
TEST_F(Selection, InTheMainWindow)
{
    for (int i = 0; i < 3; ++i)
        addLoaded();
    auto window = std::make_unique<FiltrationTaskEditorForm>(nullptr, task(0));
    window->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    FiltrationQueueForm* tab = window->queueForm;
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->queueEditorTabWidget(), nullptr);
    QTabWidget* tabs = tab->queueEditorTabWidget();
    EXPECT_EQ(tabs->widget(0), tab);
    EXPECT_EQ(tab->isQueueTabCurrent(), tabs->currentIndex() == 0);
    EXPECT_EQ(window->mainMenu->taskMenu->actions().size(), 22);
    EXPECT_EQ(window->mainMenu->taskMenu->actions().first(), tab->guiManager()->mainMenuActions().addTasks);

    tabs->setCurrentIndex(1);
    EXPECT_FALSE(tab->isQueueTabCurrent());
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(tab->isQueueTabCurrent());
    window->mainMenu->selectAllAction->trigger();
    EXPECT_EQ(tab->taskList->selectionModel()->selectedRows(0).size(), 3);
    window.reset();
    gQueueEditorHost = &host;
}

}  // namespace
