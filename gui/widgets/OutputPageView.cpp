/*
 * Extends ZoomView with a second image, the result, which the drawer shows in place of the source.
 * The drawer holds the state: altImage is the result and showAlt says whether it is visible. A
 * left press clears showAlt and the release sets it again. Changes to the image, progress, zoom or
 * visible area lead to updateOutputCaption, which places the label and refreshes its text, and
 * several also pass the change on through syncDependentViews.
 */
#include "widgets/OutputPageView.h"

#include "widgets/SrcImageGraphicsItem.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "core/image/Image.h"

#include <QMouseEvent>

OutputPageView::OutputPageView(QWidget* parent) : ZoomView(parent)
{
    // The label starts without a parent item; setSrcImage attaches it to the image item once there
    // is one.
    m_outputCaption = new ZoomViewLabelGraphicsItem(nullptr, scene());
    m_outputCaption->setCaption(false, -1);
    m_outputCaption->hide();
}

void OutputPageView::setDstImage(const Image* image)
{
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    if (image) {
        // Only the pointer is kept, so the caller must keep the image alive until it is replaced
        // or reset.
        d->altImage = image;
        d->altRect = QRect(0, 0, int(d->srcImage->width), int(d->srcImage->height));
        // A frequency image from an earlier result no longer fits. While it is null and the result
        // is shown, isModeImagePending reports true.
        d->altFreqImage = nullptr;
        d->altStamp = int(image->contentFingerprint);
    } else {
        d->resetAltImage();
    }
    repaintImage();
    updateOutputCaption();
    updateCursor(true, pointerScenePos());
    syncDependentViews();
    updateCaption();
}

void OutputPageView::setProgress(int percent)
{
    if (percent == m_progress)
        return;
    m_progress = percent;
    updateOutputCaption();
    syncDependentViews();
}

void OutputPageView::updateOutputCaption()
{
    AbstractDrawer* d = drawer();
    if (!d) {
        m_outputCaption->hide();
        return;
    }
    const QRectF r = visibleArea(0);
    const double W = double(d->srcImage->width), H = double(d->srcImage->height);
    // Anchors the label at the top right of the visible area, held inside the image. With a source
    // 800 wide, a right edge at 950 gives x = 799 and one at 300 stays 300.
    m_outputCaption->setAnchor(1, QPointF(qBound(0.0, r.right(), W - 1), qBound(0.0, r.top(), H - 1)));
    // The first argument is true when the source is on screen, either because there is no result
    // or because it is switched off.
    m_outputCaption->setCaption(!d->altImage || !d->showAlt, m_progress);
    m_outputCaption->setVisible(!isBusy());
}

void OutputPageView::updateCaption()
{
    ZoomView::updateCaption();
    m_outputCaption->setScale(zoomFactor());
    updateOutputCaption();
}

void OutputPageView::onVisibleAreaChanged(Bool busy)
{
    ZoomView::onVisibleAreaChanged(busy);
    updateOutputCaption();
}

void OutputPageView::cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY)
{
    ZoomView::cursorShape(shape, pixmapPath, hotX, hotY);
    // Replaces only the plain arrow, so any other shape chosen by ZoomView stays.
    if (shape == Qt::ArrowCursor && drawer() && drawer()->altImage)
        shape = Qt::PointingHandCursor;
}

bool OutputPageView::isModeImagePending()
{
    AbstractDrawer* d = drawer();
    if (d && d->altImage && d->showAlt)
        return !d->altFreqImage;
    return ZoomView::isModeImagePending();
}

bool OutputPageView::isIdle()
{
    // While the button is held to show the source, the view does not count as idle.
    return ZoomView::isIdle() && (!drawer() || drawer()->showAlt);
}

void OutputPageView::showFiltered(bool on)
{
    // Uses the drawer unchecked; both callers test drawer() first.
    drawer()->showAlt = on;
    repaintImage();
    updateOutputCaption();
    refreshMouseCoords();
    syncDependentViews();
    updateCaption();
}

void OutputPageView::viewportMousePress(QMouseEvent* e, bool& handled)
{
    ZoomView::viewportMousePress(e, handled);
    if (handled)
        return;
    if (e->button() == Qt::LeftButton && drawer() && !isBusy() && drawer()->altImage)
        showFiltered(false);
    e->accept();
}

void OutputPageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && drawer() && !isBusy() && drawer()->altImage && !drawer()->showAlt)
        showFiltered(true);
    ZoomView::mouseReleaseEvent(e);
}

void OutputPageView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect)
{
    // A graphics item deletes its children with itself, so the label is detached before the base
    // class can replace the image item.
    m_outputCaption->setParentItem(nullptr);
    ZoomView::setSrcImage(src, mask, maskRect);
    if (imageItem()) {
        m_outputCaption->setParentItem(imageItem());
        m_outputCaption->setZValue(3);
    }
    updateOutputCaption();
}

void OutputPageView::syncWith(ZoomView* other, const DependentViewLink& link)
{
    ZoomView::syncWith(other, link);
    if (auto* o = qobject_cast<OutputPageView*>(other)) {
        // Set directly rather than through setProgress, which would start another round of
        // syncDependentViews.
        m_progress = o->m_progress;
        updateOutputCaption();
    }
}
