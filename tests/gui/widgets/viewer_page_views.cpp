/*
 * Drives the preview, profile and output page views as shown widgets, with flat images whose
 * single level tells which picture is on screen. Each test shows a view first, because the visible
 * area shapes the rectangle to preview, then gives it a source image by plain pointer and keeps
 * the ownership. Signal spies count preview requests; the finished preview or output goes back in
 * through a setter and is drawn over the source as the drawer's alternative image.
 */
#include "widgets/HintGraphicsItem.h"
#include "widgets/OutputPageView.h"
#include "widgets/PreviewPageView.h"
#include "widgets/ProfilePageView.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "support/TestImages.h"

#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Waits for exposure so that the viewport has its real size before a test reads a rectangle
// derived from it. A failed ASSERT_TRUE leaves just this function; the calling test goes on.
template <class View>
void Show(View& view, int w, int h)
{
    view.resize(w, h);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

ZoomSelectView::SizeLimit Limit(int side, QColor colour, int penWidth = 1)
{
    ZoomSelectView::SizeLimit l;
    l.width = side;
    l.height = side;
    l.penWidth = penWidth;
    l.penStyle = Qt::DashLine;
    l.penColor = colour;
    l.drawFrame = true;
    l.frameColor = Qt::white;
    return l;
}

} // namespace

TEST(ViewerPageViews, DefaultPreviewRectangleIsBounded)
{
    PreviewPageView view;
    Show(view, 500, 400);
    // Zoom step 0 draws at 1:20, so 8000 x 6000 becomes 400 x 300 and fits in the window. The
    // rectangle is then limited by the preview's own cap, not by the view.
    view.changeZoom(0);
    auto big = MakeFlatImage(8000, 6000, BitDepth8, true, 50);
    QSignalSpy requested(&view, &PreviewPageView::previewRectChanged);
    view.setSrcImage(big.get());
    // The cap keeps the 4:3 shape and centres the rectangle: 1357 columns are left out on the left
    // and 7999 - 6642 = 1357 on the right. Both corners are inclusive, so the size is 5286 x 3965.
    EXPECT_EQ(view.previewRect(), QRect(QPoint(1357, 1017), QPoint(6642, 4981)));
    EXPECT_EQ(std::int64_t(view.previewRect().width()) * view.previewRect().height(), 20958990);
    EXPECT_GE(requested.count(), 1);
    // The outline shows where the preview ends.
    EXPECT_TRUE(view.previewOutline()->isVisible());
    view.setSrcImage(nullptr);
    big.reset();

    PreviewPageView wide;
    Show(wide, 1100, 300);
    wide.changeZoom(0);
    auto strip = MakeFlatImage(20000, 1000, BitDepth8, true, 50);
    wide.setSrcImage(strip.get());
    // The cap counts pixels, not side lengths: 20000 x 1000 is 20,000,000, below the 20,958,990
    // granted above, so the strip stays whole.
    EXPECT_EQ(wide.previewRect(), QRect(0, 0, 20000, 1000));
    EXPECT_FALSE(wide.previewOutline()->isVisible());
    wide.setSrcImage(nullptr);
}

TEST(ViewerPageViews, ShownPreviewSurvivesZoomingInsideIt)
{
    PreviewPageView view;
    Show(view, 400, 300);
    auto image = MakeFlatImage(3000, 2000, BitDepth8, false, 60);
    view.setSrcImage(image.get());
    const QRect first = view.previewRect();
    ASSERT_TRUE(first.isValid());
    auto preview = MakeFlatImage(first.width(), first.height(), BitDepth8, false, 200);
    view.setPreviewImage(first, preview.get(), nullptr);
    EXPECT_EQ(view.drawer()->altImage, preview.get());
    EXPECT_FALSE(view.isPreviewPending());
    EXPECT_EQ(view.previewCaption()->text(), QStringLiteral("Filtered"));

    QSignalSpy requested(&view, &PreviewPageView::previewRectChanged);
    // Zooming in shows a part of the previewed rectangle and zooming out returns to it, so the
    // preview still covers the view and no new one is needed.
    view.zoomIn();
    view.zoomOut();
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(view.previewRect(), first);
    EXPECT_TRUE(view.drawer()->showAlt);

    // A pan past the previewed area asks once, when it ends.
    QWidget* vp = view.viewport();
    // The five moves add up to (-300, -200) and end at (50, 50), the point of release, so the
    // release itself adds no motion.
    QTest::mousePress(vp, Qt::MiddleButton, Qt::NoModifier, QPoint(350, 250));
    for (int k = 1; k <= 5; ++k)
        QTest::mouseMove(vp, QPoint(350 - 60 * k, 250 - 40 * k));
    EXPECT_FALSE(view.drawer()->showAlt); // hidden while moving
    EXPECT_EQ(requested.count(), 0);
    QTest::mouseRelease(vp, Qt::MiddleButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(requested.count(), 1);
    EXPECT_NE(view.previewRect(), first);
    EXPECT_EQ(view.drawer()->altImage, nullptr); // the old preview no longer covers it
}

TEST(ViewerPageViews, OnlyTheRequestedRectangleIsShown)
{
    PreviewPageView view;
    Show(view, 400, 300);
    auto image = MakeFlatImage(3000, 2000, BitDepth8, false, 60);
    view.setSrcImage(image.get());
    const QRect r = view.previewRect();
    auto preview = MakeFlatImage(r.width() + 1, r.height(), BitDepth8, false, 200);
    // A result for a rectangle one pixel off is dropped and the request stays open, so a late
    // answer to another request is not drawn.
    view.setPreviewImage(r.translated(1, 0), preview.get(), nullptr);
    EXPECT_EQ(view.drawer()->altImage, nullptr);
    EXPECT_TRUE(view.isPreviewPending());

    // A selection becomes the preview rectangle and restarts the progress.
    view.setPreviewProgress(40);
    view.setSelection(QRect(100, 100, 50, 60), false);
    EXPECT_EQ(view.previewRect(), QRect(100, 100, 50, 60));
    EXPECT_EQ(view.previewProgress(), 0);
    EXPECT_TRUE(view.selectionItem()->isVisible());
}

TEST(ViewerPageViews, AutoPreviewOffNeverAsks)
{
    PreviewPageView view;
    Show(view, 400, 300);
    auto image = MakeFlatImage(3000, 2000, BitDepth8, false, 60);
    view.setSrcImage(image.get());
    view.disableAutoPreview();
    QSignalSpy requested(&view, &PreviewPageView::previewRectChanged);
    view.horizontalScrollBar()->setValue(1500);
    view.verticalScrollBar()->setValue(1000);
    view.setSelection(QRect(10, 10, 30, 30), false);
    EXPECT_EQ(requested.count(), 0);
    EXPECT_TRUE(view.isPreviewPending());
    // Two scrolls and a selection were just noted as pending; switching on asks once for the lot,
    // not once per change.
    view.enableAutoPreview();
    EXPECT_EQ(requested.count(), 1);
}

TEST(ViewerPageViews, ProfileSelectionPenFollowsTheSizeLimits)
{
    ProfilePageView view;
    Show(view, 400, 300);
    auto image = MakeFlatImage(600, 500, BitDepth8, false, 60);
    view.setSrcImage(image.get());
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::yellow};
    const int sides[] = {15, 31, 63, 127, 256};
    for (int k = 0; k < 5; ++k)
        view.addSizeLimit(Limit(sides[k], colours[k], k + 1));
    // The smallest limit that still holds the selection gives the pen: 16 does not fit in 15 but
    // fits in 31, so the second entry, green with width 2, applies.
    view.setSelection(QRect(10, 10, 16, 16), false);
    EXPECT_EQ(view.selectionPen().color(), QColor(Qt::green));
    EXPECT_EQ(view.selectionPen().width(), 2);
    EXPECT_EQ(view.selectionPen().style(), Qt::DashLine);
    EXPECT_TRUE(view.selectionItem()->isFrameVisible());
    EXPECT_EQ(view.selectionColor(), QColor(Qt::green));
    // 300 exceeds the largest limit, 256, so the pen falls back to its default and the frame is
    // not drawn.
    view.setSelection(QRect(10, 10, 300, 300), false);
    EXPECT_EQ(view.selectionPen().color(), QColor(255, 15, 15, 127));
    EXPECT_EQ(view.selectionPen().width(), 1);
    EXPECT_EQ(view.framePen().style(), Qt::NoPen);
    view.setAutoSelectionColor(QColor(0, 128, 255));
    // The same rectangle, now marked as automatic: with no limit matching, the automatic colour
    // replaces the default one.
    view.setSelection(QRect(10, 10, 300, 300), true);
    EXPECT_EQ(view.selectionPen().color(), QColor(0, 128, 255));

    view.showHint(Qt::black, Qt::white, QStringLiteral("Too small"));
    EXPECT_TRUE(view.selectionItem()->isTextVisible());
    view.hideHint();
    EXPECT_FALSE(view.selectionItem()->isTextVisible());
}

TEST(ViewerPageViews, HoldingTheButtonShowsTheOriginal)
{
    OutputPageView view;
    Show(view, 400, 300);
    auto source = MakeFlatImage(300, 200, BitDepth8, false, 20);
    auto output = MakeFlatImage(300, 200, BitDepth8, false, 220);
    view.setSrcImage(source.get());
    view.setDstImage(output.get());
    EXPECT_EQ(view.drawer()->altRect, QRect(0, 0, 300, 200));
    EXPECT_EQ(view.outputCaption()->text(), QStringLiteral("Filtered"));
    EXPECT_TRUE(view.outputCaption()->isVisible());
    QWidget* vp = view.viewport();
    // One pixel is enough to tell the flat images apart: 20 is the source, 220 the output. Using a
    // viewport position as an index into the grabbed image needs a device pixel ratio of 1.
    const QPoint at = view.mapFromScene(QPointF(100, 100));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(view.outputCaption()->text(), QStringLiteral("Original"));
    EXPECT_FALSE(view.drawer()->showAlt);
    EXPECT_FALSE(view.isIdle());
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 20);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(view.outputCaption()->text(), QStringLiteral("Filtered"));
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 220);
    view.setProgress(40);
    EXPECT_EQ(view.outputCaption()->text(), QStringLiteral("40%"));
    view.setDstImage(nullptr);
    EXPECT_EQ(view.drawer()->altImage, nullptr);
}

TEST(ViewerPageViews, PressingThePreviewShowsTheSource)
{
    PreviewPageView view;
    Show(view, 400, 300);
    auto image = MakeFlatImage(300, 200, BitDepth8, false, 30);
    view.setSrcImage(image.get());
    const QRect r = view.previewRect();
    EXPECT_EQ(r, QRect(0, 0, 300, 200)); // the whole image is visible
    auto preview = MakeFlatImage(r.width(), r.height(), BitDepth8, false, 230);
    view.setPreviewImage(r, preview.get(), nullptr);
    QWidget* vp = view.viewport();
    const QPoint at = view.mapFromScene(QPointF(150, 100));
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 230);
    view.hitTest(view.mapToScene(at));
    EXPECT_TRUE(view.isHoverInPreview());
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 30);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 230);
    EXPECT_TRUE(view.previewCaption()->isVisible());
    EXPECT_EQ(view.previewCaption()->text(), QStringLiteral("Filtered"));
    // Switching off also takes the shown preview away at once, so caption and pixel go back to the
    // source.
    view.disableAutoPreview();
    EXPECT_EQ(view.previewCaption()->text(), QStringLiteral("Original"));
    EXPECT_EQ(qRed(vp->grab().toImage().pixel(at)), 30);
}
