/*
 * Shows a reduced picture of the view's image with boxes for the visible area and the selection,
 * and lets the user pan and zoom the view from it. Pixels pass through two stages: a thumbnail
 * made once per image, then a rendering at widget size made again on each resize. The view's
 * signals move the boxes; mouse drags go the other way and scroll the view, whose signal then
 * moves the box. A null m_rendered means there is nothing to show, and painting and mouse handling
 * check it first.
 */
#include "widgets/ZoomViewNavigator.h"

#include "widgets/BresenhamDrawer.h"
#include "widgets/Rounding.h"
#include "widgets/ZoomView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ZoomViewNavigator::ZoomViewNavigator(QWidget* parent) : QFrame(parent)
{
    setMouseTracking(true);
}

ZoomViewNavigator::~ZoomViewNavigator() = default;

// Gives an invalid size, not 0 x 0, while there is no thumbnail.
QSize ZoomViewNavigator::thumbnailSize() const
{
    return m_thumbnail.HoldsPixels() ? QSize(int(m_thumbnail.width), int(m_thumbnail.height)) : QSize();
}

void ZoomViewNavigator::setZoomView(ZoomView* view)
{
    // The list also holds the zoomedIn and zoomedOut links to the old view, so without this the
    // wheel would keep zooming that view too.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_view = view;
    if (!view)
        return;
    m_connections << connect(view, &ZoomView::srcImageChanged, this, &ZoomViewNavigator::onZoomViewSrcImageChanged)
                  << connect(view, &ZoomView::visibleAreaChanged, this,
                             &ZoomViewNavigator::onZoomViewVisibleAreaChanged)
                  << connect(view, &ZoomView::selectionChanged, this, &ZoomViewNavigator::onZoomViewSelectionChanged)
                  << connect(this, &ZoomViewNavigator::zoomedIn, view, &ZoomView::zoomIn)
                  << connect(this, &ZoomViewNavigator::zoomedOut, view, &ZoomView::zoomOut);
    setSrcImage(view->srcImage());
}

void ZoomViewNavigator::onZoomViewSrcImageChanged(const Image* image)
{
    setSrcImage(image);
}

void ZoomViewNavigator::setSrcImage(const Image* image)
{
    // An unusable image leaves the previous thumbnail and display in place.
    if (!image || image->width <= 0 || image->height <= 0 || !image->HoldsPixels())
        return;
    const double W = double(image->width), H = double(image->height);
    const double r = H / W;
    double tw, th;
    // Fits the image into 480 x 360 with its proportions kept. 4000 x 2000 has r = 0.5, and 240 <
    // 360, so it becomes 480 x 240; 1000 x 2000 has r = 2 and becomes 180 x 360.
    if (r * 480 < 360) {
        tw = 480;
        th = r * 480;
    } else {
        tw = 360 / r;
        th = 360;
    }
    // A very thin image still gives a thumbnail one pixel across.
    const std::int64_t w = std::max<std::int64_t>(1, std::int64_t(tw + 0.5));
    const std::int64_t h = std::max<std::int64_t>(1, std::int64_t(th + 0.5));
    if (!image->StretchTo(m_thumbnail, w, h))
        return;
    m_thumbWidth = tw;
    m_thumbHeight = th;
    // Taken from the unrounded size along the longer side, so the one-pixel minimum of a thin
    // image does not distort it: 10000 x 5 gives 480 / 10000 = 0.048.
    m_thumbScale = W > H ? tw / W : th / H;
    updateDisplay();
}

// Converts image coordinates to display pixels relative to m_imageRect, so callers add its
// top-left for widget coordinates. Width is rounded apart from the position, which keeps the box
// from changing size while it scrolls: at scale 0.1, x = 104 and width 204 give 10 and 20, whereas
// rounding both edges would give 21.
QRect ZoomViewNavigator::scaledBox(const QRectF& a) const
{
    const double s = m_displayScale;
    return QRect(RoundHalfAway(a.x() * s), RoundHalfAway(a.y() * s), RoundHalfAway(a.width() * s),
                 RoundHalfAway(a.height() * s));
}

void ZoomViewNavigator::updateDisplay()
{
    // Cleared first, so that each early return below leaves the "nothing to show" state.
    m_rendered = QImage();
    if (!m_thumbnail.HoldsPixels())
        return;
    const int dw = width() - 2, dh = height() - 2;
    if (dw <= 0 || dh <= 0)
        return;
    if (!m_thumbnail.StretchTo(m_display, dw, dh))
        return;
    m_imageRect = QRect(1, 1, dw, dh);
    QImage rendered(dw, dh, QImage::Format_RGB32);
    BresenhamDrawer drawer(&m_display);
    drawer.draw(rendered, QRectF(0, 0, dw, dh), 1.0);
    m_rendered = rendered;
    const double tw = double(m_thumbnail.width), th = double(m_thumbnail.height);
    // Display pixels per image pixel, needed by scaledBox just below. A 4000 x 2000 image with a
    // 480 x 240 thumbnail in a 240-pixel-wide interior gives 240 / 480 * 0.12 = 0.06. The one
    // factor serves both axes, so it presumes an interior with the image's proportions.
    m_displayScale = tw > th ? m_imageRect.width() / tw * m_thumbScale : m_imageRect.height() / th * m_thumbScale;
    if (m_view) {
        m_visibleBox = scaledBox(m_view->visibleArea(0));
        m_selectionBox = scaledBox(QRectF(m_view->selectionRect()))
                             .intersected(QRect(QPoint(0, 0), m_imageRect.size()));
        m_selectionColour = m_view->selectionColor();
    }
    updateCursor();
    update();
}

void ZoomViewNavigator::updateCursor()
{
    const QRect box = m_visibleBox.translated(m_imageRect.topLeft()).intersected(m_imageRect);
    // With the whole image visible there is nowhere to pan, so the arrow wins even during a drag.
    if (box.contains(m_imageRect))
        setCursor(Qt::ArrowCursor);
    else if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
    else if (box.contains(m_lastMousePos))
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::PointingHandCursor);
}

void ZoomViewNavigator::repaintBoxes(const QRect& a, const QRect& b)
{
    const QPoint o = m_imageRect.topLeft();
    // Covers the old place as well as the new one, so the old box is erased; the extra pixel takes
    // in border lines.
    update(a.translated(o).united(b.translated(o)).adjusted(-1, -1, 1, 1));
}

void ZoomViewNavigator::onZoomViewVisibleAreaChanged(Bool)
{
    if (m_rendered.isNull() || !m_view || !m_view->srcImage())
        return;
    const QRect old = m_visibleBox;
    m_visibleBox = scaledBox(m_view->visibleArea(0));
    updateCursor();
    repaintBoxes(old, m_visibleBox);
}

void ZoomViewNavigator::onZoomViewSelectionChanged()
{
    if (!m_view)
        return;
    const QRect old = m_selectionBox;
    m_selectionBox = scaledBox(QRectF(m_view->selectionRect()));
    m_selectionColour = m_view->selectionColor();
    repaintBoxes(old, m_selectionBox);
}

void ZoomViewNavigator::scrollViewTo(const QPoint& pos)
{
    if (!m_view || !(m_displayScale > 0))
        return;
    // The inverse of scaledBox: with the image at (1, 1), a grab of (20, 10) and scale 0.1,
    // pointer (101, 61) gives (80, 50) and so image point (800, 500). The box is not moved here
    // but in onZoomViewVisibleAreaChanged.
    const QPointF t = QPointF(pos - m_grab - m_imageRect.topLeft()) / m_displayScale;
    m_view->scrollToImagePoint(QPoint(RoundHalfAway(t.x()), RoundHalfAway(t.y())));
}

void ZoomViewNavigator::mousePressEvent(QMouseEvent* e)
{
    m_lastMousePos = e->pos();
    if (!m_rendered.isNull()) {
        m_dragging = true;
        updateCursor();
        const QRect box = m_visibleBox.translated(m_imageRect.topLeft());
        // Inside the box it keeps its place under the pointer; elsewhere it
        // jumps to centre on it.
        if (box.contains(e->pos()))
            m_grab = e->pos() - m_imageRect.topLeft() - m_visibleBox.topLeft();
        else
            m_grab = QPoint(m_visibleBox.width() / 2, m_visibleBox.height() / 2);
        if (m_view) {
            m_view->setPanning(true);
            scrollViewTo(e->pos());
        }
    }
    QFrame::mousePressEvent(e);
}

void ZoomViewNavigator::mouseMoveEvent(QMouseEvent* e)
{
    m_lastMousePos = e->pos();
    if (!m_rendered.isNull()) {
        updateCursor();
        if (m_dragging)
            scrollViewTo(e->pos());
    }
    QFrame::mouseMoveEvent(e);
}

void ZoomViewNavigator::mouseReleaseEvent(QMouseEvent* e)
{
    m_lastMousePos = e->pos();
    if (!m_rendered.isNull()) {
        m_dragging = false;
        updateCursor();
        if (m_view)
            m_view->setPanning(false);
    }
    QFrame::mouseReleaseEvent(e);
}

void ZoomViewNavigator::wheelEvent(QWheelEvent* e)
{
    m_lastMousePos = e->position().toPoint();
    if (m_rendered.isNull()) {
        // Lets the parent widget have the wheel event.
        e->ignore();
        return;
    }
    updateCursor();
    const QPoint d = e->angleDelta();
    // The horizontal delta counts only when the vertical one is zero. Just the sign matters, so
    // each event emits a single signal however far the wheel turned.
    if ((d.y() != 0 ? d.y() : d.x()) > 0)
        emit zoomedIn();
    else
        emit zoomedOut();
    e->accept();
}

void ZoomViewNavigator::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (m_rendered.isNull())
        return;
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(m_imageRect.topLeft(), m_rendered);
    QPen pen;
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QRect exposed = e->rect();

    const QRect sel = m_selectionBox.translated(m_imageRect.topLeft()).intersected(m_imageRect);
    if (!sel.isEmpty() && sel.intersects(exposed)) {
        pen.setColor(m_selectionColour);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so this
        // keeps the outline inside sel.
        p.drawRect(sel.adjusted(0, 0, -1, -1));
    }

    const QRect box = m_visibleBox.translated(m_imageRect.topLeft()).intersected(m_imageRect);
    // Drawn after the selection, so its translucent fill lies over it, and left out when the whole
    // image is visible.
    if (!box.isEmpty() && !box.contains(m_imageRect) && box.intersects(exposed)) {
        p.fillRect(box, QColor(255, 74, 74, 127));
        pen.setColor(QColor(255, 74, 74, 210));
        p.setPen(pen);
        p.drawLine(box.topRight(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.bottomRight());
        pen.setColor(QColor(255, 127, 127, 210));
        p.setPen(pen);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
    }
}

void ZoomViewNavigator::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // Renders from the stored thumbnail, so resizing does not need the source image.
    updateDisplay();
}
