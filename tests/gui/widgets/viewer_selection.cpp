/*
 * Sends mouse gestures to a selection view and checks the resulting rectangle, hit code and
 * signals. The fixture shows a 600 x 500 window and then loads a larger image, so a part of it
 * stays outside until a test scrolls. Tests name points in image pixels, which equal scene
 * coordinates, and convert them to viewport positions for the events. The flag of selectionChanged
 * is true while a gesture runs and false at its end.
 */
#include "widgets/ZoomSelectView.h"

#include "support/TestImages.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct SelectFixture : ::testing::Test {
    void SetUp() override
    {
        image = MakeFlatImage(1000, 800, BitDepth8, false, 90);
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setSrcImage(image.get());
    }
    QPoint At(double x, double y) const { return view.mapFromScene(QPointF(x, y)); }
    // Stops halfway so that the view sees a move before the final one. Positions are converted
    // anew for each event, which follows any scrolling.
    void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* vp = view.viewport();
        QTest::mousePress(vp, button, Qt::NoModifier, At(from.x(), from.y()));
        QTest::mouseMove(vp, At((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(vp, At(to.x(), to.y()));
        QTest::mouseRelease(vp, button, Qt::NoModifier, At(to.x(), to.y()));
    }
    static ZoomSelectView::SizeLimit Limit(int side)
    {
        ZoomSelectView::SizeLimit l;
        l.width = side;
        l.height = side;
        l.penColor = QColor(10, 200, 10);
        return l;
    }
    // Declared before the view and so destroyed after it, because the view is given a plain
    // pointer to this image.
    std::unique_ptr<Image> image;
    ZoomSelectView view;
};

} // namespace

TEST_F(SelectFixture, RubberBandFromAnyCorner)
{
    QSignalSpy changed(&view, &ZoomView::selectionChanged);
    // Dragged up and left, the band still ends as a normal rectangle. Its corners are edges, not
    // pixels: 50 to 100 gives width 50, and 40 to 100 gives height 60.
    Drag(QPointF(100, 100), QPointF(50, 40));
    ASSERT_TRUE(view.hasSelection());
    EXPECT_EQ(view.selectionRect(), QRect(50, 40, 50, 60));
    EXPECT_FALSE(view.isAutoSelection());
    ASSERT_GE(changed.count(), 2);
    EXPECT_TRUE(changed.first().at(0).toBool());
    EXPECT_FALSE(changed.last().at(0).toBool());
    EXPECT_FALSE(view.isOperationInProgress());
}

TEST_F(SelectFixture, AClickDropsTheSelection)
{
    QSignalSpy changed(&view, &ZoomView::selectionChanged);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At(300, 300));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(changed.count(), 1); // the press only: nothing existed to drop
    view.setSelection(QRect(100, 100, 50, 50), true);
    EXPECT_TRUE(view.isAutoSelection());
    changed.clear();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At(400, 400));
    EXPECT_FALSE(view.hasSelection());
    // No selection reads as size -1 by -1, which does not equal a default QRect(), whose size is 0
    // by 0.
    EXPECT_EQ(view.selectionRect(), QRect(0, 0, -1, -1));
    ASSERT_GE(changed.count(), 1);
    EXPECT_FALSE(changed.last().at(0).toBool());
}

TEST_F(SelectFixture, LastLimitCapsBandAndHandles)
{
    view.addSizeLimit(Limit(64));
    view.addSizeLimit(Limit(256));
    // The pull asks for 400 x 350. The limit of 64 does not stop it; the last one added caps both
    // sides at 256, measured from the press point.
    Drag(QPointF(100, 100), QPointF(500, 450));
    EXPECT_EQ(view.selectionRect(), QRect(100, 100, 256, 256));
    EXPECT_EQ(view.selectionColor(), QColor(10, 200, 10));
    // Shrink, then pull the right edge far out: 256 wide at most.
    view.setSelection(QRect(100, 100, 100, 100), false);
    // The selection covers columns 100 to 199, so the press lands on its right edge. Uncapped, the
    // pull would make it 481 wide.
    Drag(QPointF(199, 150), QPointF(580, 150));
    EXPECT_EQ(view.selectionRect().width(), 256);
    EXPECT_EQ(view.selectionRect().left(), 100);
}

TEST_F(SelectFixture, RightEdgePastTheLeftFlips)
{
    view.setSelection(QRect(100, 100, 50, 50), false);
    QWidget* vp = view.viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, At(149, 120));
    EXPECT_TRUE(view.isDragging());
    // The right edge crosses the left one at 100, which becomes the new right edge: columns 60 to
    // 100, both included. The hit code turns to HitLeft, so the next move drags the left edge to
    // 40 and leaves 100 in place.
    QTest::mouseMove(vp, At(60, 120));
    EXPECT_EQ(view.selectionRect(), QRect(QPoint(60, 100), QPoint(100, 149)));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitLeft);
    EXPECT_EQ(vp->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(vp, At(40, 120));
    EXPECT_EQ(view.selectionRect(), QRect(QPoint(40, 100), QPoint(100, 149)));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, At(40, 120));
    EXPECT_FALSE(view.isDragging());
}

TEST_F(SelectFixture, MovingAgainstTheBorderKeepsTheSize)
{
    view.setSelection(QRect(100, 100, 50, 40), false);
    // A shift of -115 both ways would put the corner at (-15, -15); it stops at 0 and the size is
    // kept. At the far corner the last positions are 1000 - 50 = 950 and 800 - 40 = 760.
    Drag(QPointF(125, 120), QPointF(10, 5));
    EXPECT_EQ(view.selectionRect(), QRect(0, 0, 50, 40));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.setSelection(QRect(900, 700, 50, 40), false);
    Drag(QPointF(925, 720), QPointF(990, 790));
    EXPECT_EQ(view.selectionRect(), QRect(950, 760, 50, 40));
}

TEST_F(SelectFixture, TinySelectionHasNoInnerBand)
{
    // At 1:20 the selection is just 5 x 5 viewport pixels. Grab zones inside the border would
    // leave no room to move it by, so they lie outside: 6 pixels out still hits an edge or corner,
    // 14 pixels out is plain image.
    view.changeZoom(0);
    view.setSelection(QRect(400, 300, 100, 100), false);
    const QPoint c = view.mapFromScene(QPointF(450, 350));
    view.hitTest(view.mapToScene(c));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitInside);
    const QPoint edge = view.mapFromScene(QPointF(400, 300));
    view.hitTest(view.mapToScene(edge));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitInside);
    view.hitTest(view.mapToScene(edge + QPoint(-6, 2)));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitLeft);
    view.hitTest(view.mapToScene(edge + QPoint(-6, -6)));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitTopLeft);
    view.hitTest(view.mapToScene(edge + QPoint(-14, 2)));
    EXPECT_EQ(view.lastHitCode(), ZoomSelectView::HitImage);
    // A press inside moves it.
    QWidget* vp = view.viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(vp, c + QPoint(4, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, c + QPoint(4, 0));
    EXPECT_EQ(view.selectionRect().size(), QSize(100, 100));
    // 4 viewport pixels at 1:20 are 80 image pixels, and 400 + 80 = 480.
    EXPECT_EQ(view.selectionRect().left(), 480);
}

TEST_F(SelectFixture, RightClicksOnTheSelectionOnly)
{
    QSignalSpy right(&view, &ZoomSelectView::selectionRightClicked);
    view.setSelection(QRect(100, 100, 50, 50), false);
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, At(120, 120));
    EXPECT_EQ(right.count(), 1);
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, At(400, 400));
    EXPECT_EQ(right.count(), 1);
    EXPECT_TRUE(view.hasSelection());
}

TEST_F(SelectFixture, DisabledSelectionOnlyBrowses)
{
    view.setSelectionEnabled(false);
    Drag(QPointF(100, 100), QPointF(200, 200));
    EXPECT_FALSE(view.hasSelection());
    view.setSelectionEnabled(true);
    view.setSelection(QRect(10, 10, 20, 20), false);
    QSignalSpy changed(&view, &ZoomView::selectionChanged);
    auto other = MakeFlatImage(50, 50, BitDepth8, true, 3);
    // A new image drops the selection even though it would fit: 10 to 29 lies inside 50 x 50.
    view.setSrcImage(other.get());
    EXPECT_FALSE(view.hasSelection());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.first().at(0).toBool());
}

TEST_F(SelectFixture, LinkedViewsShareTheSelection)
{
    ZoomSelectView other;
    other.resize(600, 500);
    other.setSrcImage(image.get());
    // With just the second of the three flags on, the selection is passed to the other view.
    view.dependentViews().append(ZoomView::DependentViewLink{&other, false, true, false});
    QSignalSpy followed(&other, &ZoomView::selectionChanged);
    view.setSelection(QRect(20, 30, 40, 50), false);
    EXPECT_TRUE(other.hasSelection());
    EXPECT_EQ(other.selectionRect(), QRect(20, 30, 40, 50));
    EXPECT_EQ(followed.count(), 1);
    EXPECT_TRUE(view.isSelectionCenterVisible());
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    EXPECT_FALSE(view.isSelectionCenterVisible());
}
