/*
 * Checks the task panel beside the editor view and the keys and tool tips of the task table. The
 * panel tests set the thumbnail size and add tasks first, then call make(), which builds the panel
 * and lets its deferred set-up run. Mouse tests move the real cursor as well as sending events,
 * since hovering is read from the cursor. Thumbnail tests emit the manager's signal and read the
 * list that the panel fills in, and the paint test grabs the list and compares pixels.
 */
#include <QCoreApplication>
#include <QCursor>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include "widgets/ActionEx.h"
#include "queue/TaskPanel.h"
#include "queue/TaskPanelDelegate.h"
#include "queue/TaskPanelGUIManager.h"
#include "queue/TaskTableView.h"
#include "queue/support/TaskStates.h"
#include "tasks/ThumbBuilder.h"
#include "tasks/Thumbnail.h"

namespace {

// ledState() turns three flags into a colour and a tip, both returned by reference, so the table
// needs no panel and no queue.
TEST(TaskPanelLight, StateTable)
{
    struct Case {
        bool busy, enabled, phase;
        const char* colour;
        const char* tip;
    };
    // The eight rows are all combinations of the three flags. The phase changes the colour only
    // while the queue is busy, which makes the light blink. A busy queue that is no longer enabled
    // is still finishing, hence "stopping".
    const Case cases[] = {
        {true, true, false, "Green", "processing listed tasks"},
        {true, true, true, "DarkGreen", "processing listed tasks"},
        {true, false, false, "Green", "stopping"},
        {true, false, true, "DarkGreen", "stopping"},
        {false, true, false, "DarkGreen", "idle: there are no tasks ready for processing"},
        {false, true, true, "DarkGreen", "idle: there are no tasks ready for processing"},
        {false, false, false, "Red", "processing is stopped"},
        {false, false, true, "Red", "processing is stopped"},
    };
    for (const Case& c : cases) {
        QString colour, tip;
        TaskPanel::ledState(c.busy, c.enabled, c.phase, colour, tip);
        EXPECT_EQ(colour, QLatin1String(c.colour)) << c.busy << c.enabled << c.phase;
        EXPECT_EQ(tip, QLatin1String(c.tip)) << c.busy << c.enabled << c.phase;
    }
}

// The panel is not built in SetUp(), because its width follows the thumbnail size, which some
// tests change first. That size is static and would leak into later tests, so it is saved and put
// back.
struct Panel : TaskStatesFixture {
    std::unique_ptr<TaskPanel> panel;
    QSize savedMax;
    void SetUp() override
    {
        TaskStatesFixture::SetUp();
        savedMax = Thumbnail::maxSize();
        // Thumbnails are not computed behind the test's back.
        manager->thumbBuilder()->blockSignals(true);
    }
    void TearDown() override
    {
        // The panel shows the manager's tasks and goes before the base class takes the queue down.
        panel.reset();
        Thumbnail::setMaxSize(savedMax.width(), savedMax.height());
        TaskStatesFixture::TearDown();
    }
    void make()
    {
        // On a second call the new panel is built before the old one is deleted, so for a moment
        // both exist.
        panel.reset(new TaskPanel);
        QCoreApplication::processEvents();
    }
};

TEST_F(Panel, TheLightFollowsTheQueue)
{
    make();
    panel->updateQueueStatusBar();
    // The fixture has suspended the queue, so the light starts out red.
    EXPECT_EQ(panel->queueStatusIndicatorLabel->toolTip(), QStringLiteral("processing is stopped"));
    EXPECT_EQ(panel->queueStatusIndicatorLabel->pixmap().toImage(),
              QPixmap(QStringLiteral(":/new/prefix1/LEDRed.png")).toImage());
    // Resumed without any task, the queue is enabled but not busy, which is the dark green idle
    // row of the table above.
    manager->resumeAll();
    panel->updateQueueStatusBar();
    EXPECT_EQ(panel->queueStatusIndicatorLabel->toolTip(),
              QStringLiteral("idle: there are no tasks ready for processing"));
    EXPECT_EQ(panel->queueStatusIndicatorLabel->pixmap().toImage(),
              QPixmap(QStringLiteral(":/new/prefix1/LEDDarkGreen.png")).toImage());
    // The suspend/resume button follows the processing flag.
    EXPECT_EQ(panel->suspendResumeButton->action(), panel->guiManager()->buttonActions().suspendAll);
    manager->suspendAll(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->suspendResumeButton->action(), panel->guiManager()->buttonActions().resumeAll);
}

TEST_F(Panel, ToolbarAndStatusBarFollowThePanelWidth)
{
    for (const QSize maximum : {QSize(229, 170), QSize(160, 121), QSize(300, 200)}) {
        // Must come before make(), as the panel takes its width from this size.
        Thumbnail::setMaxSize(maximum.width(), maximum.height());
        make();
        const int W = panel->width();
        // One item, the scroll bar and both frame edges must fit side by side, plus one pixel.
        // With a scroll bar of 16 and a frame of 1, the first size gives 130 + 16 + 2 + 1 = 149.
        EXPECT_EQ(W, panel->itemWidth() + panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                        panel.get()) +
                         2 * panel->listView->frameWidth() + 1);
        // Thumbnails are shown at half size, and the division drops the odd pixel: 229 / 2 + 16 =
        // 130.
        EXPECT_EQ(panel->itemWidth(), maximum.width() / 2 + 16);
        // Three buttons share the width, and the last takes what rounding leaves. For W = 149,
        // third is 49 and half is 50: the add button covers 3 to 48, the edit button 50 to 96 and
        // the delete button 100 to 146.
        const int third = W / 3;
        const int half = (W - third) / 2;
        EXPECT_EQ(panel->addButton->x(), 3) << W;
        EXPECT_EQ(panel->addButton->width(), third - 3) << W;
        EXPECT_EQ(panel->editButton->x(), third + 1) << W;
        EXPECT_EQ(panel->editButton->width(), half - 3) << W;
        EXPECT_EQ(panel->delButton->x(), third + half + 1) << W;
        EXPECT_EQ(panel->delButton->width(), W - third - half - 3) << W;
        EXPECT_EQ(panel->queueStatusIndicatorLabel->x(), W - 18) << W;
        EXPECT_EQ(panel->suspendResumeButton->width(), W - 16 - 8) << W;
    }
    // The deferred set-up: icon-only buttons bound to the button set and
    // the add menu of the context-menu set.
    TaskPanelGUIManager* m = panel->guiManager();
    EXPECT_EQ(panel->editButton->action(), m->buttonActions().editTask);
    EXPECT_EQ(panel->delButton->action(), m->buttonActions().deleteTasks);
    EXPECT_TRUE(panel->editButton->text().isEmpty());
    // The button set has actions of its own. Their text is empty, while the menu's actions below
    // keep theirs.
    EXPECT_TRUE(m->buttonActions().addTasks->text().isEmpty());
    ASSERT_NE(panel->addButton->menu(), nullptr);
    const QList<QAction*> add = panel->addButton->menu()->actions();
    ASSERT_EQ(add.size(), 3);
    EXPECT_EQ(add[0]->text(), QStringLiteral("&Add Image(s)..."));
    EXPECT_EQ(add[2]->text(), QStringLiteral("&Batch..."));
    EXPECT_EQ(panel->actions().size(), 22);
}

TEST_F(Panel, TheEditIconOpensATaskOnlyOnAFullLeftClick)
{
    Thumbnail::setMaxSize(200, 150);
    addLoaded();
    QueueTask* second = addLoaded();
    make();
    // Tall enough for both items, so that the second one can be hovered without scrolling.
    panel->resize(panel->width(), 600);
    panel->show();
    QCoreApplication::processEvents();
    TaskPanelListView* list = panel->listView;
    // The panel's list shows column 11 of the proxy, so indexes for its rectangles have to name
    // that column.
    const QModelIndex index = manager->proxy()->index(proxyIndex(second).row(), 11);
    const QRect item = list->visualRect(index);
    // Hover the item so that it shows its edit icon.
    QCursor::setPos(list->viewport()->mapToGlobal(item.center()));
    // Takes the hovered item from the cursor's position, without waiting for a mouse event.
    list->updateHover();
    const QRect edit = panel->delegate()->editAreaRect(item, list, index);
    ASSERT_TRUE(edit.isValid());
    // Thumbnail and text are centred in the item as one block, and the icon sits two pixels below
    // its top. With an item height of 110 and a font height of 15 that is (110 - 75 - 15 - 3 - 1)
    // / 2 + 2 = 10 pixels down.
    EXPECT_EQ(edit.top(), item.top() + (item.height() - 75 - QFontMetrics(list->font()).height() - 3 - 1) / 2 + 2);
    const QPoint on = edit.center();
    // Still inside the same item but off the icon, so the release tests the icon's area and not a
    // change of item.
    const QPoint off(item.left() + 3, item.bottom() - 3);
    ASSERT_FALSE(edit.contains(off));
    QSignalSpy clicks(list, &TaskPanelListView::editAreaClicked);

    // Pressed on the icon, released elsewhere: nothing.
    QCursor::setPos(list->viewport()->mapToGlobal(on));
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QCursor::setPos(list->viewport()->mapToGlobal(off));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, off);
    EXPECT_EQ(clicks.count(), 0);
    // A right press never arms.
    QCursor::setPos(list->viewport()->mapToGlobal(on));
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, on);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(host.task, nullptr);
    // Press and release on it: the task opens.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_EQ(clicks.count(), 1);
    // The click signal is counted right after the release; the host's task is checked after a
    // round of events.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.task, second);

    // The edited task in a panel with edit mode off shows no edit icon.
    setEdited(second);
    panel->setEditMode(false);
    // The edit action works on the selection, so the edited task is selected before its state is
    // checked.
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(panel->delegate()->editAreaRect(item, list, index).isValid());
    EXPECT_FALSE(panel->guiManager()->buttonActions().editTask->isEnabled());
    EXPECT_FALSE(panel->editButton->isEnabled());
    panel->setEditMode(true);
    EXPECT_TRUE(panel->delegate()->editAreaRect(item, list, index).isValid());
    EXPECT_TRUE(panel->editButton->isEnabled());
    // Over the icon the tip reads "Edit this task".
    EXPECT_EQ(panel->delegate()->toolTipAt(item, list, index, on), QStringLiteral("Edit this task"));
}

TEST_F(Panel, NominatesTheFirstVisibleTaskWithoutAThumbnail)
{
    Thumbnail::setMaxSize(200, 150);
    QList<QueueTask*> t;
    for (int i = 0; i < 4; ++i)
        t << addLoaded();
    make();
    QList<ThumbTask> candidates;
    // The list is passed by reference and the panel's slot adds its candidate during the emit, so
    // it can be read on the next line.
    emit manager->readyToCalculateThumb(candidates);
    EXPECT_TRUE(candidates.isEmpty()) << "hidden panels nominate nothing";

    panel->resize(panel->width(), 900);
    panel->show();
    QCoreApplication::processEvents();
    // In view order; the edited task is not a candidate.
    QueueTask* firstRow = manager->taskFromIndex(manager->proxy()->index(0, 0));
    QueueTask* secondRow = manager->taskFromIndex(manager->proxy()->index(1, 0));
    setEdited(firstRow);
    emit manager->readyToCalculateThumb(candidates);
    // One emission brings one candidate, although further rows lack a thumbnail too.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].task, secondRow);
    EXPECT_EQ(candidates[0].priority, int(QThread::NormalPriority));
    EXPECT_EQ(candidates[0].weight, 2);

    // Scrolled to the end with room for about one item: the first visible.
    setEdited(nullptr);
    // Lifting the edit mark above makes the first row a candidate again, so scrolling alone must
    // rule it out here.
    panel->resize(panel->width(), panel->minimumHeight() + 60);
    QCoreApplication::processEvents();
    // The scroll bar's maximum is right only after the resize has been processed, hence the round
    // of events before this and another one after it.
    panel->listView->verticalScrollBar()->setValue(panel->listView->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QModelIndex top = panel->listView->indexAt(QPoint(5, 5));
    ASSERT_TRUE(top.isValid());
    // Shows that the list really scrolled; at row 0 the test could not tell the first visible task
    // from the first task.
    ASSERT_GT(top.row(), 0);
    candidates.clear();
    emit manager->readyToCalculateThumb(candidates);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].task, manager->taskFromIndex(top));
}

// A visible panel with no rows: neither the search for a candidate nor the hover may come up with
// an index.
TEST_F(Panel, AnEmptyQueueNominatesNothing)
{
    make();
    panel->show();
    QCoreApplication::processEvents();
    QList<ThumbTask> candidates;
    emit manager->readyToCalculateThumb(candidates);
    EXPECT_TRUE(candidates.isEmpty());
    EXPECT_FALSE(panel->listView->hoverIndex().isValid());
}

struct TableKeys : TaskStatesFixture {};

TEST_F(TableKeys, HomeAndEndSelectWholeRows)
{
    for (int i = 0; i < 5; ++i)
        addLoaded();
    ASSERT_EQ(rows(), 5);
    TaskTableView table;
    table.setModel(manager->proxy());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // selectedRows() returns rows whose columns are all selected, so a row that is selected in
    // part would be missing here. The result is sorted because the selection keeps no row order.
    const auto selected = [&] {
        QList<int> r;
        for (const QModelIndex& i : table.selectionModel()->selectedRows(0))
            r << i.row();
        std::sort(r.begin(), r.end());
        return r;
    };
    // Starts from a selected row 1, to show that plain End replaces the selection and does not
    // extend it.
    table.selectionModel()->select(manager->proxy()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(selected(), (QList<int>{4}));
    EXPECT_EQ(table.currentIndex().row(), 4);
    QTest::keyClick(&table, Qt::Key_Home);
    EXPECT_EQ(selected(), (QList<int>{0}));
    EXPECT_EQ(table.currentIndex().row(), 0);

    // Shift+Ctrl+End adds the rows from the current one to the last.
    table.selectionModel()->select(manager->proxy()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row to 2 and leaves the selection at row 0. Row 1 must therefore
    // stay out of the result.
    table.selectionModel()->setCurrentIndex(manager->proxy()->index(2, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(&table, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 2, 3, 4}));
    EXPECT_EQ(table.currentIndex().row(), 4);
    // Shift+Home alone replaces the selection with the rows up to the current.
    table.selectionModel()->setCurrentIndex(manager->proxy()->index(3, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(&table, Qt::Key_Home, Qt::ShiftModifier);
    // Row 4 was selected before and is dropped, which is the difference from the variant with
    // Ctrl.
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(table.currentIndex().row(), 0);
}

TEST(TableKeysEmpty, EndOnAnEmptyTableSelectsNothing)
{
    // Declared before the table, so it outlives it. With no rows the last row would be 0 - 1 = -1,
    // which must not become the current or a selected one.
    QStandardItemModel model(0, 3);
    TaskTableView table;
    table.setModel(&model);
    QTest::keyClick(&table, Qt::Key_End);
    QTest::keyClick(&table, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(table.selectionModel()->hasSelection());
    EXPECT_FALSE(table.currentIndex().isValid());
}

}  // namespace

namespace {

// Thumbnails have to be handed over here, since the builder's signals are blocked.
struct PanelPaint : Panel {
    void giveThumb(QueueTask* t)
    {
        // The source pixels must be in memory before source() is passed on. The identity is read
        // from the same file and ties the thumbnail to it.
        t->SwapInSource();
        ImageFileInfo identity;
        identity.initFromFile(t->sourcePath());
        t->thumbnail()->setSource(identity, t->source(), true);
    }
};

// Paints the panel with an edited task, a busy one and one without a
// thumbnail; DOVRIN_SHOT_DIR keeps the picture for a look.
TEST_F(PanelPaint, EditedBusyAndThumbnaillessTasks)
{
    Thumbnail::setMaxSize(200, 150);
    QueueTask* edited = addLoaded(QStringLiteral("edited.png"));
    QueueTask* busy = addLoaded(QStringLiteral("busy.png"));
    QueueTask* bare = addLoaded(QStringLiteral("no thumbnail yet.png"));
    // Filtered and saved, so that this task has a save icon to look for although it has no
    // thumbnail.
    ASSERT_TRUE(makeDone(bare, true));
    giveThumb(edited);
    giveThumb(busy);
    TaskIdleAccess::set(busy, false);
    setEdited(edited);
    make();
    panel->resize(panel->width(), 620);
    panel->show();
    QCoreApplication::processEvents();
    TaskPanelListView* list = panel->listView;
    const QModelIndex busyIndex = manager->proxy()->index(proxyIndex(busy).row(), 11);
    // The busy task is both selected and hovered. It must still show no accent pixel, as that
    // colour is kept for the edited task.
    list->selectionModel()->select(busyIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCursor::setPos(list->viewport()->mapToGlobal(list->visualRect(busyIndex).center()));
    list->updateHover();
    panel->updateQueueStatusBar();
    QCoreApplication::processEvents();

    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!qEnvironmentVariableIsEmpty("DOVRIN_SHOT_DIR"))
        panel->grab().save(qEnvironmentVariable("DOVRIN_SHOT_DIR") + QStringLiteral("/task_panel.png"));
    const QRgb accent = QColor(255, 137, 77).rgb();
    // Adds up the matching pixels, a true comparison counting as 1.
    const auto accentIn = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixel(x, y) == accent;
        return n;
    };
    const auto itemRect = [&](QueueTask* t) {
        return list->visualRect(manager->proxy()->index(proxyIndex(t).row(), 11));
    };
    EXPECT_GT(accentIn(itemRect(edited)), 100);
    EXPECT_EQ(accentIn(itemRect(busy)), 0);
    EXPECT_EQ(accentIn(itemRect(bare)), 0);

    // The task without a thumbnail: an empty frame of the default size.
    const QModelIndex bareIndex = manager->proxy()->index(proxyIndex(bare).row(), 11);
    TaskPanelDelegate::ThumbPaintParams p(false);
    panel->delegate()->layoutThumb(itemRect(bare), list, bareIndex, p);
    // Half of the 200 x 150 maximum.
    EXPECT_EQ(p.thumbWidth, 100);
    EXPECT_EQ(p.thumbHeight, 75);
    const QRgb frame = list->palette().color(QPalette::Active, QPalette::WindowText).rgb();
    // One point on each side of the frame, away from the corners. The thumbnail covers 100 x 75
    // pixels, so its last column is at +99 and its last row at +74.
    EXPECT_EQ(shot.pixel(p.thumbX + 50, p.thumbY), frame);
    EXPECT_EQ(shot.pixel(p.thumbX + 50, p.thumbY + 74), frame);
    EXPECT_EQ(shot.pixel(p.thumbX, p.thumbY + 30), frame);
    EXPECT_EQ(shot.pixel(p.thumbX + 99, p.thumbY + 30), frame);
    // Its save icon sits on the thumbnail's bottom edge, with its tip.
    ASSERT_TRUE(p.saveRect.isValid());
    // The thumbnail's last row is thumbY + 74 and the icon ends at thumbY + 72, which keeps two
    // rows free below it.
    EXPECT_EQ(p.saveRect.bottom(), p.thumbY + 75 - 2 - 1);
    EXPECT_EQ(panel->delegate()->toolTipAt(itemRect(bare), list, bareIndex, p.saveRect.center()),
              QStringLiteral("Output image is saved"));

    // A thumbnail (180 x 150 for a 96 x 80 source) is drawn at half size.
    TaskPanelDelegate::ThumbPaintParams q(false);
    panel->delegate()->layoutThumb(itemRect(edited), list, manager->proxy()->index(proxyIndex(edited).row(), 11), q);
    // The source is scaled by the smaller of 200 / 96 and 150 / 80, that is 1.875, which gives 180
    // x 150 and 90 x 75 on screen.
    EXPECT_EQ(q.thumbWidth, 90);
    EXPECT_EQ(q.thumbHeight, 75);
    EXPECT_TRUE(q.edited);
    EXPECT_EQ(q.font.weight(), QFont::Bold);
}

}  // namespace

namespace {

// A shown tip asks again every 100 ms while the mouse rests; moving ends it.
TEST_F(TableKeys, AShownToolTipRefreshesWhileTheMouseRests)
{
    addLoaded();
    TaskTableView table;
    table.setModel(manager->proxy());
    table.resize(600, 200);
    table.show();
    QCoreApplication::processEvents();
    int requests = 0;
    // Stands in for the delegate. It has to show a real tip, because a tip on screen is what the
    // table refreshes.
    QObject::connect(&table, &TaskTableView::toolTipRequested,
                     [&](TaskTableView* v, const QModelIndex&, const QPoint& pos, bool& handled) {
                         ++requests;
                         QToolTip::showText(v->viewport()->mapToGlobal(pos), QStringLiteral("tip %1").arg(requests),
                                            v);
                         handled = true;
                     });
    const QPoint local = table.visualRect(manager->proxy()->index(0, 2)).center();
    const QPoint global = table.viewport()->mapToGlobal(local);
    // The cursor is put on the event's own position, as the table judges by the cursor whether the
    // mouse rests.
    QCursor::setPos(global);
    QHelpEvent help(QEvent::ToolTip, local, global);
    EXPECT_TRUE(QCoreApplication::sendEvent(table.viewport(), &help));
    EXPECT_EQ(requests, 1);
    // The first request came from the event itself; two more must come from the refresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= 3; }, 5000));
    QCursor::setPos(global + QPoint(7, 0));
    // Longer than one interval of 100 ms, so the move is noticed before the count is taken. The
    // following 300 ms would hold about three more requests if the refresh were still running.
    QTest::qWait(150);
    const int settled = requests;
    QTest::qWait(300);
    EXPECT_EQ(requests, settled);
    QToolTip::hideText();

    // Outside any row: no request, the base view handles it.
    QHelpEvent outside(QEvent::ToolTip, QPoint(5, 190), table.viewport()->mapToGlobal(QPoint(5, 190)));
    QCoreApplication::sendEvent(table.viewport(), &outside);
    EXPECT_EQ(requests, settled);
}

}  // namespace
