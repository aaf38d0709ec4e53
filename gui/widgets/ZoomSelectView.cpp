/*
 * Lets the user draw, move and resize one rectangle, kept in whole source pixels. A press runs the
 * hit test and starts a drag or a creation; moves rebuild the rectangle and emit
 * selectionChanged(true); the release applies the minimum size and emits selectionChanged(false)
 * if something changed. The hit code of the last test decides both the cursor and the edges a drag
 * moves. Linked views copy the selection state in syncWith, set off by the view's own slot for
 * selectionChanged.
 */
#include "widgets/ZoomSelectView.h"

#include "widgets/Rounding.h"
#include "widgets/SrcImageGraphicsItem.h"

#include "core/image/Image.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {

QPoint Rounded(const QPointF& p)
{
    return QPoint(RoundHalfUp(p.x()), RoundHalfUp(p.y()));
}

// A value below the lower bound becomes the lower bound, else it is capped at
// the upper bound (so an empty range gives the lower bound).
int Bound(int value, int low, int high)
{
    return value < low ? low : std::min(value, high);
}

} // namespace

ZoomSelectView::ZoomSelectView(QWidget* parent) : ZoomView(parent)
{
    connect(this, &ZoomView::selectionChanged, this, &ZoomSelectView::onSelectionChanged);
}

int ZoomSelectView::minAllowedSelectionWidth() const
{
    return 1;
}

int ZoomSelectView::minAllowedSelectionHeight() const
{
    return 1;
}

void ZoomSelectView::addSizeLimit(const SizeLimit& limit)
{
    m_sizeLimits.append(limit);
}

void ZoomSelectView::clearSizeLimits()
{
    m_sizeLimits.clear();
}

QRect ZoomSelectView::selectionRect() const
{
    return m_selection;
}

QSize ZoomSelectView::selectionSize()
{
    return QSize(m_selection.width(), m_selection.height());
}

QColor ZoomSelectView::selectionColor() const
{
    // The colour comes from the first limit, whereas drags are bounded by the last one.
    return m_sizeLimits.isEmpty() ? QColor(0, 0, 0, 0) : m_sizeLimits.first().penColor;
}

bool ZoomSelectView::isWorkingWithSelection()
{
    return m_dragging || m_creating;
}

bool ZoomSelectView::isBrowsing()
{
    return ZoomView::isBrowsing() && !isWorkingWithSelection();
}

bool ZoomSelectView::isIdle()
{
    return ZoomView::isIdle() && !isWorkingWithSelection();
}

void ZoomSelectView::updateCaption()
{
    ZoomView::updateCaption();
}

QPointF ZoomSelectView::selectionCentre() const
{
    // Goes through QRectF because QRect's right() is left plus width minus 1. A selection at 10
    // with width 5 has its centre at 12.5.
    const QRectF r(m_selection);
    return QPointF(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

void ZoomSelectView::setSelection(const QRect& rect, bool automatic)
{
    m_hasSelection = true;
    // Taken as given: image bounds, size limits and the minimum size are not applied here.
    m_selection = rect;
    m_autoSelection = automatic;
    emit selectionChanged(false);
    refreshMouseCoords();
}

void ZoomSelectView::setSelectionEnabled(bool on)
{
    if (on == m_selectionEnabled)
        return;
    // Refused during a drag, since mouseReleaseEvent returns early when selection is disabled and
    // the drag flags would stay set.
    if (!on && isWorkingWithSelection())
        return;
    m_selectionEnabled = on;
    updateCursor(true, pointerScenePos());
}

bool ZoomSelectView::isSelectionCenterVisible() const
{
    if (!m_hasSelection)
        return false;
    // A whole-pixel centre: columns 10 to 14 give 12. A centre lying exactly on the border of the
    // shown area counts as visible.
    const QPoint c((m_selection.left() + m_selection.right()) / 2, (m_selection.top() + m_selection.bottom()) / 2);
    const QRectF shown(mapToScene(QPoint(0, 0)), mapToScene(QPoint(viewport()->width(), viewport()->height())));
    return c.x() >= shown.left() && c.x() <= shown.right() && c.y() >= shown.top() && c.y() <= shown.bottom();
}

void ZoomSelectView::onSelectionChanged(Bool inProgress)
{
    // A signal emitted inside syncWith also arrives here; m_syncing then keeps it from bouncing
    // back to the view it came from.
    m_operationInProgress = inProgress;
    syncDependentViews();
}

void ZoomSelectView::hitTest(const QPointF& p)
{
    ZoomView::hitTest(p);
    // Outside the image the base result stands, so the part of a grab band that sticks out over
    // the image's edge does not respond.
    if (m_lastHit == -1)
        return;
    if (!m_hasSelection) {
        m_lastHit = HitImage;
        return;
    }
    // Bands in device pixels whatever the zoom: 10 outside the outline, and
    // 10 inside while the selection is wider (taller) than 20 pixels.
    const QTransform t = viewportTransform();
    const QRectF s(t.mapRect(m_selection));
    const QRectF outer = s.adjusted(-10, -10, 10, 10);
    // At zoom 1 and without scrolling, a selection 100 wide at x 50 has its outer band from 40 to
    // 160 and its inside from 60 to 140. One only 20 wide has no inner band, so its whole area
    // still serves to move it.
    const double ix = s.width() > 20 ? 10 : 0, iy = s.height() > 20 ? 10 : 0;
    const QRectF inner(s.x() + ix, s.y() + iy, s.width() - 2 * ix, s.height() - 2 * iy);
    const QTransform back = t.inverted();
    const QRectF o = back.mapRect(outer), i = back.mapRect(inner);
    if (p.x() >= i.left() && p.x() <= i.right() && p.y() >= i.top() && p.y() <= i.bottom()) {
        m_lastHit = HitInside;
    } else if (o.contains(p)) {
        // Beyond the inside area on both axes is a corner, on one axis an edge.
        if (p.y() < i.top())
            m_lastHit = p.x() < i.left() ? HitTopLeft : (p.x() > i.right() ? HitTopRight : HitTop);
        else if (p.y() > i.bottom())
            m_lastHit = p.x() < i.left() ? HitBottomLeft : (p.x() > i.right() ? HitBottomRight : HitBottom);
        else
            m_lastHit = p.x() < i.left() ? HitLeft : HitRight;
    } else {
        m_lastHit = HitImage;
    }
}

void ZoomSelectView::cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY)
{
    ZoomView::cursorShape(shape, pixmapPath, hotX, hotY);
    // A hand cursor chosen by the base for panning takes precedence over the selection's cursors.
    if (shape != Qt::ArrowCursor || !m_selectionEnabled)
        return;
    if (m_creating) {
        shape = Qt::CrossCursor;
        return;
    }
    switch (m_lastHit) {
    case HitImage: shape = Qt::CrossCursor; break;
    case HitInside: shape = m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor; break;
    case HitLeft:
    case HitRight: shape = Qt::SizeHorCursor; break;
    case HitTop:
    case HitBottom: shape = Qt::SizeVerCursor; break;
    case HitTopLeft:
    case HitBottomRight: shape = Qt::SizeFDiagCursor; break;
    case HitTopRight:
    case HitBottomLeft: shape = Qt::SizeBDiagCursor; break;
    default: shape = Qt::ArrowCursor; break;
    }
}

void ZoomSelectView::applyZoom()
{
    if (!m_hasSelection) {
        ZoomView::applyZoom();
        return;
    }
    // With a selection, zooming centres on it instead of on the pointer or the view's middle. The
    // bars are settled first because they change the viewport size that centerOn works with.
    const double f = zoomFactor();
    updateScrollBars();
    resetTransform();
    scale(f, f);
    centerOn(selectionCentre());
}

bool ZoomSelectView::event(QEvent* e)
{
    // Centred before the base handles the event, because the base then passes the scroll position
    // on to the linked views.
    if (e->type() == QEvent::Type(SyncEventType()) && m_hasSelection)
        centerOn(selectionCentre());
    return ZoomView::event(e);
}

void ZoomSelectView::viewportMousePress(QMouseEvent* e, bool& handled)
{
    // A listener may claim the press, or the base may start panning, which makes isBrowsing false.
    // In both cases no selection work begins.
    ZoomView::viewportMousePress(e, handled);
    if (handled || !isBrowsing() || !m_selectionEnabled)
        return;
    const QPointF scenePos = mapToScene(e->pos());
    // This fixes the hit code for the coming drag: the base repeats the test on moves only while
    // isBrowsing is true.
    hitTest(scenePos);
    const QPoint p = Rounded(scenePos);
    if (e->button() == Qt::LeftButton) {
        if (m_lastHit == HitInside) {
            m_dragging = true;
            // For a move the anchor is the pointer's offset within the selection, not a corner. A
            // press at (30, 40) on a selection starting at (10, 10) stores (20, 30), which
            // dragSelection subtracts again.
            m_dragAnchor = p - m_selection.topLeft();
            updateCursor(false, scenePos);
        } else if (m_lastHit >= HitLeft && m_lastHit <= HitBottomRight) {
            m_dragging = true;
        } else if (m_lastHit == HitImage && sceneRect().contains(QPointF(p))) {
            m_creating = true;
            // Starting over an existing selection already counts as a change, so a plain click
            // that clears it is still announced on release.
            m_dragChanged = m_hasSelection;
            m_hasSelection = false;
            m_dragAnchor = p;
            m_selection = QRect(p, QSize(0, 0));
            m_autoSelection = false;
            emit selectionChanged(true);
            updateMouseCoords(QPointF(p));
        }
    } else if (e->button() == Qt::RightButton && m_lastHit != HitImage) {
        m_rightPressed = true;
    }
    syncDependentViews();
    e->accept();
}

void ZoomSelectView::mouseMoveEvent(QMouseEvent* e)
{
    ZoomView::mouseMoveEvent(e);
    if (!imageItem())
        return;
    const QPointF scenePos = mapToScene(e->pos());
    const QPoint p = Rounded(scenePos);
    if ((m_dragging || m_creating) && !m_dragChanged && p - m_selection.topLeft() != m_dragAnchor) {
        m_dragChanged = true;
        updateCursor(false, scenePos);
        syncDependentViews();
    }
    if (m_dragging) {
        dragSelection(p);
        m_autoSelection = false;
        emit selectionChanged(true);
        updateMouseCoords(QPointF(p));
    } else if (m_creating) {
        const int W = int(srcImage() ? srcImage()->width : 0), H = int(srcImage() ? srcImage()->height : 0);
        const QPoint a = m_dragAnchor;
        int x, y;
        if (m_sizeLimits.isEmpty()) {
            // These are edges between pixels, so W itself is allowed: from 0 to W spans the full
            // width. dragSelection works with inclusive pixels and stops at W - 1.
            x = Bound(p.x(), 0, W);
            y = Bound(p.y(), 0, H);
        } else {
            const SizeLimit& last = m_sizeLimits.last();
            // The free corner stays within one limit of the anchor and inside the image. Anchor
            // 100, limit 50 and an image 120 wide allow 50 to 120.
            x = Bound(p.x(), std::max(a.x() - last.width, 0), std::min(a.x() + last.width, W));
            y = Bound(p.y(), std::max(a.y() - last.height, 0), std::min(a.y() + last.height, H));
        }
        // Either corner may be the anchor: anchor 100 and x 70 give left 70 and width 30.
        m_selection = QRect(std::min(x, a.x()), std::min(y, a.y()), std::abs(x - a.x()), std::abs(y - a.y()));
        // Set even while the rectangle is still empty; the minimum size is tested on release.
        m_hasSelection = true;
        emit selectionChanged(true);
        updateMouseCoords(QPointF(p));
    }
}

void ZoomSelectView::dragSelection(const QPoint& p)
{
    const int W = int(srcImage() ? srcImage()->width : 0), H = int(srcImage() ? srcImage()->height : 0);
    if (m_lastHit == HitInside) {
        const QPoint t = p - m_dragAnchor;
        // In an image 200 wide, a selection 60 wide can start from 0 to 140. The outer max lets 0
        // win if the selection is wider than the image.
        const int x = std::max(0, std::min(t.x(), W - m_selection.width()));
        const int y = std::max(0, std::min(t.y(), H - m_selection.height()));
        m_selection.moveTopLeft(QPoint(x, y));
        return;
    }
    const bool limited = !m_sizeLimits.isEmpty();
    const int Lw = limited ? m_sizeLimits.last().width : 0, Lh = limited ? m_sizeLimits.last().height : 0;
    int left = m_selection.left(), right = m_selection.right();
    int top = m_selection.top(), bottom = m_selection.bottom();
    int hit = m_lastHit;
    bool mirrored = false;
    // The opposite edge stays put and both ends count. With right at 99 and a limit of 50, left
    // may go down to 50, or up to 148 on the far side if the image reaches that far.
    if (hit == HitLeft || hit == HitTopLeft || hit == HitBottomLeft)
        left = limited ? Bound(p.x(), std::max(right - Lw + 1, 0), std::min(right + Lw - 1, W - 1))
                       : Bound(p.x(), 0, W - 1);
    else if (hit == HitRight || hit == HitTopRight || hit == HitBottomRight)
        right = limited ? Bound(p.x(), std::max(left - Lw + 1, 0), std::min(left + Lw - 1, W - 1))
                        : Bound(p.x(), 0, W - 1);
    // An edge pulled across its opposite swaps roles with it. With right at 20, moving left to 30
    // gives 20 to 30, and the hit code becomes the right edge so that the next move continues with
    // the same side under the pointer.
    if (right < left) {
        std::swap(left, right);
        mirrored = true;
        switch (hit) {
        case HitLeft: hit = HitRight; break;
        case HitRight: hit = HitLeft; break;
        case HitTopLeft: hit = HitTopRight; break;
        case HitTopRight: hit = HitTopLeft; break;
        case HitBottomLeft: hit = HitBottomRight; break;
        case HitBottomRight: hit = HitBottomLeft; break;
        default: break;
        }
    }
    // Works on the code already mirrored horizontally, which keeps its top or bottom part, so a
    // corner can flip on both axes in one move.
    if (hit == HitTop || hit == HitTopLeft || hit == HitTopRight)
        top = limited ? Bound(p.y(), std::max(bottom - Lh + 1, 0), std::min(bottom + Lh - 1, H - 1))
                      : Bound(p.y(), 0, H - 1);
    else if (hit == HitBottom || hit == HitBottomLeft || hit == HitBottomRight)
        bottom = limited ? Bound(p.y(), std::max(top - Lh + 1, 0), std::min(top + Lh - 1, H - 1))
                         : Bound(p.y(), 0, H - 1);
    if (bottom < top) {
        std::swap(top, bottom);
        mirrored = true;
        switch (hit) {
        case HitTop: hit = HitBottom; break;
        case HitBottom: hit = HitTop; break;
        case HitTopLeft: hit = HitBottomLeft; break;
        case HitBottomLeft: hit = HitTopLeft; break;
        case HitTopRight: hit = HitBottomRight; break;
        case HitBottomRight: hit = HitTopRight; break;
        default: break;
        }
    }
    m_lastHit = hit;
    m_selection = QRect(QPoint(left, top), QPoint(right, bottom));
    // No new hit test, which could replace the code the drag depends on; only the cursor follows
    // the mirrored edge.
    if (mirrored)
        updateCursor(false, QPointF(p));
}

void ZoomSelectView::mouseReleaseEvent(QMouseEvent* e)
{
    ZoomView::mouseReleaseEvent(e);
    if (!m_selectionEnabled)
        return;
    if (e->button() == Qt::LeftButton && (m_dragging || m_creating)) {
        // Saved before the flags are cleared, as it decides below whether to announce the end.
        const bool changed = m_dragChanged;
        m_dragging = false;
        m_dragChanged = false;
        m_creating = false;
        m_hasSelection = m_selection.width() >= minAllowedSelectionWidth()
                         && m_selection.height() >= minAllowedSelectionHeight();
        if (!m_hasSelection)
            m_selection = QRect(0, 0, -1, -1);
        // Comes after flags and rectangle are final, because the hit test and the cursor choice
        // read them.
        updateCursor(true, mapToScene(e->pos()));
        if (changed)
            emit selectionChanged(false);
    } else if (e->button() == Qt::RightButton && m_rightPressed) {
        m_rightPressed = false;
        // The hit code has followed the pointer since the press, so releasing over plain image
        // cancels the click.
        if (m_lastHit != HitImage)
            emit selectionRightClicked();
    }
    syncDependentViews();
    e->accept();
}

void ZoomSelectView::syncWith(ZoomView* other, const DependentViewLink& link)
{
    // The base goes first: it may call setSrcImage, which clears the selection, so the copy has to
    // come after it.
    ZoomView::syncWith(other, link);
    auto* o = qobject_cast<ZoomSelectView*>(other);
    if (!o)
        return;
    // Compared before copying, so that a sync without differences emits nothing.
    const bool changed = m_selection != o->m_selection || m_operationInProgress != o->m_operationInProgress
                         || m_hasSelection != o->m_hasSelection;
    m_selection = o->m_selection;
    m_hasSelection = o->m_hasSelection;
    m_operationInProgress = o->m_operationInProgress;
    m_autoSelection = o->m_autoSelection;
    m_dragging = o->m_dragging;
    m_dragChanged = o->m_dragChanged;
    m_creating = o->m_creating;
    if (changed)
        emit selectionChanged(m_operationInProgress);
}

QPointF ZoomSelectView::centredScrollPosition(ZoomView* view)
{
    auto* v = qobject_cast<ZoomSelectView*>(view);
    // The selection's centre is the common point only while panning is disabled; otherwise the
    // middle of the viewport is used.
    if (!v || !v->m_hasSelection || isPanningEnabled())
        return ZoomView::centredScrollPosition(view);
    const QPoint origin = v->mapFromScene(QPointF(0, 0));
    return QPointF(v->mapFromScene(v->selectionCentre()))
           + QPointF(v->horizontalScrollBar()->value(), v->verticalScrollBar()->value())
           - QPointF(std::max(0, origin.x()), std::max(0, origin.y()));
}

void ZoomSelectView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect)
{
    // The selection belongs to the image being replaced, so it is dropped and announced before the
    // base swaps images.
    if (imageItem()) {
        m_hasSelection = false;
        m_selection = QRect(0, 0, -1, -1);
        emit selectionChanged(false);
    }
    ZoomView::setSrcImage(src, mask, maskRect);
}
