// The common page's viewer frame: mode clamping, view layouts and reuse,
// forced rebuilds, stored modes, the side buttons and the resize watch.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "EditorTestKit.h"
#include "editor/ViewerFrame.h"
#include "widgets/MenuButton.h"
#include "widgets/PreciseSlider.h"

namespace {

// The defaults mean that the view is not in the grid. No real cell has row or column -1, so a
// missing view fails the position checks.
struct Cell {
    int row = -1;
    int column = -1;
    int rowSpan = 0;
    int columnSpan = 0;
};

// Looks the view up in the page's grid by pointer. A view that is not found leaves the defaults of
// Cell untouched.
Cell CellOf(CommonEditorPage* page, ZoomView* view)
{
    Cell c;
    const int index = page->viewGrid->indexOf(view);
    if (index >= 0)
        page->viewGrid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

}  // namespace

// The environment is built anew for each test and destroyed after the windows and tasks in the
// test body, so settings stored by one test do not serve as input here unless the test writes them
// itself.
class EditorViewerModes : public ::testing::Test {
protected:
    EditorTestEnv env;
};

TEST_F(EditorViewerModes, ClampTableAndLayoutEntries)
{
    // Expected clamped mode for modes 0..5, by editor mode and image kind.
    struct Row {
        int editorMode;
        bool grey;
        // The index is the requested mode and the value is the mode the page ends in. Standard
        // mode drops 3 to 5, and a grey image drops what needs colour, so a grey image in advanced
        // mode keeps just 0 and 3.
        int expected[6];
    } const rows[] = {
        {0, false, {0, 1, 2, 0, 0, 0}},
        {0, true, {0, 0, 0, 0, 0, 0}},
        {1, false, {0, 1, 2, 3, 4, 5}},
        {1, true, {0, 0, 0, 3, 0, 0}},
    };
    for (const Row& row : rows) {
        // Declared before the window, which holds a pointer to it, so that the window is destroyed
        // first.
        DVTask task;
        GiveSource(task, 64, 48, BitDepth8, row.grey);
        TestWindow w(&task);
        w.setEditorMode(row.editorMode);
        w.setTask(&task);
        MenuButton* button = w.page->viewerToolbar->viewerModeButton;
        for (int mode = 0; mode <= 5; ++mode) {
            w.page->setViewerMode(mode, 1);
            SCOPED_TRACE(QString("editor %1 grey %2 mode %3").arg(row.editorMode).arg(row.grey).arg(mode).toStdString());
            EXPECT_EQ(w.page->viewerMode, row.expected[mode]);
            // Mode 0 shows one view and the other modes four. Asking for 4 with a colour image in
            // editor mode 0 is clamped to 0, so there is one view and the layout actions are off.
            EXPECT_EQ(w.page->zoomViews.size(), row.expected[mode] == 0 ? 1 : 4);
            const bool layoutsOn = row.expected[mode] != 0;
            // The second argument picks the group of the menu: 0 holds the modes and 1 the
            // layouts. Layouts arrange several views, so they are disabled when a single view is
            // left.
            EXPECT_EQ(button->actionFor(0, 1)->isEnabled(), layoutsOn);
            EXPECT_EQ(button->actionFor(1, 1)->isEnabled(), layoutsOn);
            // The button has to show the clamped mode, not the one asked for.
            EXPECT_EQ(button->currentAction(0), row.expected[mode]);
        }
        // The menu offers what the clamp allows.
        EXPECT_EQ(button->actionFor(1, 0)->isVisible(), !row.grey);
        EXPECT_EQ(button->actionFor(3, 0)->isVisible(), row.editorMode == 1);
        EXPECT_EQ(button->actionFor(4, 0)->isVisible(), row.editorMode == 1 && !row.grey);
    }
}

TEST_F(EditorViewerModes, LayoutsPlaceTheChannelsAndFastSwitchKeepsViews)
{
    DVTask task;
    GiveSource(task, 64, 48);
    TestWindow w(&task);
    w.setTask(&task);
    TestPage* page = w.page;

    page->setViewerMode(1, 0);
    ASSERT_EQ(page->zoomViews.size(), 4);
    // The main view is kept through the layout changes below, which is why this pointer stays
    // usable while the extra views may be deleted.
    ZoomView* main = page->mainZoomView;
    EXPECT_EQ(page->zoomViews[0], main);
    // "2x2": G top right, R bottom left, B bottom right.
    const struct {
        int view;
        int row, column;
        AbstractDrawer::Mode mode;
    } grid[] = {{1, 0, 1, AbstractDrawer::ModeG}, {2, 1, 0, AbstractDrawer::ModeR}, {3, 1, 1, AbstractDrawer::ModeB}};
    EXPECT_EQ(CellOf(page, main).row, 0);
    EXPECT_EQ(CellOf(page, main).column, 0);
    for (const auto& g : grid) {
        ZoomView* v = page->zoomViews[g.view];
        EXPECT_EQ(CellOf(page, v).row, g.row);
        EXPECT_EQ(CellOf(page, v).column, g.column);
        EXPECT_EQ(v->viewerMode(), g.mode);
        EXPECT_EQ(v->objectName(), QString::number(g.view));
    }
    // Each view links to every other one; only the main view shares images.
    for (int i = 0; i < 4; ++i) {
        const auto& links = page->zoomViews[i]->dependentViews();
        ASSERT_EQ(links.size(), 3);
        // Three links per view make a full mesh, so scrolling any one can move the others. In this
        // layout all views are equally large and scroll values can be copied directly.
        for (const auto& link : links) {
            EXPECT_EQ(link.shareImages, i == 0);
            EXPECT_TRUE(link.scrollByValue);
        }
    }

    // "1+3": R, G, B left to right under the large view.
    page->setViewerMode(1, 1);
    ASSERT_EQ(page->zoomViews.size(), 4);
    // The large view spans the three columns that the small views fill one by one in row 1.
    EXPECT_EQ(CellOf(page, main).columnSpan, 3);
    const AbstractDrawer::Mode rgb[] = {AbstractDrawer::ModeR, AbstractDrawer::ModeG, AbstractDrawer::ModeB};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(CellOf(page, page->zoomViews[i]).row, 1);
        EXPECT_EQ(CellOf(page, page->zoomViews[i]).column, i - 1);
        EXPECT_EQ(page->zoomViews[i]->viewerMode(), rgb[i - 1]);
        EXPECT_FALSE(page->zoomViews[i]->isPanningEnabled());
    }
    EXPECT_TRUE(main->isPanningEnabled());
    // Links between the main view and the small ones follow by position.
    EXPECT_FALSE(page->zoomViews[0]->dependentViews()[0].scrollByValue);
    EXPECT_TRUE(page->zoomViews[1]->dependentViews()[1].scrollByValue);

    // RGB to YCrCb in the same layout keeps the same view objects.
    const QVector<ZoomView*> before = page->zoomViews;
    QSignalSpy changed(page, &CommonEditorPage::viewerModeChanged);
    page->setViewerMode(2, 1);
    EXPECT_EQ(page->zoomViews, before);
    EXPECT_EQ(page->zoomViews[1]->viewerMode(), AbstractDrawer::ModeY);
    EXPECT_EQ(page->zoomViews[3]->viewerMode(), AbstractDrawer::ModeCb);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page->previousViewerMode, 1);

    // The same pair without force emits nothing; force rebuilds and emits.
    page->setViewerMode(2, 1);
    EXPECT_EQ(changed.count(), 1);
    // A QPointer turns null when its object is deleted. The check follows without running the
    // event loop, so the rebuild must delete the old views at once.
    QPointer<ZoomView> extra = page->zoomViews[1];
    page->setViewerMode(2, 1, true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(extra.isNull());
    EXPECT_EQ(page->zoomViews.size(), 4);

    // Back to Normal: one view, the extra ones deleted.
    extra = page->zoomViews[2];
    // The layout is passed along although one view has no use for it; the extra views go, and the
    // links to them must go as well, or the main view would hold dangling pointers.
    page->setViewerMode(0, 1);
    EXPECT_EQ(page->zoomViews.size(), 1);
    EXPECT_TRUE(extra.isNull());
    EXPECT_TRUE(page->zoomViews[0]->dependentViews().isEmpty());
}

TEST_F(EditorViewerModes, StandardModeLeavesFrequencyModes)
{
    DVTask task;
    GiveSource(task, 64, 48);
    TestWindow w(&task);
    w.setTask(&task);
    w.page->setViewerMode(4, 1);
    ASSERT_EQ(w.page->viewerMode, 4);
    EXPECT_EQ(task.freqImageChannel(), 2);
    // Standard mode does not allow mode 4, so the page is clamped to 0 as in the table of the
    // first test. The layout survives, ready for the next mode with several views.
    w.setEditorMode(0);
    EXPECT_EQ(w.page->viewerMode, 0);
    EXPECT_EQ(w.page->viewerLayout, 1);
}

TEST_F(EditorViewerModes, StoredModesRestoreInBothEncodings)
{
    // A valid layout key means that the mode is taken as it is. Without one, or with a layout such
    // as 7, the results fit (v + 1) / 2 for the mode and (v + 1) % 2 for the layout: 6 gives 3 and
    // 1, 10 gives 5 and 1, 1 gives 1 and 0. A value of 11 would give mode 6, past the last one,
    // and ends as 0 and 0.
    const struct {
        QVariant mode;
        QVariant layout;
        int expectedMode, expectedLayout;
    } cases[] = {
        {6, QVariant(), 3, 1}, {3, 1, 3, 1}, {11, QVariant(), 0, 0}, {1, QVariant(), 1, 0},
        {10, 7, 5, 1},         {2, 0, 2, 0},  {QVariant(), QVariant(), 0, 0},
    };
    for (const auto& c : cases) {
        env.settings->clear();
        // An invalid QVariant stands for a key that is absent, so nothing is written for it.
        if (c.mode.isValid())
            env.settings->setValue("ViewerMode", c.mode);
        if (c.layout.isValid())
            env.settings->setValue("ViewerLayout", c.layout);
        DVTask task;
        // A colour image is needed, since without it the clamp could change the restored mode and
        // hide what was read.
        GiveSource(task, 32, 32);
        TestWindow w(&task);
        w.setTask(&task);
        w.page->restoreViewerModeSettings();
        SCOPED_TRACE(QString("%1/%2").arg(c.mode.toString(), c.layout.toString()).toStdString());
        EXPECT_EQ(w.page->viewerMode, c.expectedMode);
        EXPECT_EQ(w.page->viewerLayout, c.expectedLayout);
    }
    DVTask task;
    TestWindow w(&task);
    // The fields are set directly, so the save is checked without the clamping in setViewerMode.
    w.page->viewerMode = 2;
    w.page->viewerLayout = 1;
    w.page->saveViewerModeSettings();
    EXPECT_EQ(env.settings->value("ViewerMode").toInt(), 2);
    EXPECT_EQ(env.settings->value("ViewerLayout").toInt(), 1);
}

TEST_F(EditorViewerModes, NavigatorButtonHeightFollowsThePanel)
{
    DVTask task;
    TestWindow w(&task, false, false);
    CommonEditorPage::SideButton taskButton, navButton;
    w.page->sideButtonsGeometry(taskButton, navButton);
    EXPECT_EQ(navButton.rect.height(), 49);  // no panel

    NavigatorSidePanel panel(nullptr);
    w.navigatorSidePanel = &panel;
    // Without this the panel's own minimum would stop resize() from reaching heights such as 10.
    panel.setMinimumSize(0, 0);
    for (int h : {10, 99, 100, 120, 200}) {
        panel.resize(160, h);
        w.page->sideButtonsGeometry(taskButton, navButton);
        // The button is 50 shorter than the panel but at least 49 high. Heights 10 and 99 give 49,
        // 100 gives 50 and 200 gives 150.
        EXPECT_EQ(navButton.rect.height(), std::max(h - 50, 49)) << h;
        EXPECT_EQ(navButton.pixmap.height(), navButton.rect.height());
        // Centred on the panel. At 200 the button starts at y = 25; at 10 it is taller than the
        // panel and starts at (10 - 49) / 2 = -19.
        EXPECT_EQ(navButton.rect.y(), (h - navButton.rect.height()) / 2);
    }
    // The panel was declared after the window and is destroyed first, so the window must not keep
    // pointing at it.
    w.navigatorSidePanel = nullptr;
}

TEST_F(EditorViewerModes, ClickInsideUndrawnSideButtonsToggles)
{
    DVTask task;  // no image: the navigator button is not drawn
    TestWindow w(&task);
    w.setTaskMode(0, false);  // single image: the task-panel button is not drawn
    w.show();
    QApplication::processEvents();
    CommonEditorPage::SideButton taskButton, navButton;
    w.page->sideButtonsGeometry(taskButton, navButton);
    // The rectangle exists even though the button is not drawn. An empty one would make the click
    // below meaningless.
    ASSERT_FALSE(taskButton.rect.isEmpty());

    QTest::mouseClick(w.page->viewerFrame, Qt::LeftButton, Qt::NoModifier, taskButton.rect.center());
    EXPECT_EQ(w.taskPanelToggles, 1);
    EXPECT_EQ(w.navigatorToggles, 0);
    QTest::mouseClick(w.page->viewerFrame, Qt::LeftButton, Qt::NoModifier, navButton.rect.center());
    EXPECT_EQ(w.navigatorToggles, 1);
    // Elsewhere nothing toggles.
    QTest::mouseClick(w.page->viewerFrame, Qt::LeftButton, Qt::NoModifier, QPoint(w.page->viewerFrame->width() - 3, 3));
    // The sum is still the two earlier clicks, so the third one toggled neither panel.
    EXPECT_EQ(w.taskPanelToggles + w.navigatorToggles, 2);
}

TEST_F(EditorViewerModes, OneResizeFinishedPerResize)
{
    DVTask task;
    TestWindow w(&task);
    w.show();
    // Showing the window causes resizes of its own. They have to finish before the starting count
    // is taken.
    QTest::qWait(250);
    const int start = w.page->resizesFinished;
    for (int i = 0; i < 5; ++i)
        w.page->resize(700 + 10 * i, 500);
    // No event loop has run since the five resizes, so the end cannot have been reported yet. The
    // wait then yields one report for the whole burst, and a later resize yields another.
    EXPECT_TRUE(w.page->resizing);
    QTest::qWait(350);
    EXPECT_EQ(w.page->resizesFinished, start + 1);
    EXPECT_FALSE(w.page->resizing);
    w.page->resize(760, 520);
    QTest::qWait(350);
    EXPECT_EQ(w.page->resizesFinished, start + 2);
}

TEST_F(EditorViewerModes, SidePanelFollowsTheEditorMode)
{
    DVTask task;
    TestWindow w(&task, true);
    w.show();
    // isVisible() is true just for widgets whose window is shown, so the window must be up before
    // the panels are compared.
    QApplication::processEvents();
    EXPECT_TRUE(w.page->advancedSidePanel->isVisible());
    EXPECT_FALSE(w.page->sidePanel->isVisible());
    w.setEditorMode(0);
    EXPECT_TRUE(w.page->sidePanel->isVisible());
    EXPECT_FALSE(w.page->advancedSidePanel->isVisible());
    // Being visible is not enough: the panel must also sit inside the container, where the other
    // panel was shown.
    EXPECT_TRUE(w.page->sidePanelContainerWidget->isAncestorOf(w.page->sidePanel));
}

// A panel taller than the window scrolls, and its column widens by the
// scroll bar so that the panel keeps its width; a short one does neither.
TEST_F(EditorViewerModes, TallSidePanelScrollsAtFullWidth)
{
    DVTask task;
    TestWindow w(&task, true);
    w.resize(1000, 500);
    w.show();
    QWidget* column = w.page->sidePanelContainerWidget;
    QScrollBar* bar = w.page->sidePanelScrollArea->verticalScrollBar();
    // Taken while the panel is short and no scroll bar takes up room; both later widths are
    // measured against it.
    const int width = column->width();

    w.page->advancedSidePanel->setMinimumHeight(2000);
    // Layout and scroll bar are updated through events, so the condition is polled with the event
    // loop running instead of being checked once.
    QTRY_VERIFY(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(column->width(), width + bar->sizeHint().width());
    EXPECT_GE(w.page->advancedSidePanel->width(), width - 5);

    w.page->advancedSidePanel->setMinimumHeight(0);
    QTRY_VERIFY(!bar->isVisible());
    EXPECT_EQ(column->width(), width);
}

TEST_F(EditorViewerModes, BrightnessRoundTripStops)
{
    DVTask task;
    TestWindow w(&task);
    QSignalSpy spy(w.page, &CommonEditorPage::levelAdjustmentChanged);
    // 50 is already the current value, so setting it counts as no change.
    w.page->setLevelAdjustment(50);
    EXPECT_EQ(spy.count(), 0);
    w.page->setLevelAdjustment(70);
    // The page passes the value to the view and the slider. One signal shows that the slider's own
    // change does not come back as a second one.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(w.page->mainZoomView->levelAdjustment(), 70);
    EXPECT_EQ(w.page->viewerToolbar->levelAdjustmentSlider->preciseValue(), 70);
}

TEST_F(EditorViewerModes, FailedFrequencyImageFallsBackAndKeepsTheRequest)
{
    DVTask task;
    GiveSource(task, 64, 48);
    TestWindow w(&task);
    w.setTask(&task);
    w.page->setViewerMode(1, 1);
    w.page->setViewerMode(3, 1);
    ASSERT_EQ(w.page->viewerMode, 3);
    // The signal reaches the page directly, so the fallback is complete on the next line. The page
    // returns to mode 1 but remembers 3 as requested, and reapplying that brings 3 back.
    emit task.freqImageAllocateFailed(&task);
    EXPECT_EQ(w.page->viewerMode, 1);
    EXPECT_EQ(w.page->viewerLayout, 1);
    EXPECT_EQ(w.page->requestedViewerMode, 3);
    EXPECT_EQ(w.page->previousViewerMode, 1);
    w.page->reapplyRequestedViewerMode();
    EXPECT_EQ(w.page->viewerMode, 3);

    // The parts switched by flags.
    w.page->setPartsEnabled(4 | 1, false);
    EXPECT_FALSE(w.page->viewerToolbar->isEnabled());
    EXPECT_FALSE(w.page->toolbar->isEnabled());
    EXPECT_TRUE(w.page->mainZoomView->isEnabled());
    EXPECT_TRUE(w.page->sidePanel->isEnabled());
}
