// The window base: setTask's signal order and page restore, editor-mode
// changes and vetoes, the close protocol, tool-tip suppression; the toolbar
// base's progress icons.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QHelpEvent>
#include <QSignalSpy>

#include "EditorTestKit.h"
#include "widgets/QForceToolTipEvent.h"

namespace {

QStringList gOrder;
int gQueueAsked = 0;
bool gQueueAnswer = true;
// A plain function, because the window base takes the queue's answer through a function pointer;
// the count and the answer are therefore globals, which a test must set before use.
bool QueueAnswer()
{
    ++gQueueAsked;
    return gQueueAnswer;
}

void RecordOrder(TestWindow& w)
{
    // Starts an empty log; only signals sent after this call are recorded. The two flags print as
    // 1 or 0, so going from a task to none reads taskChanged(1,0). The window is also the context
    // object, so the connections end with it.
    gOrder.clear();
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::taskChanged, &w,
                     [](DVTask* o, DVTask* n) { gOrder << QString("taskChanged(%1,%2)").arg(o != nullptr).arg(n != nullptr); });
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::srcImageChanged, &w, [] { gOrder << "srcImageChanged"; });
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::controlsStateChanged, &w,
                     [] { gOrder << "controlsStateChanged"; });
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::afterTaskChanged, &w, [] { gOrder << "afterTaskChanged"; });
}

}  // namespace

class EditorBaseSignals : public ::testing::Test {
protected:
    // Made before each test body and destroyed after it, so windows local to a test are gone
    // before the global settings are.
    EditorTestEnv env;
};

TEST_F(EditorBaseSignals, SetTaskSignalsInOrderAndRestoresRememberedPage)
{
    DVTask first;
    TestWindow w(&first);
    RecordOrder(w);
    // Assigned directly, so viewIndexSets stays 0 and any later count comes from setTask alone.
    w.viewIndex = 1;

    w.setTask(nullptr);
    EXPECT_EQ(gOrder, QStringList({"taskChanged(1,0)", "srcImageChanged", "controlsStateChanged", "afterTaskChanged"}));
    EXPECT_EQ(w.viewIndexSets, 0);
    EXPECT_EQ(w.viewIndex, 1);
    EXPECT_EQ(w.titleInfos, QStringList({"/-1"}));
    EXPECT_FALSE(w.taskChanging);
    EXPECT_FALSE(w.restoringViewIndex);

    DVTask none;
    // With -1 there is no page to restore, so setTask must leave the view alone.
    none.editorPage = -1;
    w.setTask(&none);
    EXPECT_EQ(w.viewIndexSets, 0);
    EXPECT_EQ(w.task, &none);

    DVTask remembering;
    remembering.editorPage = 2;
    bool restoringSeen = false;
    // Looks at both flags from inside the signal, since they are true only while setTask runs and
    // are false again once it returns.
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::controlsStateChanged, &w,
                     [&] { restoringSeen = w.restoringViewIndex && w.taskChanging; });
    w.setTask(&remembering);
    EXPECT_TRUE(restoringSeen);
    EXPECT_EQ(w.viewIndexSets, 1);
    EXPECT_EQ(w.currentViewIndex(), 2);
    EXPECT_FALSE(w.restoringViewIndex);
}

TEST_F(EditorBaseSignals, EditorModeChangesAndVetoes)
{
    DVTask task;
    TestWindow w(&task);
    QSignalSpy before(&w, &BaseFiltrationTaskEditorForm::beforeChangeEditorMode);
    QSignalSpy changed(&w, &BaseFiltrationTaskEditorForm::editorModeChanged);

    // Setting the mode already in force must not even ask for permission.
    w.setEditorMode(1);  // the starting mode
    EXPECT_EQ(before.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // The handler refuses by writing to the reference argument, which reaches the sender because
    // the connection is direct. The handle is kept so that this handler alone can be removed,
    // leaving the spies connected.
    auto veto = QObject::connect(&w, &BaseFiltrationTaskEditorForm::beforeChangeEditorMode, &w,
                                 [](int, Bool& allow) { allow = false; });
    w.setEditorMode(0);
    EXPECT_EQ(before.count(), 1);
    // The first argument is the mode asked for, not the current one.
    EXPECT_EQ(before.at(0).at(0).toInt(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.editorMode, 1);

    QObject::disconnect(veto);
    w.setEditorMode(0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w.editorMode, 0);

    w.setTaskMode(0, true);
    EXPECT_EQ(w.taskMode, 0);
}

TEST_F(EditorBaseSignals, CloseProtocolVetoAndQueueRefusal)
{
    DVTask task;
    TestWindow w(&task);
    w.show();
    // The hook is static and so shared by all windows; the test sets it back to null before its
    // last close.
    BaseFiltrationTaskEditorForm::queueCanClose = &QueueAnswer;
    gQueueAsked = 0;
    QSignalSpy closed(&w, &BaseFiltrationTaskEditorForm::formClosed);

    // Handlers of formClosing are asked before the queue: after this veto the queue has been asked
    // 0 times, and formClosed has not been sent.
    auto veto = QObject::connect(&w, &BaseFiltrationTaskEditorForm::formClosing, &w, [](Bool& allow) { allow = false; });
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(gQueueAsked, 0);
    EXPECT_EQ(closed.count(), 0);
    QObject::disconnect(veto);

    // Now the handlers agree and the queue refuses. It is asked once, and the window stays open.
    gQueueAnswer = false;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(gQueueAsked, 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w.isVisible());

    gQueueAnswer = true;
    EXPECT_TRUE(w.close());
    // The count runs on from the refusal: one question then and one now. Only this accepted close
    // sends formClosed.
    EXPECT_EQ(gQueueAsked, 2);
    EXPECT_EQ(closed.count(), 1);

    // Until the queue controller installs itself, closing is allowed.
    BaseFiltrationTaskEditorForm::queueCanClose = nullptr;
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(EditorBaseSignals, ToolTipsConsumedWhenHintsAreOffButForcedOnesPass)
{
    DVTask task;
    TestWindow w(&task);
    QWidget target;
    QHelpEvent plain(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    // Has the same type and positions as the plain event, so only its class can tell the two
    // apart.
    QForceToolTipEvent forced(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QEvent other(QEvent::Enter);

    TestOptions().showToolHints = true;
    EXPECT_FALSE(w.filter(&target, &plain));
    TestOptions().showToolHints = false;
    // True means the filter swallowed the event. The two calls below show that a forced tip and an
    // event of another type still get through with hints off.
    EXPECT_TRUE(w.filter(&target, &plain));
    EXPECT_FALSE(w.filter(&target, &forced));
    EXPECT_FALSE(w.filter(&target, &other));
    TestOptions().showToolHints = true;
}

TEST_F(EditorBaseSignals, ProgressIconsStandRightAlignedAndChangeOnlyWhenDifferent)
{
    DVTask task;
    TestWindow w(&task);
    auto* bar = static_cast<TestToolbar*>(w.page->toolbar);
    w.show();
    QApplication::processEvents();
    // The size is read only after the window has been shown and its events handled, when the
    // layout has given the bar its real width.
    const int W = bar->width();
    const int H = bar->height();
    ASSERT_GT(W, 100);

    const QString a = ":/new/prefix1/Brightness.png";
    const QString b = ":/new/prefix1/InfoWhite.png";
    const QString c = ":/new/prefix1/BrightnessAdjusted.png";
    bar->setProgressIcon(a, "first", 0);
    const QSize sa = bar->progressIcons.value(0).pixmap.size();
    // An icon file that fails to load would leave an empty pixmap and make the position checks
    // meaningless.
    ASSERT_FALSE(sa.isEmpty());
    // With one icon the row is that icon: in a bar 800 wide and 40 high, a 16 by 16 icon stands at
    // x = 800 - 8 - 16 = 776 and y = (40 - 16) / 2 = 12.
    EXPECT_EQ(bar->iconPosition(0), QPoint(W - 8 - sa.width(), (H - sa.height()) / 2));

    bar->setProgressIcon(b, "second", 1);
    // Each added icon pushes the lower numbers left. With three icons 16 wide in a bar of 800,
    // icon 2 stands at 776, icon 1 at 758 and icon 0 at 740.
    bar->setProgressIcon(c, "third", 2);
    const QSize sb = bar->progressIcons.value(1).pixmap.size();
    const QSize sc = bar->progressIcons.value(2).pixmap.size();
    // Right-aligned in number order, 2 pixels apart, the last ending 8 pixels from the edge.
    EXPECT_EQ(bar->iconPosition(2).x() + sc.width(), W - 8);
    EXPECT_EQ(bar->iconPosition(1).x() + sb.width() + 2, bar->iconPosition(2).x());
    EXPECT_EQ(bar->iconPosition(0).x() + sa.width() + 2, bar->iconPosition(1).x());
    EXPECT_EQ(bar->iconPosition(1).y(), (H - sb.height()) / 2);

    // The same file and tip neither reload nor repaint.
    QApplication::processEvents();
    // Taken after pending events are handled, so paints owed to the earlier icons are not counted
    // against the next call.
    const int paints = bar->paints;
    bar->setProgressIcon(b, "second", 1);
    QApplication::processEvents();
    EXPECT_EQ(bar->paints, paints);

    // A new tip replaces the entry and repaints.
    bar->setProgressIcon(b, "second, 50%", 1);
    // A repaint is only scheduled by the call, so the events must run before the paint count can
    // grow.
    QApplication::processEvents();
    EXPECT_EQ(bar->progressIcons.value(1).toolTip, "second, 50%");
    EXPECT_EQ(bar->progressIcons.value(1).pixmap.size(), sb);
    EXPECT_GT(bar->paints, paints);

    // An empty file removes the icon; the row still ends 8 pixels from the edge.
    bar->setProgressIcon(QString(), QString(), 2);
    EXPECT_FALSE(bar->progressIcons.contains(2));
    // Icon 1 takes over the right-hand place, and icon 0 moves along with it, keeping the 2 pixel
    // gap.
    EXPECT_EQ(bar->iconPosition(1).x() + sb.width(), W - 8);
    EXPECT_EQ(bar->iconPosition(0).x() + sa.width() + 2, bar->iconPosition(1).x());
}

TEST_F(EditorBaseSignals, PanelsAndToolbarFollowTheWindow)
{
    DVTask task;
    TestWindow w(&task);
    auto* panel = static_cast<TestSidePanel*>(w.page->sidePanel);
    EXPECT_EQ(panel->page, w.page);
    EXPECT_EQ(panel->editorForm(), &w);
    EXPECT_EQ(panel->task(), &task);
    EXPECT_EQ(w.page->toolbar->task(), &task);
    w.updateControlsState();
    // Exactly one update also shows that building and attaching the page did not call the panel's
    // method.
    EXPECT_EQ(panel->controlsUpdates, 1);
    // The side panel sits in the column, the toolbar above the views.
    EXPECT_TRUE(w.page->sidePanelContainerWidget->isAncestorOf(panel));
    EXPECT_EQ(w.page->toolbar->parentWidget(), w.page->toolbarContainerWidget);
}

TEST_F(EditorBaseSignals, WindowPicture)
{
    DVTask task;
    GiveSource(task, 640, 420);
    Image* src = task.source();
    // Draws a slanted gradient that differs per plane, from column i % width and row i / width.
    // The cast keeps the low 8 bits, so the ramp repeats: at column 639, row 419, plane 2 the sum
    // is 479 + 139 = 618, stored as 106.
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < src->width * src->height; ++i)
            src->plane[p][i] = uint8_t((i % src->width) * (p + 1) / 4 + (i / src->width) / 3);
    TestWindow w(&task);
    w.show();
    w.setTask(&task);
    w.page->setViewerMode(1, 0);
    w.navigatorSidePanel->setUnfolded(true);
    static_cast<TestToolbar*>(w.page->toolbar)->setProgressIcon(":/new/prefix1/InfoWhite.png", "job", 0);
    QApplication::processEvents();
    const QImage picture = w.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // A grab is measured in device pixels: a 900 by 640 window at ratio 2 gives 1800 by 1280.
    EXPECT_EQ(picture.size(), w.size() * picture.devicePixelRatio());
    // Left on disk for viewing; the test itself checks only that a picture came out and its size.
    // DOVRIN_BINARY_DIR must be a string literal, since it is joined to the file name at compile
    // time.
    picture.save(QStringLiteral(DOVRIN_BINARY_DIR "/editor_window.png"));
}
