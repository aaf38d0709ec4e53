/*
 * Covers the thumbnail navigator next to a zoom view, and the hint and caption items drawn over
 * the image. The navigator tests link it to a ZoomSelectView, send mouse and wheel events to the
 * navigator and then read the result from the view, checking that control passes from one to the
 * other. The item tests paint straight onto a small QImage or compare bounding rectangles, with no
 * scene involved. What they share is scale: an item is told the zoom and must keep its size in
 * screen pixels.
 */
#include "widgets/HintGraphicsItem.h"
#include "widgets/ZoomSelectView.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"
#include "widgets/ZoomViewNavigator.h"

#include "support/TestImages.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

bool HasReddishBox(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Red has to lead both other channels by more than 60, so a grey image never counts,
            // while a box line mixed with the image beneath it still can.
            if (qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60)
                return true;
        }
    return false;
}

} // namespace

TEST(ViewerNavigator, ThumbnailSizeAndScale)
{
    ZoomViewNavigator nav;
    // Two pixels more than 240x180 each way, which leaves a one-pixel margin around the image.
    nav.resize(242, 182);
    auto wide = MakeFlatImage(4000, 3000, BitDepth8, true, 100);
    nav.setSrcImage(wide.get());
    // The thumbnail is larger than the area it is shown in: 4000x3000 at 0.12 gives 480x360, while
    // the display scale is 240 / 4000 = 0.06. The two scales must not be mixed up when converting
    // positions.
    EXPECT_EQ(nav.thumbnailSize(), QSize(480, 360));
    EXPECT_DOUBLE_EQ(nav.thumbnailScale(), 0.12);
    EXPECT_TRUE(nav.hasRenderedImage());
    EXPECT_EQ(nav.imageRect(), QRect(1, 1, 240, 180));
    EXPECT_DOUBLE_EQ(nav.displayScale(), 0.06);

    auto tall = MakeFlatImage(1000, 4000, BitDepth8, true, 100);
    nav.setSrcImage(tall.get());
    // Here the height sets the scale: 360 / 4000 = 0.09, which makes the width 90.
    EXPECT_EQ(nav.thumbnailSize(), QSize(90, 360));
    EXPECT_DOUBLE_EQ(nav.thumbnailScale(), 0.09);

    // A null image keeps what is shown; a one-pixel-wide image still works.
    nav.setSrcImage(nullptr);
    EXPECT_EQ(nav.thumbnailSize(), QSize(90, 360));
    auto thin = MakeFlatImage(1, 5000, BitDepth8, true, 100);
    nav.setSrcImage(thin.get());
    // The scale is 360 / 5000 = 0.072, which would round a width of 1 down to 0; the size is held
    // at one pixel or more.
    EXPECT_EQ(nav.thumbnailSize(), QSize(1, 360));
}

TEST(ViewerNavigator, WholeImageVisibleShowsNoBox)
{
    ZoomSelectView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // All three planes get the same value, so the picture is grey and any red found must come from
    // the box. At 400x300 it also fits whole into the 600x500 view.
    auto image = MakeTestImage(400, 300, BitDepth8, false, false, [](int x, int, int) { return x % 200; });
    view.setSrcImage(image.get());
    ZoomViewNavigator nav;
    nav.resize(202, 152);
    nav.setZoomView(&view);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    EXPECT_FALSE(HasReddishBox(nav.grab().toImage()));
    QTest::mouseMove(&nav, QPoint(100, 70));
    EXPECT_EQ(nav.cursor().shape(), Qt::ArrowCursor);

    // Zoomed in, the box appears and the cursor tells what a click does.
    view.changeZoom(11);
    EXPECT_TRUE(HasReddishBox(nav.grab().toImage()));
    // visibleBox() is relative to the thumbnail, so it is shifted by the thumbnail's corner to get
    // widget coordinates.
    const QRect box = nav.visibleBox().translated(nav.imageRect().topLeft());
    // The event is built by hand and sent directly with no button held, so the hover cursor does
    // not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(box.center()), QPointF(nav.mapToGlobal(box.center())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&nav, &move);
    EXPECT_EQ(nav.cursor().shape(), Qt::OpenHandCursor);
}

TEST(ViewerNavigator, ClickOutsideTheBoxCentresTheView)
{
    ZoomSelectView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto image = MakeFlatImage(4000, 3000, BitDepth8, false, 70);
    view.setSrcImage(image.get());
    ZoomViewNavigator nav;
    // Less the margin this leaves 400x300 for a 4000x3000 image, so one navigator pixel stands for
    // 10 image pixels. The figures below depend on it, hence the ASSERT on the scale.
    nav.resize(402, 302);
    nav.setZoomView(&view);
    const double s = nav.displayScale();
    ASSERT_DOUBLE_EQ(s, 0.1);
    // The click point (image 3000, 2000) becomes the centre of the view.
    const QPoint click = nav.imageRect().topLeft() + QPoint(300, 200);
    QSignalSpy area(&view, &ZoomView::visibleAreaChanged);
    QTest::mousePress(&nav, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_TRUE(view.isPanning());
    const QRectF shown = view.visibleArea(0);
    // The tolerance of 12 is a little more than one navigator pixel, which is 10 image pixels and
    // the finest step the mouse can make here.
    EXPECT_NEAR(shown.center().x(), 3000, 12);
    EXPECT_NEAR(shown.center().y(), 2000, 12);
    // Dragging keeps the grab offset.
    QTest::mouseMove(&nav, click + QPoint(-50, -30));
    // A drag of (-50, -30) is (-500, -300) in image pixels, taking the centre from (3000, 2000) to
    // (2500, 1700).
    EXPECT_NEAR(view.visibleArea(0).center().x(), 2500, 12);
    EXPECT_NEAR(view.visibleArea(0).center().y(), 1700, 12);
    QTest::mouseRelease(&nav, Qt::LeftButton, Qt::NoModifier, click + QPoint(-50, -30));
    EXPECT_FALSE(view.isPanning());
    ASSERT_GE(area.count(), 1);
    // After the release, the last signal must carry false as its first argument, whatever the
    // earlier ones sent during the drag carried.
    EXPECT_FALSE(area.last().at(0).toBool());

    // The wheel zooms the view.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&nav, &wheel);
    // A delta of -120 is one standard wheel notch, so a single event has to move the view by one
    // step and leave it at index 7.
    EXPECT_EQ(view.zoomIndex(), 7);
}

TEST(ViewerNavigator, WheelWithoutImageIsIgnored)
{
    ZoomViewNavigator nav;
    nav.resize(100, 80);
    QSignalSpy in(&nav, &ZoomViewNavigator::zoomedIn);
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&nav, &wheel);
    // The event must stay unaccepted so that Qt can offer it to the parent widget, and no zoom
    // signal may be sent.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(in.count(), 0);
}

TEST(ViewerItems, HintOutlineKeepsItsPixelWidth)
{
    HintGraphicsItem hint(nullptr, nullptr);
    hint.setPen(QPen(Qt::red, 1));
    hint.setRect(QRect(5, 5, 10, 10));
    // The item's scale has to match the painter's transform below, since the item uses it to work
    // out how thick one screen pixel is.
    hint.setScale(2.0);
    QImage canvas(60, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas pixels are read.
        QPainter p(&canvas);
        p.setTransform(QTransform::fromScale(2, 2));
        QStyleOptionGraphicsItem option;
        hint.paint(&p, &option, nullptr);
    }
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // The rectangle from 5 to 15 lands on 10 to 30, and its outline takes the single pixels just
    // outside, 9 and 30. Their neighbours 8, 10 and 31 must stay white, which shows that the line
    // is not doubled by the zoom.
    for (int k = 10; k < 30; k += 3) {
        EXPECT_EQ(canvas.pixel(9, k), red) << k;
        EXPECT_EQ(canvas.pixel(30, k), red) << k;
        EXPECT_EQ(canvas.pixel(k, 9), red) << k;
        EXPECT_EQ(canvas.pixel(k, 30), red) << k;
        EXPECT_EQ(canvas.pixel(10, k), white) << k;
        EXPECT_EQ(canvas.pixel(8, k), white) << k;
        EXPECT_EQ(canvas.pixel(31, k), white) << k;
    }
    // One screen pixel is half an item unit at scale 2, so the bounds grow by 0.5 on each side: 5
    // - 0.5 = 4.5 and 10 + 2 * 0.5 = 11.
    EXPECT_EQ(hint.boundingRect(), QRectF(4.5, 4.5, 11, 11));
}

TEST(ViewerItems, HintTextWidensTheBoundsAroundTheCentre)
{
    HintGraphicsItem hint(nullptr, nullptr);
    hint.setPen(QPen(Qt::red, 1));
    hint.setRect(QRect(100, 100, 4, 4));
    hint.setText(QStringLiteral("A rather long hint line\nshort"));
    hint.setTextVisible(true);
    const QFontMetrics fm(hint.font());
    const double width = fm.horizontalAdvance(QStringLiteral("A rather long hint line"));
    const QRectF b = hint.boundingRect();
    // The longest line sets the width, and the extra is shared equally, so the centre stays at 100
    // + 4 / 2 = 102. The height is the rectangle's 4, one pen width on either side, and two text
    // lines.
    EXPECT_DOUBLE_EQ(b.width(), width);
    EXPECT_DOUBLE_EQ(b.center().x(), 102.0);
    EXPECT_DOUBLE_EQ(b.height(), 4 + 2 + 2.0 * fm.height());
    hint.setText(QString());
    // Empty text takes no room even while text is switched on, which leaves 4 + 2 = 6.
    EXPECT_DOUBLE_EQ(hint.boundingRect().width(), 6.0);
}

TEST(ViewerItems, CaptionAnchorsAndScale)
{
    ZoomViewLabelGraphicsItem label(nullptr, nullptr);
    label.setText(QStringLiteral("Cr Mid"));
    // Anchor 3 pins the bottom right corner to the point, and anchor 0, used further down, the top
    // left.
    label.setAnchor(3, QPointF(100, 100));
    const QRectF one = label.boundingRect();
    EXPECT_DOUBLE_EQ(one.right(), 100.0);
    EXPECT_DOUBLE_EQ(one.bottom(), 100.0);
    label.setScale(0.5);
    const QRectF half = label.boundingRect();
    // At half zoom the caption needs twice the item units to keep its screen size. It grows away
    // from the anchor, so the right edge stays at 100.
    EXPECT_DOUBLE_EQ(half.width(), 2 * one.width());
    EXPECT_DOUBLE_EQ(half.height(), 2 * one.height());
    EXPECT_DOUBLE_EQ(half.right(), 100.0);
    label.setAnchor(0, QPointF(10, 20));
    EXPECT_EQ(label.boundingRect().topLeft(), QPointF(10, 20));

    // A value of -1 asks for the name chosen by the flag; 42 gives the percentage instead.
    EXPECT_EQ(ZoomViewLabelGraphicsItem::captionText(true, -1), QStringLiteral("Original"));
    EXPECT_EQ(ZoomViewLabelGraphicsItem::captionText(false, -1), QStringLiteral("Filtered"));
    EXPECT_EQ(ZoomViewLabelGraphicsItem::captionText(false, 42), QStringLiteral("42%"));
    label.setCaption(true, -1);
    EXPECT_EQ(label.text(), QStringLiteral("Original"));
    // This rectangle has to hold other captions than the current one: "Original" is set, yet
    // "Filtered" and "100%" must fit as well.
    const QRectF widest = label.maxCaptionRect();
    EXPECT_TRUE(widest.contains(label.labelRect(QStringLiteral("Filtered"))));
    EXPECT_TRUE(widest.contains(label.labelRect(QStringLiteral("100%"))));

    // Drawn white with a black outline, at screen size.
    QImage canvas(80, 30, QImage::Format_RGB32);
    // Grey is neither of the two colours looked for, so a white or black pixel can only come from
    // the caption.
    canvas.fill(Qt::gray);
    label.setScale(1.0);
    label.setAnchor(0, QPointF(0, 0));
    {
        QPainter p(&canvas);
        QStyleOptionGraphicsItem option;
        label.paint(&p, &option, nullptr);
    }
    bool white = false, black = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            // One exact match of each colour anywhere is enough, so smoothed glyph edges do not
            // upset the test.
            white |= canvas.pixel(x, y) == qRgb(255, 255, 255);
            black |= canvas.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
}
