/*
 * Drives ZoomView with real Qt events and its own calls, then checks the zoom index, the scroll
 * bars, the signals and the grabbed pixels. Gradient paints each pixel's column and row into its
 * colour, so a rendered or reported colour tells which source pixel it came from. Shown supplies a
 * view that is already exposed, and Wheel sends one wheel event to its viewport. Most cases start
 * from index 8, which is 100 %, and from there zoom, scroll or pan before comparing. The last test
 * leaves the view out and paints the image item straight onto a canvas.
 */
#include "widgets/BresenhamDrawer.h"
#include "widgets/SrcImageGraphicsItem.h"
#include "widgets/ZoomView.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "support/TestImages.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Red is the column and green the row, both modulo 256, and blue is a constant 77. Pixel (300, 10)
// is therefore (44, 10, 77), and below 256 a colour can be compared with a coordinate directly.
std::unique_ptr<Image> Gradient(int w, int h)
{
    return MakeTestImage(w, h, BitDepth8, false, false,
                         [](int x, int y, int p) { return p == 0 ? x % 256 : p == 1 ? y % 256 : 77; });
}

// The delta is in Qt's units of an eighth of a degree, where 120 is one notch of a common wheel.
// The event goes to the viewport, because that is where a scroll area takes mouse input, and
// sendEvent returns only after it was handled, so callers can check the result at once.
void Wheel(ZoomView& view, int delta, QPoint at = QPoint(50, 50))
{
    QWheelEvent e(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &e);
}

// Waits for exposure in the constructor, so that the layout and the scroll ranges are settled
// before a test reads them.
struct Shown {
    explicit Shown(int w = 400, int h = 300)
    {
        view.resize(w, h);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    ZoomView view;
};

} // namespace

TEST(ViewerZoomView, ZoomStepsAndCommands)
{
    // Valid indices run from 0 to 11, and the index just past the end yields -1 instead of a
    // factor.
    EXPECT_EQ(ZoomView::ZoomStepCount(), 12);
    EXPECT_DOUBLE_EQ(ZoomView::ZoomFactor(3), 1.0 / 6.0);
    EXPECT_EQ(ZoomView::ZoomFactor(12), -1.0);
    Shown s;
    ZoomView& view = s.view;
    EXPECT_EQ(view.zoomIndex(), 8);
    auto image = Gradient(300, 200);
    view.setSrcImage(image.get());
    QSignalSpy zoomed(&view, &ZoomView::zoomIndexChanged);
    // Stepping past either end changes nothing and emits nothing. Of the four calls down to
    // zoomOut only the jumps to 11 and to 0 count, hence two signals.
    view.changeZoom(11);
    view.zoomIn();
    EXPECT_EQ(view.zoomIndex(), 11);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 4.0);
    view.changeZoom(0);
    view.zoomOut();
    EXPECT_EQ(view.zoomIndex(), 0);
    EXPECT_EQ(zoomed.count(), 2);

    // Ctrl+Alt+0 jumps straight to 100 % whatever the index was, here from 0 to 8, while Ctrl with
    // = or - moves a single step.
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view.zoomIndex(), 8);
    QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view.zoomIndex(), 9);
    QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view.zoomIndex(), 8);
    // Ctrl+0 fits and may zoom in: 300 x 200 fits 400 x 300 only at 100 %.
    view.changeZoom(2);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view.zoomIndex(), 8);
}

TEST(ViewerZoomView, FitPicksTheLargestStepThatFits)
{
    Shown s(800, 600);
    auto huge = MakeFlatImage(10000, 10000, BitDepth8, true, 9);
    s.view.setSrcImage(huge.get());
    s.view.zoomFit(false);
    EXPECT_EQ(s.view.zoomIndex(), 0);
    auto small = Gradient(100, 80);
    s.view.setSrcImage(small.get());
    // With false the fit may shrink but not enlarge, so a 100 x 80 image stays at 100 %. The
    // default call below may enlarge: at factor 4 the image takes 400 x 320, which still fits in
    // 800 x 600, so the top step is chosen.
    s.view.zoomFit(false);
    EXPECT_EQ(s.view.zoomIndex(), 8);
    s.view.zoomFit();
    EXPECT_EQ(s.view.zoomIndex(), 11);

    // A hidden view fits once it is shown.
    ZoomView hidden;
    hidden.resize(800, 600);
    hidden.setSrcImage(huge.get());
    hidden.zoomFit(false);
    // Still the starting index: the request is kept until the view is shown instead of being
    // worked out from a size that may yet change.
    EXPECT_EQ(hidden.zoomIndex(), 8);
    hidden.show();
    EXPECT_EQ(hidden.zoomIndex(), 0);
}

TEST(ViewerZoomView, WheelStepsAndRemainder)
{
    Shown s;
    auto image = Gradient(300, 200);
    s.view.setSrcImage(image.get());
    // Half a notch is stored and moves nothing; the second half completes 120 and gives one step.
    Wheel(s.view, 60);
    EXPECT_EQ(s.view.zoomIndex(), 8);
    Wheel(s.view, 60);
    EXPECT_EQ(s.view.zoomIndex(), 9);
    // Three notches in one event still move a single step, from 9 to 10, and the surplus is
    // dropped instead of being left in the remainder.
    Wheel(s.view, 360);
    EXPECT_EQ(s.view.zoomIndex(), 10);
    EXPECT_EQ(s.view.wheelRemainder(), 0);
    Wheel(s.view, -120);
    EXPECT_EQ(s.view.zoomIndex(), 9);
}

TEST(ViewerZoomView, WheelZoomKeepsThePointUnderThePointer)
{
    Shown s;
    // Larger than the view in both directions, so the scroll bars have room to make up for the
    // shift that zooming causes.
    auto image = Gradient(1000, 800);
    s.view.setSrcImage(image.get());
    const QPoint at(120, 90);
    const QPointF before = s.view.mapToScene(at);
    Wheel(s.view, 120, at);
    EXPECT_EQ(s.view.zoomIndex(), 9);
    const QPointF after = s.view.mapToScene(at);
    // The bars hold whole device pixels, so the point can only be kept to within a fraction of a
    // source pixel; one pixel of slack covers that.
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
}

TEST(ViewerZoomView, MiddleButtonPanIsEndedOnlyByTheMiddleButton)
{
    Shown s;
    auto image = Gradient(2000, 2000);
    s.view.setSrcImage(image.get());
    QWidget* vp = s.view.viewport();
    QSignalSpy area(&s.view, &ZoomView::visibleAreaChanged);
    QTest::mousePress(vp, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(s.view.isPanning());
    // Must stop the test here, since last() needs at least one recorded signal. The first argument
    // tells whether a pan is going on.
    ASSERT_GE(area.count(), 1);
    EXPECT_TRUE(area.last().at(0).toBool());
    QTest::mouseMove(vp, QPoint(60, 70));
    // The content follows the pointer, so the bars move against it: from 100 to 60 gives +40, from
    // 100 to 70 gives +30.
    EXPECT_EQ(s.view.horizontalScrollBar()->value(), 40);
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 30);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_TRUE(s.view.isPanning());
    QTest::mouseRelease(vp, Qt::MiddleButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_FALSE(s.view.isPanning());
    EXPECT_FALSE(area.last().at(0).toBool());

    // Space + left button pans; a middle release does not end it.
    QTest::keyPress(&s.view, Qt::Key_Space);
    EXPECT_TRUE(s.view.isSpaceHeld());
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(s.view.isPanning());
    QTest::mouseRelease(vp, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(s.view.isPanning());
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(s.view.isPanning());
    QTest::keyRelease(&s.view, Qt::Key_Space);
    EXPECT_FALSE(s.view.isSpaceHeld());
}

TEST(ViewerZoomView, PointerCoordinatesRoundToTheNearestPixel)
{
    Shown s;
    auto image = Gradient(64, 48);
    s.view.setSrcImage(image.get());
    // Showing the window may have entered it already: start from outside.
    QEvent leave(QEvent::Leave);
    // Each leave event lowers the count, and the test needs it at 0 so that the single enter below
    // is the only one in force.
    while (s.view.mouseInsideCount() > 0)
        QApplication::sendEvent(&s.view, &leave);
    QSignalSpy coords(&s.view, &ZoomView::mouseCoordsChanged);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&s.view, &enter);
    // 10.6 rounds up to 11 and 10.2 down to 10. Arguments 3 and 4 carry that pixel's red and
    // green, which in a gradient equal its column and row.
    s.view.updateMouseCoords(QPointF(10.6, 10.2));
    ASSERT_EQ(coords.count(), 1);
    EXPECT_EQ(coords.last().at(1).toPoint(), QPoint(11, 10));
    EXPECT_FLOAT_EQ(coords.last().at(3).toFloat(), 11.0f);
    EXPECT_FLOAT_EQ(coords.last().at(4).toFloat(), 10.0f);
    EXPECT_EQ(coords.last().at(7).toSize(), QSize(64, 48));
    // 64.2 rounds to 64, one past the last column 63, and a point outside the image is reported as
    // (-1, -1).
    s.view.updateMouseCoords(QPointF(64.2, 3));
    EXPECT_EQ(coords.last().at(1).toPoint(), QPoint(-1, -1));
    QApplication::sendEvent(&s.view, &leave);
    EXPECT_EQ(coords.last().at(1).toPoint(), QPoint(-1, -1));
    // Once the pointer has left, even a point inside the image must not bring coordinates back.
    s.view.updateMouseCoords(QPointF(3, 3));
    EXPECT_EQ(coords.last().at(1).toPoint(), QPoint(-1, -1));
}

TEST(ViewerZoomView, LinkedViewsFollowAtEqualSizeAndZoom)
{
    Shown a, b;
    auto image = Gradient(2000, 1500);
    auto other = Gradient(1999, 1500);
    a.view.setSrcImage(image.get());
    b.view.setSrcImage(image.get());
    // The views are linked both ways, so a change that b copies from a must settle and not bounce
    // back as a new one.
    a.view.dependentViews().append(ZoomView::DependentViewLink{&b.view, false, true, false});
    b.view.dependentViews().append(ZoomView::DependentViewLink{&a.view, false, true, false});
    a.view.horizontalScrollBar()->setValue(300);
    a.view.verticalScrollBar()->setValue(200);
    EXPECT_EQ(b.view.horizontalScrollBar()->value(), 300);
    EXPECT_EQ(b.view.verticalScrollBar()->value(), 200);
    a.view.zoomIn();
    EXPECT_EQ(b.view.zoomIndex(), 9);

    // Another size keeps its own position (the zoom still follows).
    b.view.setSrcImage(other.get());
    b.view.horizontalScrollBar()->setValue(10);
    a.view.horizontalScrollBar()->setValue(500);
    EXPECT_EQ(b.view.horizontalScrollBar()->value(), 10);

    // Centred following between equal views.
    b.view.setSrcImage(image.get());
    // The link is changed in place. Following by centre gives the same bar value here because
    // image size, zoom and window size are equal on both sides.
    a.view.dependentViews()[0].scrollByValue = false;
    a.view.horizontalScrollBar()->setValue(700);
    EXPECT_EQ(b.view.horizontalScrollBar()->value(), 700);

    // Shared images travel with the link.
    ZoomView c;
    c.resize(400, 300);
    // Only the first flag differs from the links above, and with it c receives a's image and level
    // adjustment, although c is never shown.
    a.view.dependentViews().append(ZoomView::DependentViewLink{&c, true, true, false});
    a.view.setLevelAdjustment(70);
    EXPECT_EQ(c.srcImage(), image.get());
    EXPECT_EQ(c.levelAdjustment(), 70);
}

TEST(ViewerZoomView, CaptionShowsTheModeOrUpdating)
{
    Shown s;
    auto image = Gradient(100, 100);
    s.view.setSrcImage(image.get());
    EXPECT_FALSE(s.view.captionItem()->isVisible());
    s.view.setViewerMode(AbstractDrawer::ModeCr);
    EXPECT_TRUE(s.view.captionItem()->isVisible());
    EXPECT_EQ(s.view.captionItem()->text(), QStringLiteral("Cr"));
    // This mode needs the frequency image, so the caption reads as updating until setSrcFreqImage
    // supplies one.
    s.view.setViewerMode(AbstractDrawer::ModeYHigh);
    EXPECT_EQ(s.view.captionItem()->text(), QStringLiteral("Updating..."));
    auto bands = Gradient(100, 100);
    s.view.setSrcFreqImage(bands.get());
    EXPECT_EQ(s.view.captionItem()->text(), QStringLiteral("Y High"));
    // Anchored at the bottom-right of the visible image.
    EXPECT_EQ(s.view.captionItem()->corner(), 3);
    // The whole 100 x 100 image is visible, so the anchor is its last pixel, 99, and not its
    // width.
    EXPECT_EQ(s.view.captionItem()->anchor(), QPointF(99, 99));
}

TEST(ViewerZoomView, RendersTheImagePixelExactly)
{
    Shown s(200, 150);
    auto image = Gradient(300, 300);
    s.view.setSrcImage(image.get());
    s.view.changeZoom(11);
    // At factor 4 a scroll of 400 x 200 puts source pixel (100, 50) at the top left. The samples
    // reach column 144 and row 79, below 256, so the colours do not wrap.
    s.view.horizontalScrollBar()->setValue(400);
    s.view.verticalScrollBar()->setValue(200);
    const QImage shot = s.view.viewport()->grab().toImage();
    const QPointF origin = s.view.mapToScene(QPoint(0, 0));
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 180; x += 5) {
            const QPointF p = s.view.mapToScene(QPoint(x, y));
            ASSERT_EQ(qRed(shot.pixel(x, y)), int(p.x())) << x << "," << y << " origin " << origin.x();
            ASSERT_EQ(qGreen(shot.pixel(x, y)), int(p.y()));
        }
    // Scrolled by a few pixels: the new strip joins the old one without seams.
    s.view.horizontalScrollBar()->setValue(403);
    const QImage moved = s.view.viewport()->grab().toImage();
    for (int x = 0; x < 180; ++x)
        ASSERT_EQ(qRed(moved.pixel(x, 10)), int(s.view.mapToScene(QPoint(x, 10)).x())) << x;
}

TEST(ViewerZoomView, WithoutImageKeysAreIgnored)
{
    ZoomView view;
    // Built by hand so that its accepted flag can be read afterwards. Left unaccepted, the key
    // stays available to other handlers.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier);
    QApplication::sendEvent(&view, &key);
    EXPECT_FALSE(key.isAccepted());
    view.zoomFit();
    EXPECT_EQ(view.zoomIndex(), 8);
    EXPECT_TRUE(view.visibleArea(0).isEmpty());
}

TEST(ViewerZoomView, ScrollingToAPointOfAnImageThatFits)
{
    Shown s(400, 300);
    auto image = Gradient(3000, 200);
    s.view.setSrcImage(image.get());
    // Horizontally there is room to scroll; vertically the image fits and the
    // bar must stay at 0 whatever the point.
    s.view.scrollToImagePoint(QPoint(1000, 200));
    // The point becomes the left edge of the visible area, not its centre.
    EXPECT_NEAR(s.view.visibleArea(0).left(), 1000, 2);
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 0);
    auto small = Gradient(50, 40);
    s.view.setSrcImage(small.get());
    s.view.scrollToImagePoint(QPoint(10, 10));
    EXPECT_EQ(s.view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 0);
}

TEST(ViewerZoomView, TinyImageAtTheSmallestZoom)
{
    Shown s(200, 150);
    auto image = Gradient(5, 5);
    s.view.setSrcImage(image.get());
    // At 1/6, index 3, five pixels already cover less than one device pixel, so here painting has
    // to cope with a target smaller than a pixel. The grabs only need to finish.
    s.view.changeZoom(0);
    const QImage shot = s.view.viewport()->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(200, 150));
    s.view.changeZoom(5);
    s.view.viewport()->grab();
}

TEST(ViewerZoomView, KeyZoomKeepsTheCentre)
{
    Shown s;
    auto image = Gradient(2000, 2000);
    s.view.setSrcImage(image.get());
    // Starts away from the edges, where the bars could not move far enough to hold the centre.
    s.view.horizontalScrollBar()->setValue(700);
    s.view.verticalScrollBar()->setValue(500);
    const QPointF centre = s.view.visibleArea(0).center();
    QTest::keyClick(&s.view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(s.view.zoomIndex(), 9);
    EXPECT_NEAR(s.view.visibleArea(0).center().x(), centre.x(), 1.5);
    EXPECT_NEAR(s.view.visibleArea(0).center().y(), centre.y(), 1.5);
}

TEST(ViewerZoomView, ImageBlitHonoursTheDevicePixelRatio)
{
    auto image = Gradient(40, 30);
    BresenhamDrawer drawer(image.get());
    SrcImageGraphicsItem item(&drawer, nullptr, nullptr);
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 40, 30));
    QImage canvas(80, 60, QImage::Format_RGB32);
    // 80 x 60 device pixels at ratio 2 make 40 x 30 logical units, exactly the item's bounding
    // rectangle.
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::black);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter p(&canvas);
        QStyleOptionGraphicsItem option;
        option.exposedRect = QRectF(0, 0, 40, 30);
        item.paint(&p, &option, nullptr);
    }
    // Two device pixels per source pixel, unsmoothed.
    for (int y = 0; y < 60; y += 5)
        for (int x = 0; x < 80; x += 3)
            ASSERT_EQ(canvas.pixel(x, y), qRgb(x / 2, y / 2, 77)) << x << "," << y;
}
