/*
 * Runs the preview's cycle of request and answer. View movements and finished selections lead to
 * setPreviewRect(), which stores the rectangle, marks a preview as pending and emits
 * previewRectChanged(); setPreviewImage() takes the answer if it matches the current rectangle.
 * The drawer holds the preview as its alternative image, and showAlt switches between that and the
 * source, so hiding a preview does not discard it. m_autoPreview gates both the signal and the
 * display. The selection, outline and caption items hang below the image item, and
 * updatePreviewDecorations() brings them in line with the state after a change.
 */
#include "widgets/PreviewPageView.h"

#include "widgets/HintGraphicsItem.h"
#include "widgets/Rounding.h"
#include "widgets/SrcImageGraphicsItem.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "core/image/Image.h"

#include <QGraphicsRectItem>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

PreviewPageView::PreviewPageView(QWidget* parent) : ZoomSelectView(parent)
{
    m_selectionPen.setJoinStyle(Qt::MiterJoin);
    m_selectionItem = new HintGraphicsItem(nullptr, scene());
    m_selectionItem->setPen(m_selectionPen);
    m_selectionItem->hide();

    QPen solid(Qt::black);
    solid.setCapStyle(Qt::FlatCap);
    m_previewOutline = new QGraphicsRectItem();
    m_previewOutline->setPen(solid);
    m_previewOutline->setBrush(Qt::NoBrush);
    m_previewOutline->hide();
    scene()->addItem(m_previewOutline);

    // The dash pattern counts in pen widths, and flat caps keep each dash from growing into the
    // gaps. Drawn over the solid black outline, the white dashes leave a line that shows on light
    // and dark images alike.
    QPen dashed(Qt::white);
    dashed.setStyle(Qt::CustomDashLine);
    dashed.setDashPattern({5, 5});
    dashed.setCapStyle(Qt::FlatCap);
    m_previewOutlineDashed = new QGraphicsRectItem();
    m_previewOutlineDashed->setPen(dashed);
    m_previewOutlineDashed->setBrush(Qt::NoBrush);
    m_previewOutlineDashed->hide();
    scene()->addItem(m_previewOutlineDashed);

    m_previewCaption = new ZoomViewLabelGraphicsItem(nullptr, scene());
    m_previewCaption->setCaption(false, -1);
    m_previewCaption->hide();
}

// The result includes its right and bottom pixels: a span from 10.4 to 30.6 gives left 10 and
// right 31, 22 pixels in all. Without a source image, right and bottom are at most -1 and the
// rectangle is invalid.
QRect PreviewPageView::imageRectOf(const QRectF& a) const
{
    const Image* src = srcImage();
    const int W = src ? int(src->width) : 0, H = src ? int(src->height) : 0;
    const int left = std::max(int(std::trunc(a.x())), 0);
    const int top = std::max(int(std::trunc(a.y())), 0);
    const int right = std::min(int(std::ceil(a.x() + a.width())), W - 1);
    const int bottom = std::min(int(std::ceil(a.y() + a.height())), H - 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Returns true if a new rectangle was set, and false without a drawer or, unless forced, when the
// current rectangle already contains the new one.
bool PreviewPageView::resetPreviewRect(bool force)
{
    if (!drawer())
        return false;
    QRect r = imageRectOf(visibleArea(8));
    const QRect v = imageRectOf(visibleArea(0));
    if (std::int64_t(r.width()) * r.height() > MaxPreviewPixels && v.width() > 0 && v.height() > 0) {
        // Keep the visible area's proportions within the pixel budget and
        // within 95 % of each of its sides.
        const int vw = v.width(), vh = v.height();
        // Solves w * h = budget for the sides' ratio. A visible area of 8000 x 6000 gives h = 3965
        // and w = 5286, or 20958990 pixels. The 64-bit products keep large views from overflowing
        // int.
        int h = int(std::trunc(std::sqrt(double(vh) / vw * double(MaxPreviewPixels))));
        h = std::min(h, RoundHalfUp(0.95 * vh));
        int w = int(std::int64_t(h) * vw / vh);
        if (w > 0.95 * vw) {
            w = RoundHalfUp(0.95 * vw);
            h = int(std::int64_t(w) * vh / vw);
        }
        if (QSize(w, h) != r.size()) {
            // Centres the reduced rectangle. An odd surplus gives its extra pixel to the right or
            // bottom: with dy = 2035 the top loses 1017 rows and the bottom 1018, which leaves
            // exactly 3965.
            const int dx = v.width() - w, dy = v.height() - h;
            r = QRect(QPoint(v.left() + dx / 2, v.top() + dy / 2),
                      QPoint(v.right() - (dx / 2 + dx % 2), v.bottom() - (dy / 2 + dy % 2)));
        }
    }
    if (!force && m_previewRect.contains(r))
        return false;
    setPreviewRect(r);
    return true;
}

void PreviewPageView::setPreviewRect(const QRect& rect)
{
    const QRect old = m_previewRect;
    m_previewRect = rect;
    // One less in each direction puts the far edges on the last pixel's coordinate: 100 columns
    // from 0 give an outline from 0 to 99.
    const QRectF outline(rect.adjusted(0, 0, -1, -1));
    m_previewOutline->setRect(outline);
    m_previewOutlineDashed->setRect(outline);
    // A preview that still covers the new rectangle stays until its
    // replacement arrives; one that does not is never shown.
    if (!m_hasSelection ? !old.contains(rect) : old != rect)
        clearPreview();
    // Set before the signal, because a directly connected slot may answer at once through
    // setPreviewImage(), which clears the flag.
    m_previewPending = true;
    // With automatic previews off, the request just stays pending until enableAutoPreview()
    // repeats it.
    if (m_autoPreview) {
        if (m_hasSelection)
            m_previewProgress = 0;
        emit previewRectChanged();
    }
    updatePreviewDecorations();
}

// Asks again even if the rectangle is unchanged, since neither branch compares it with the current
// one.
void PreviewPageView::updatePreviewRect()
{
    if (!drawer())
        return;
    if (m_hasSelection)
        setPreviewRect(m_selection);
    else
        resetPreviewRect(true);
}

// Drops the preview image but leaves m_previewRect and the pending flag alone, so a request under
// way can still be answered.
void PreviewPageView::clearPreview()
{
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    d->resetAltImage();
    d->showAlt = m_autoPreview;
    repaintImage();
    syncDependentViews();
}

void PreviewPageView::setPreviewImage(const QRect& rect, const Image* image, const Image* freqImage)
{
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    // An answer for an earlier rectangle, or one that arrives after previews were turned off,
    // falls through to clearPreview(), and the pending flag keeps its value.
    if (rect == m_previewRect && m_autoPreview) {
        m_previewPending = false;
        d->altImage = image;
        d->altRect = rect;
        d->altStamp = image ? int(image->contentFingerprint) : 0;
        d->altFreqImage = freqImage;
        repaintImage();
        updatePreviewDecorations();
        // The new altRect can put a resting pointer inside or outside the preview, so the cursor
        // is updated without waiting for a mouse move.
        updateCursor(true, pointerScenePos());
        syncDependentViews();
        return;
    }
    clearPreview();
    updatePreviewDecorations();
}

void PreviewPageView::setPreviewProgress(int percent)
{
    if (percent == m_previewProgress)
        return;
    m_previewProgress = percent;
    updatePreviewDecorations();
    syncDependentViews();
}

void PreviewPageView::enableAutoPreview()
{
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    // Must precede updatePreviewRect(), because setPreviewRect() emits its signal just while this
    // flag is set.
    m_autoPreview = true;
    d->showAlt = true;
    repaintImage();
    if (m_previewPending)
        updatePreviewRect();
    updatePreviewDecorations();
    syncDependentViews();
}

// The preview is hidden, not released, so enabling can show it again if the rectangle has not
// moved on.
void PreviewPageView::disableAutoPreview()
{
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    m_autoPreview = false;
    d->showAlt = false;
    repaintImage();
    updatePreviewDecorations();
    syncDependentViews();
}

QColor PreviewPageView::selectionColor() const
{
    return m_selectionPen.color();
}

// One past the first limit: a limit width of 15 gives 16, the smallest width that no longer
// matches that limit in updatePreviewDecorations().
int PreviewPageView::minAllowedSelectionWidth() const
{
    return m_sizeLimits.isEmpty() ? 1 : m_sizeLimits.first().width + 1;
}

int PreviewPageView::minAllowedSelectionHeight() const
{
    return m_sizeLimits.isEmpty() ? 1 : m_sizeLimits.first().height + 1;
}

void PreviewPageView::addSizeLimit(const SizeLimit& limit)
{
    ZoomSelectView::addSizeLimit(limit);
    updatePreviewDecorations();
}

void PreviewPageView::clearSizeLimits()
{
    ZoomSelectView::clearSizeLimits();
    updatePreviewDecorations();
}

void PreviewPageView::onSelectionChanged(Bool inProgress)
{
    ZoomSelectView::onSelectionChanged(inProgress);
    m_selectionItem->setVisible(m_hasSelection);
    m_selectionItem->setRect(m_selection);
    // A drag requests nothing until it ends. During setSrcImage() requests are held back as well,
    // since that method makes its own once the new image is in place.
    if (!m_settingSrcImage && !inProgress) {
        if (m_hasSelection)
            setPreviewRect(m_selection);
        else
            resetPreviewRect(false);
    }
    updatePreviewDecorations();
}

// Uses drawer() unchecked, so callers have to make sure that there is one.
void PreviewPageView::showPreview(bool on, bool refreshCoords)
{
    drawer()->showAlt = on;
    repaintImage();
    if (refreshCoords)
        refreshMouseCoords();
    syncDependentViews();
}

void PreviewPageView::onVisibleAreaChanged(Bool busy)
{
    ZoomView::onVisibleAreaChanged(busy);
    AbstractDrawer* d = drawer();
    if (!d)
        return;
    if (!m_hasSelection) {
        // Without a selection the rectangle follows the view, so it is settled once the movement
        // has ended. If there is no preview image, the request is forced; if the old rectangle
        // still covers the area, the hidden preview is switched back on.
        if (busy) {
            // While the view moves the preview would sit at the wrong place.
            if (d->showAlt)
                showPreview(false, false);
        } else if (!resetPreviewRect(!d->altImage)) {
            showPreview(m_autoPreview, false);
        }
    }
    updatePreviewDecorations();
}

void PreviewPageView::viewportMousePress(QMouseEvent* e, bool& handled)
{
    ZoomSelectView::viewportMousePress(e, handled);
    if (handled || e->button() != Qt::LeftButton)
        return;
    // A left press shows the source until the button is released. The preview stays if the press
    // belongs to work on an existing selection, or lands on the image outside it while selecting
    // is disabled.
    const bool keep = m_hasSelection && (isBusy() || (!m_selectionEnabled && m_lastHit == HitImage));
    if (!keep && drawer())
        showPreview(false, true);
    updatePreviewDecorations();
    e->accept();
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // Tested before the base class handles the release, so isBusy() still tells of the state
        // during the press.
        if (!(m_hasSelection && isBusy()) && m_autoPreview && drawer())
            showPreview(m_autoPreview, true);
        updatePreviewDecorations();
    }
    ZoomSelectView::mouseReleaseEvent(e);
}

void PreviewPageView::hitTest(const QPointF& p)
{
    ZoomSelectView::hitTest(p);
    const QPoint pixel(RoundHalfUp(p.x()), RoundHalfUp(p.y()));
    // Relies on m_lastHit from the base class call above, and tests the drawer's altRect, the area
    // of the preview that arrived, not the one last requested.
    m_hoverInPreview = m_lastHit == HitImage && drawer() && drawer()->altRect.contains(pixel);
}

void PreviewPageView::cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY)
{
    if ((m_lastHit == HitInside || m_hoverInPreview) && !isSpaceHeld() && !isBusy() && !m_dragChanged
        && m_autoPreview) {
        shape = Qt::PointingHandCursor;
        return;
    }
    ZoomSelectView::cursorShape(shape, pixmapPath, hotX, hotY);
}

void PreviewPageView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect)
{
    if (imageItem()) {
        // Deleting a graphics item deletes its children, so these are detached before the base
        // class replaces the image item. Otherwise the member pointers could dangle.
        for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{m_selectionItem, m_previewOutline,
                                                                         m_previewOutlineDashed, m_previewCaption})
            item->setParentItem(nullptr);
        m_previewRect = QRect(0, 0, -1, -1);
    }
    m_settingSrcImage = true;
    ZoomSelectView::setSrcImage(src, mask, maskRect);
    m_settingSrcImage = false;
    if (src && imageItem()) {
        // The z values stack the dashed outline over the solid one, then the selection, with the
        // caption on top.
        m_previewOutline->setParentItem(imageItem());
        m_previewOutline->setZValue(3);
        m_previewOutlineDashed->setParentItem(imageItem());
        m_previewOutlineDashed->setZValue(4);
        m_selectionItem->setParentItem(imageItem());
        m_selectionItem->setZValue(5);
        m_previewCaption->setParentItem(imageItem());
        m_previewCaption->setZValue(6);
        updatePreviewRect();
    }
}

void PreviewPageView::syncWith(ZoomView* other, const DependentViewLink& link)
{
    ZoomSelectView::syncWith(other, link);
    if (auto* o = qobject_cast<PreviewPageView*>(other)) {
        // Copied directly instead of through setPreviewRect(), so a dependent view neither emits a
        // request of its own nor marks one as pending.
        if (link.shareImages && m_previewRect != o->m_previewRect) {
            m_previewRect = o->m_previewRect;
            const QRectF outline(m_previewRect.adjusted(0, 0, -1, -1));
            m_previewOutline->setRect(outline);
            m_previewOutlineDashed->setRect(outline);
        }
        m_previewProgress = o->m_previewProgress;
        m_autoPreview = o->m_autoPreview;
        updatePreviewDecorations();
    }
}

void PreviewPageView::updateCaption()
{
    ZoomSelectView::updateCaption();
    updatePreviewDecorations();
}

void PreviewPageView::updatePreviewDecorations()
{
    const double zoom = zoomFactor();
    // 1. The selection pen from the first size limit the selection fits.
    const SizeLimit* limit = nullptr;
    // One side within the limit is enough, and list order decides: with limits of 31 x 31 and 127
    // x 127, a 200 x 20 selection takes the first because 20 is below 31.
    for (const SizeLimit& l : m_sizeLimits)
        if (l.width >= m_selection.width() || l.height >= m_selection.height()) {
            limit = &l;
            break;
        }
    const Qt::PenStyle style = limit ? Qt::PenStyle(limit->penStyle) : Qt::SolidLine;
    const int width = limit ? limit->penWidth : 1;
    const QColor colour = limit ? limit->penColor : QColor();
    if (m_selectionPen.style() != style || m_selectionPen.width() != width || m_selectionPen.color() != colour) {
        m_selectionPen.setStyle(style);
        m_selectionPen.setWidth(width);
        m_selectionPen.setColor(colour);
        m_selectionItem->setPen(m_selectionPen);
        m_selectionItem->setFrameColor(limit ? limit->frameColor : QColor());
        m_selectionItem->setFrameVisible(limit && limit->drawFrame);
    }
    m_selectionItem->setScale(zoom);

    // 2. Outlines one device pixel wide at every zoom.
    const double outlineWidth = 1.0 / zoom;
    for (QGraphicsRectItem* item : {m_previewOutline, m_previewOutlineDashed}) {
        if (item->pen().widthF() != outlineWidth) {
            QPen pen = item->pen();
            pen.setWidthF(outlineWidth);
            item->setPen(pen);
        }
    }

    // 3. Outlines only while the rectangle leaves part of the view uncovered.
    const QRectF visible = visibleArea(0);
    const bool outlines = m_previewRect.isValid() && !m_hasSelection && !isBusy() && !m_dragChanged
                          && !QRectF(m_previewRect).contains(visible);
    m_previewOutline->setVisible(outlines);
    m_previewOutlineDashed->setVisible(outlines);

    // 4. The caption in the top-right corner of the previewed area.
    AbstractDrawer* d = drawer();
    if (!d) {
        m_previewCaption->hide();
        return;
    }
    m_previewCaption->setScale(zoom);
    // Takes the inner of the two edges, so the caption stays on screen when the rectangle reaches
    // beyond the view: right edges at 800 and 500 give 500.
    m_previewCaption->setAnchor(1, QPointF(std::min(visible.right(), double(m_previewRect.right())),
                                           std::max(visible.top(), double(m_previewRect.top()))));
    const QRectF room = m_hasSelection ? QRectF(m_selection) : QRectF(m_previewRect);
    // The caption is left out where its largest form would not fit into the selection or preview
    // rectangle.
    m_previewCaption->setVisible(!m_dragChanged && !isBusy() && m_previewRect.isValid()
                                 && room.contains(m_previewCaption->maxCaptionRect()));
    // The first argument is true while the source itself is on screen, either for want of a
    // preview or because it is hidden.
    m_previewCaption->setCaption(!d->altImage || !d->showAlt, m_previewProgress);
}
