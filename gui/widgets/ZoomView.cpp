/*
 * Shows an image at one of twelve fixed zoom steps with scrolling, hand panning and pixel readout,
 * and keeps linked views in step. setSrcImage builds a drawer, which holds the image pointers,
 * mode and levels, and a scene item that paints through it. A new zoom index goes through
 * changeZoom and applyZoomSteps to the overridable applyZoom. checkVisibleArea compares the shown
 * area with the last one reported and emits visibleAreaChanged on a difference. syncDependentViews
 * pushes state into the linked views, with m_syncing stopping echoes.
 */
#include "widgets/ZoomView.h"

#include "widgets/ApplicationStylist.h"
#include "widgets/BresenhamDrawer.h"
#include "widgets/GuiHelpers.h"
#include "widgets/Rounding.h"
#include "widgets/SrcImageGraphicsItem.h"
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "core/image/Image.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Must stay ascending: zoomFit searches from the end for the largest step that fits. Index 8 is
// the factor 1.
const double ZoomSteps[12] = {0.05, 0.1, 0.125, 1.0 / 6.0, 0.2, 0.25, 1.0 / 3.0, 0.5, 1, 2, 3, 4};

bool NearlyEqual(double a, double b)
{
    // Relative to the larger value, but never finer than 1e-9, so values near 0 still compare
    // equal. Around 4000 the tolerance is 0.000004.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool SameArea(const QRectF& a, const QRectF& b)
{
    return NearlyEqual(a.x(), b.x()) && NearlyEqual(a.y(), b.y()) && NearlyEqual(a.width(), b.width())
           && NearlyEqual(a.height(), b.height());
}

std::int64_t WidthOf(const ZoomView* view)
{
    const Image* image = view->srcImage();
    // Gives 0 without a drawer or an image, so callers can calculate with it untested.
    return view->drawer() && image ? image->width : 0;
}

std::int64_t HeightOf(const ZoomView* view)
{
    const Image* image = view->srcImage();
    return view->drawer() && image ? image->height : 0;
}

} // namespace

int ZoomView::SyncEventType()
{
    // One value for the whole process, so that subclasses recognise the same event type.
    static int type = 0;
    RegisterEventTypeOnce(type);
    return type;
}

ZoomView::ZoomView(QWidget* parent) : QGraphicsView(parent)
{
    m_captionItem = new ZoomViewLabelGraphicsItem(nullptr, &m_scene);
    m_captionItem->hide();
    setScene(&m_scene);
    setMouseTracking(true);
    // Moves must arrive without a pressed button too, since the pixel readout and the cursor
    // follow the bare pointer.
    viewport()->setMouseTracking(true);
    // applyZoom does its own anchoring, so Qt must not shift the view by itself.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    updateBackground();
    setFrameStyle(0);
    updateScrollBars();
    SyncEventType();
    auto* corner = new QWidget(this);
    corner->setObjectName(QStringLiteral("cornerWidget"));
    setCornerWidget(corner);
    connect(horizontalScrollBar(), &QScrollBar::sliderPressed, this, &ZoomView::onScrollBarPressed);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, &ZoomView::onScrollBarReleased);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &ZoomView::onScrollBarPressed);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &ZoomView::onScrollBarReleased);
    connect(this, &ZoomView::visibleAreaChanged, this, &ZoomView::onVisibleAreaChanged);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &ZoomView::onStylistStyleChanged);
}

ZoomView::~ZoomView()
{
    // Keeps checkVisibleArea from emitting or syncing while the scene is taken apart.
    m_destroying = true;
    // The image item paints through the drawer: it goes first.
    removeImageItem();
    delete m_drawer;
    m_drawer = nullptr;
}

void ZoomView::removeImageItem()
{
    if (!m_imageItem)
        return;
    // The caption is a child of the image item and would be deleted with it, so it is detached
    // first and lives on for the next image.
    m_captionItem->setParentItem(nullptr);
    // Removing the item from the scene hands its ownership back, hence the delete that follows.
    m_scene.removeItem(m_imageItem);
    delete m_imageItem;
    m_imageItem = nullptr;
}

double ZoomView::ZoomFactor(int index)
{
    return index >= 0 && index < 12 ? ZoomSteps[index] : -1.0;
}

const Image* ZoomView::srcImage() const
{
    return m_drawer ? m_drawer->srcImage : nullptr;
}

// --- Virtual operations ---

void ZoomView::hitTest(const QPointF& scenePos)
{
    // The base knows only 0 for on the image and -1 for outside; subclasses refine the 0.
    m_lastHit = sceneRect().contains(scenePos) ? 0 : -1;
}

void ZoomView::cursorShape(int& shape, QString&, int&, int&)
{
    if (m_panning)
        shape = Qt::ClosedHandCursor;
    else if (m_spaceHeld && m_panningEnabled)
        shape = Qt::OpenHandCursor;
    else
        shape = Qt::ArrowCursor;
}

void ZoomView::applyZoom()
{
    const double f = zoomFactor();
    // Still mapped with the old scale: this is where the point under the pointer sits before
    // zooming.
    const QPoint pointer = mapFromScene(m_lastMouseScenePos);
    if (m_wheelZooming && viewport()->rect().contains(pointer)) {
        updateScrollBars();
        resetTransform();
        scale(f, f);
        // The same scene point now lies elsewhere, and scrolling by the difference brings it back
        // under the pointer. If it was at 100 and now falls at 180, the bar advances by 80. In
        // right-to-left layouts the horizontal bar counts the other way.
        const QPoint now = mapFromScene(m_lastMouseScenePos);
        const int dx = now.x() - pointer.x();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (isRightToLeft() ? -dx : dx));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (now.y() - pointer.y()));
        return;
    }
    const ViewportAnchor anchor = transformationAnchor();
    // Away from the wheel the view's centre is held. The anchor is switched only around the
    // scaling, then restored.
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    updateScrollBars();
    resetTransform();
    scale(f, f);
    setTransformationAnchor(anchor);
}

void ZoomView::updateCaption()
{
    if (!m_drawer) {
        m_captionItem->hide();
        return;
    }
    const QRectF r = visibleArea(0);
    const std::int64_t W = WidthOf(this), H = HeightOf(this);
    m_captionItem->setScale(zoomFactor());
    // The anchor point is the bottom right of the shown part, held to the last pixel at most.
    m_captionItem->setAnchor(3, QPointF(qBound<double>(0, r.right(), double(W - 1)),
                                        qBound<double>(0, r.bottom(), double(H - 1))));
    if (m_viewerMode == AbstractDrawer::ModeNormal) {
        m_captionItem->hide();
        return;
    }
    // Relies on the order of the mode enum: from ModeYHigh on, a missing srcFreqImage is reported
    // as still updating.
    if (m_viewerMode >= AbstractDrawer::ModeYHigh && isModeImagePending())
        m_captionItem->setText(QCoreApplication::translate("ZoomView", "Updating..."));
    else
        m_captionItem->setText(AbstractDrawer::modeCaption(m_viewerMode));
    m_captionItem->setVisible(!isBusy());
}

bool ZoomView::isBrowsing()
{
    return !m_panning;
}

bool ZoomView::isWorkingWithSelection()
{
    return false;
}

QSize ZoomView::selectionSize()
{
    return QSize(0, 0);
}

bool ZoomView::isModeImagePending()
{
    return m_drawer && !m_drawer->srcFreqImage;
}

bool ZoomView::isIdle()
{
    return !m_panning;
}

QRect ZoomView::selectionRect() const
{
    return QRect(0, 0, -1, -1);
}

QColor ZoomView::selectionColor() const
{
    return QColor(0, 0, 0, 0);
}

void ZoomView::onVisibleAreaChanged(Bool)
{
    updateCaption();
}

// --- Zoom ---

void ZoomView::zoomIn()
{
    // The last step is index 11, so 10 is the highest that can still go up.
    if (m_zoomIndex <= 10)
        changeZoom(m_zoomIndex + 1);
}

void ZoomView::zoomOut()
{
    if (m_zoomIndex > 0)
        changeZoom(m_zoomIndex - 1);
}

void ZoomView::changeZoom(int index)
{
    // Also ends the round between linked views: once they share the index, nothing more happens.
    if (index == m_zoomIndex)
        return;
    m_zoomIndex = index;
    // Emitted before the view is rescaled: a slot already sees the new index, but the transform is
    // still the old one.
    emit zoomIndexChanged(index);
    applyZoomSteps();
}

void ZoomView::applyZoomSteps()
{
    // Without an image only the index is kept; setSrcImage applies it later.
    if (!m_imageItem)
        return;
    // Scaling and moving the bars pass through intermediate areas. While the depth is above 0
    // checkVisibleArea stays silent, and the call after the decrement reports the final area.
    ++m_zoomApplyDepth;
    applyZoom();
    // Coordinates and cursor follow the new scale as if the pointer moved.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport()->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Goes through the virtual handler, so an override such as ZoomSelectView's runs too.
    mouseMoveEvent(&move);
    updateCaption();
    --m_zoomApplyDepth;
    checkVisibleArea();
    syncDependentViews();
}

void ZoomView::zoomFit(bool allowZoomIn)
{
    if (!m_imageItem)
        return;
    // The request is stored while the view is hidden. resizeEvent and showEvent try it again, and
    // the first paint drops it.
    if (!isVisible()) {
        m_fitPending = true;
        m_fitAllowZoomIn = allowZoomIn;
        return;
    }
    const QRectF b = m_imageItem->boundingRect();
    const double w = b.width(), h = b.height();
    // The widget's size rather than the viewport's, which bars left over from the old zoom would
    // make too small.
    const double vw = width(), vh = height();
    int index = 0;
    // Searches from the largest step down. An image of 1000 by 500 in a view of 800 by 600 is too
    // wide at 1 but fits at 0.5, so index 7 is taken. If nothing fits, index 0 remains.
    for (int i = 11; i >= 0; --i) {
        const double f = ZoomFactor(i);
        if ((allowZoomIn || f <= 1) && vh >= f * h && vw >= f * w) {
            index = i;
            break;
        }
    }
    changeZoom(index);
}

void ZoomView::zoomFit()
{
    zoomFit(true);
}

void ZoomView::takeZoomFrom(ZoomView* other)
{
    if (other)
        changeZoom(other->m_zoomIndex);
}

void ZoomView::updateScrollBars()
{
    if (!m_imageItem || scrollBarsHidden) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int width = viewport()->width(), height = viewport()->height();
    // Adds back the room of each bar now shown, to get the space available without bars. The
    // policies set at the end are what this reads on the next call.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width += e;
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        height += e;
    const double f = zoomFactor();
    const double W = double(WidthOf(this)), H = double(HeightOf(this));
    bool horizontal = W * f > width;
    bool vertical = H * f > height;
    // A bar takes room from the other direction and may force the second one. With 800 by 600
    // available, an extent of 16 and an image of 1000 by 590, the horizontal bar leaves 584 rows,
    // so the vertical one is needed as well.
    if (horizontal)
        vertical = H * f > height - e;
    if (vertical)
        horizontal = W * f > width - e;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// --- Visible area and scrolling ---

QRectF ZoomView::visibleArea(int margin) const
{
    const QPointF a = mapToScene(QPoint(-margin, -margin));
    // The far corner is the last device pixel, hence the minus 1: over a large image at zoom 1, a
    // viewport 800 wide scrolled to 0 shows 0 to 799. The margin counts in device pixels as well.
    const QPointF b = mapToScene(QPoint(viewport()->width() + margin - 1, viewport()->height() + margin - 1));
    const double W = double(WidthOf(this)), H = double(HeightOf(this));
    // Clamped to the image, so empty space around a small image does not count as visible.
    const QPointF topLeft(qBound(0.0, a.x(), W), qBound(0.0, a.y(), H));
    const QPointF bottomRight(qBound(0.0, b.x(), W), qBound(0.0, b.y(), H));
    return QRectF(topLeft, bottomRight);
}

void ZoomView::checkVisibleArea()
{
    if (m_zoomApplyDepth != 0 || m_destroying)
        return;
    const bool busy = isBusy();
    const QRectF area = visibleArea(0);
    if (!SameArea(area, m_lastVisibleArea) || busy != m_lastAreaBusy) {
        // Stored before emitting, so a slot that leads back here finds no difference and the
        // recursion ends.
        m_lastVisibleArea = area;
        m_lastAreaBusy = busy;
        emit visibleAreaChanged(busy);
        syncDependentViews();
    }
}

void ZoomView::scrollToImagePoint(const QPoint& topLeft)
{
    if (!m_drawer)
        return;
    const QRectF area = visibleArea(0);
    QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
    const std::int64_t point[2] = {topLeft.x(), topLeft.y()};
    // The source pixels that lie outside the view on each axis, which is the distance the bar's
    // full range covers.
    const double room[2] = {double(WidthOf(this)) - area.width(), double(HeightOf(this)) - area.height()};
    for (int k = 0; k < 2; ++k) {
        // An image that just fits has no room to scroll: the bar stays at 0.
        if (!(room[k] > 0) || bars[k]->maximum() <= 0) {
            bars[k]->setValue(0);
            continue;
        }
        // With a bar maximum of 1000 and a room of 500, image point 100 gives the value 200. The
        // product is formed in 64 bits because large images could overflow an int.
        const double value = double(point[k] * std::int64_t(bars[k]->maximum())) / room[k];
        bars[k]->setValue(int(std::clamp(value, 0.0, double(bars[k]->maximum()))));
    }
    checkVisibleArea();
}

void ZoomView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // A pan moves two bars in a row; mouseMoveEvent checks once after both, which avoids a report
    // of the half-finished move.
    if (!m_panning)
        checkVisibleArea();
}

void ZoomView::onScrollBarPressed()
{
    ++m_scrollBarPressCount;
    checkVisibleArea();
}

void ZoomView::onScrollBarReleased()
{
    // syncWith may have overwritten the count since the press, so it is kept from dropping below
    // 0.
    if (m_scrollBarPressCount > 0)
        --m_scrollBarPressCount;
    checkVisibleArea();
}

// --- Linked views ---

void ZoomView::postSyncDependentViews()
{
    // The event queue takes ownership of the event; the sync runs when the event loop delivers it.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(SyncEventType())));
}

void ZoomView::syncDependentViews()
{
    // A view that is being updated by another does not pass the change on, so links reach direct
    // neighbours only and circular links end.
    if (m_syncing)
        return;
    // Works on a copy, because slots run during syncWith may alter the list.
    const QVector<DependentViewLink> links = m_dependentViews;
    for (const DependentViewLink& link : links) {
        ZoomView* v = link.view;
        if (!v || v == this || v->m_syncing)
            continue;
        v->m_syncing = true;
        v->syncWith(this, link);
        v->m_syncing = false;
    }
}

void ZoomView::syncWith(ZoomView* other, const DependentViewLink& link)
{
    if (!other)
        return;
    bool changed = false;
    if (link.shareImages) {
        if (m_drawer && !other->m_drawer) {
            setSrcImage(nullptr, nullptr, QRect());
        } else if (other->m_drawer && (!m_drawer || m_drawer->srcImage != other->m_drawer->srcImage)) {
            // Only pointers are handed over: each view builds its own drawer over the same image.
            setSrcImage(other->m_drawer->srcImage, other->m_drawer->maskImage, other->m_drawer->maskRect);
            changed = true;
        }
        if (m_drawer && other->m_drawer && m_drawer->srcFreqImage != other->m_drawer->srcFreqImage) {
            m_drawer->srcFreqImage = other->m_drawer->srcFreqImage;
            changed = true;
        }
    }
    m_levelAdjustment = other->m_levelAdjustment;
    if (updateLevels())
        changed = true;
    m_spaceHeld = other->m_spaceHeld;
    m_panning = other->m_panning;
    m_scrollBarPressCount = other->m_scrollBarPressCount;
    // Must precede the scroll sync, which gives up when the zoom factors differ.
    changeZoom(other->m_zoomIndex);
    // While the other view is being resized, its scroll position is followed only if the link asks
    // for that.
    if (!other->m_inResize || link.syncScrollAlways)
        syncScrollPositionWith(other, link.scrollByValue);
    if (link.shareImages && m_drawer) {
        const AbstractDrawer* od = other->m_drawer;
        // The alternative image is copied after setSrcImage above, which may have replaced the
        // drawer that holds it.
        if (!od || !od->altImage) {
            if (m_drawer->altImage) {
                m_drawer->resetAltImage();
                changed = true;
            }
        } else if (m_drawer->altImage != od->altImage || m_drawer->altRect != od->altRect
                   || m_drawer->altStamp != od->altStamp) {
            m_drawer->altImage = od->altImage;
            m_drawer->altRect = od->altRect;
            m_drawer->altStamp = od->altStamp;
            changed = true;
        }
        if (od && m_drawer->altFreqImage != od->altFreqImage) {
            m_drawer->altFreqImage = od->altFreqImage;
            changed = true;
        }
    }
    if (m_drawer && other->m_drawer && m_drawer->showAlt != other->m_drawer->showAlt) {
        m_drawer->showAlt = other->m_drawer->showAlt;
        changed = true;
    }
    if (changed) {
        repaintImage();
        // The qualified call bypasses any override in a subclass.
        ZoomView::updateCaption();
    }
    updateCursor(true, pointerScenePos());
    checkVisibleArea();
}

QSize ZoomView::commonLinkedSize(ZoomView* view) const
{
    QSize s = view->size();
    for (const DependentViewLink& link : m_dependentViews) {
        if (!link.view)
            continue;
        const QSize o = link.view->size();
        // Linked views that differ by one pixel at most count as equal, and the smaller size is
        // used. With widths of 401 and 400 both sides calculate with 400 and agree on the centre.
        // The links searched are this view's, whichever view is passed in.
        if (std::abs(o.width() - view->width()) <= 1 && std::abs(o.height() - view->height()) <= 1)
            s = QSize(std::min(s.width(), o.width()), std::min(s.height(), o.height()));
    }
    return s;
}

QPointF ZoomView::centredScrollPosition(ZoomView* view)
{
    const QSize common = commonLinkedSize(view);
    const QRectF r = QRectF(view->viewport()->rect())
                         .adjusted(0, 0, -(view->width() - common.width()), -(view->height() - common.height()));
    // Where the image's corner shows in the viewport. It is positive only when there is empty
    // space before the image, and only that space is subtracted below.
    const QPoint origin = view->mapFromScene(QPointF(0, 0));
    // The viewport's middle in the coordinates of the scaled image: a middle of 400 with the bar
    // at 100 gives 500.
    return r.center() + QPointF(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value())
           - QPointF(std::max(0, origin.x()), std::max(0, origin.y()));
}

void ZoomView::syncScrollPositionWith(ZoomView* other, bool byValue)
{
    // Scroll values can be compared only for equal image sizes at the same zoom. Both factors come
    // from the same table, so an exact comparison works.
    if (!other || WidthOf(this) != WidthOf(other) || HeightOf(this) != HeightOf(other)
        || zoomFactor() != other->zoomFactor())
        return;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    int hv, vv;
    if (byValue) {
        hv = qBound(0, other->horizontalScrollBar()->value(), h->maximum());
        vv = qBound(0, other->verticalScrollBar()->value(), v->maximum());
    } else {
        const QPointF c = centredScrollPosition(other);
        const QSize common = commonLinkedSize(this);
        const QPointF d = QRectF(viewport()->rect())
                              .adjusted(0, 0, -(width() - common.width()), -(height() - common.height()))
                              .center();
        // Other centre minus own half viewport puts the same point in the middle: 500 and a half
        // width of 300 give 200, limited to the bar's range.
        hv = qBound(0, RoundHalfUp(c.x() - d.x()), h->maximum());
        vv = qBound(0, RoundHalfUp(c.y() - d.y()), v->maximum());
        for (const DependentViewLink& link : m_dependentViews) {
            ZoomView* l = link.view;
            if (!l || std::abs(l->width() - width()) > 1 || std::abs(l->height() - height()) > 1)
                continue;
            // A linked view with a larger viewport cannot scroll as far, so the value is held to
            // what it can reach. An own viewport of 400 with maximum 600 and a linked one of 401
            // allow 599.
            hv = std::min(hv, viewport()->width() - l->viewport()->width() + h->maximum());
            vv = std::min(vv, viewport()->height() - l->viewport()->height() + v->maximum());
        }
    }
    if (h->value() != hv)
        h->setValue(hv);
    if (v->value() != vv)
        v->setValue(vv);
}

// --- Image and its parameters ---

void ZoomView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect)
{
    if (m_imageItem) {
        // The item borrows the drawer, so it has to be gone before the drawer is deleted.
        removeImageItem();
        delete m_drawer;
        m_drawer = nullptr;
    }
    if (src) {
        m_drawer = new BresenhamDrawer(src);
        // Mode and levels belong to the view and outlive the image; the new drawer gets them
        // before an item can paint with it.
        m_drawer->mode = m_viewerMode;
        m_drawer->maskImage = mask;
        m_drawer->maskRect = maskRect;
        updateLevels();
        m_imageItem = new SrcImageGraphicsItem(m_drawer, nullptr, &m_scene);
    }
    m_scene.setSceneRect(0, 0, double(WidthOf(this)), double(HeightOf(this)));
    updateScrollBars();
    // Reports no position, but already with the new image's size and format.
    updateMouseCoords(QPointF(-1, -1));
    if (src) {
        m_captionItem->setParentItem(m_imageItem);
        m_captionItem->setZValue(2);
        // Applies the kept zoom index to the new item and ends by syncing the links; without an
        // image the links are synced directly below.
        applyZoomSteps();
    } else {
        syncDependentViews();
    }
    emit srcImageChanged(src);
    ZoomView::updateCaption();
}

bool ZoomView::updateLevels()
{
    // The result tells callers whether the drawer's levels changed, which is when a repaint is
    // due.
    if (!m_drawer)
        return false;
    float low = 0, high = 255;
    auto* image = const_cast<Image*>(m_drawer->srcImage);
    if (image && image->HoldsPixels()) {
        // Statistics are cached by content fingerprint; the pixels stay as they are.
        image->GetRange(low, high);
        if (image->bitDepth == BitDepth16) {
            low /= 255.0f;
            high /= 255.0f;
        }
    }
    float scale = 1, offset = 0;
    AbstractDrawer::ComputeLevels(m_viewerMode, m_levelAdjustment, low, high, scale, offset);
    if (scale == m_drawer->levelScale && offset == m_drawer->levelOffset)
        return false;
    m_drawer->levelScale = scale;
    m_drawer->levelOffset = offset;
    return true;
}

void ZoomView::repaintImage()
{
    if (m_imageItem)
        m_imageItem->update();
}

void ZoomView::setViewerMode(AbstractDrawer::Mode mode)
{
    if (mode == m_viewerMode)
        return;
    // The mode stays local: syncWith does not copy it, so linked views may show different modes.
    m_viewerMode = mode;
    if (m_drawer)
        m_drawer->mode = mode;
    updateLevels();
    repaintImage();
    ZoomView::updateCaption();
}

void ZoomView::setLevelAdjustment(int level)
{
    if (level == m_levelAdjustment)
        return;
    m_levelAdjustment = level;
    if (updateLevels())
        repaintImage();
    syncDependentViews();
}

void ZoomView::setSrcFreqImage(const Image* image)
{
    // Clearing what is already empty is ignored, while setting the same image again still
    // repaints.
    if (!m_drawer || (!image && !m_drawer->srcFreqImage))
        return;
    m_drawer->srcFreqImage = image;
    repaintImage();
    syncDependentViews();
    ZoomView::updateCaption();
}

void ZoomView::setPanningEnabled(bool on)
{
    // Not changed during a pan: with panning disabled mouseReleaseEvent leaves m_panning alone,
    // and the pan would never end.
    if (on == m_panningEnabled || m_panning)
        return;
    m_panningEnabled = on;
    updateCursor(true, pointerScenePos());
}

void ZoomView::setPanning(bool on)
{
    if (!on && m_panning && m_drawer) {
        // Ending a pan from code reports the area here, then records it as reported so that
        // checkVisibleArea does not repeat it. The flag falls before the sync, so linked views
        // copy the finished state.
        emit visibleAreaChanged(false);
        m_lastAreaBusy = false;
        m_lastVisibleArea = visibleArea(0);
        m_panning = false;
        syncDependentViews();
    }
    m_panning = on;
}

// --- Pointer ---

QPointF ZoomView::pointerScenePos() const
{
    return mapToScene(viewport()->mapFromGlobal(QCursor::pos()));
}

void ZoomView::updateCursor(bool doHitTest, const QPointF& scenePos)
{
    // Callers pass false during a selection drag, so that the hit code chosen at the press
    // survives.
    if (doHitTest)
        hitTest(scenePos);
    int shape = Qt::ArrowCursor, hotX = -1, hotY = -1;
    QString path;
    cursorShape(shape, path, hotX, hotY);
    if (shape == Qt::BitmapCursor)
        viewport()->setCursor(QCursor(QPixmap(path), hotX, hotY));
    else
        viewport()->setCursor(QCursor(Qt::CursorShape(shape)));
}

void ZoomView::updateMouseCoords(const QPointF& scenePos)
{
    QPoint p(RoundHalfUp(scenePos.x()), RoundHalfUp(scenePos.y()));
    const std::int64_t W = WidthOf(this), H = HeightOf(this);
    float v0 = 0, v1 = 0, v2 = 0, v3 = 0;
    int format = 0;
    // The pointer must also be inside the widget, as counted by enterEvent and leaveEvent.
    // Otherwise the position sent is (-1, -1) with zero values.
    const bool valid = m_drawer && p.x() >= 0 && p.y() >= 0 && p.x() < W && p.y() < H && m_mouseInsideCount > 0;
    if (valid) {
        m_drawer->pixelValues(p.x(), p.y(), v0, v1, v2, v3, format);
    } else {
        p = QPoint(-1, -1);
        // Even without a position the format is reported, taken from the image on display.
        if (m_drawer && m_drawer->altImage && m_drawer->showAlt)
            format = int(m_drawer->altImage->bitDepth);
        else if (m_drawer && m_drawer->srcImage)
            format = int(m_drawer->srcImage->bitDepth);
    }
    emit mouseCoordsChanged(isWorkingWithSelection(), p, selectionSize(), v0, v1, v2, v3, QSize(int(W), int(H)), format);
}

void ZoomView::refreshMouseCoords()
{
    const QPointF s = pointerScenePos();
    updateMouseCoords(QPointF(RoundHalfUp(s.x()), RoundHalfUp(s.y())));
}

// --- Events ---

bool ZoomView::event(QEvent* e)
{
    if (e->type() == QEvent::Type(SyncEventType())) {
        syncDependentViews();
        return true;
    }
    return QGraphicsView::event(e);
}

void ZoomView::mousePressEvent(QMouseEvent* e)
{
    bool handled = false;
    viewportMousePress(e, handled);
    if (handled)
        e->accept();
}

void ZoomView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a quick pair arrives as a double click; treating it as a press lets it
    // start a pan or a selection too.
    mousePressEvent(e);
}

void ZoomView::viewportMousePress(QMouseEvent* e, bool& handled)
{
    // Listeners see the press first and can claim it through the reference, which stops all
    // further handling.
    emit mousePressed(this, e, handled);
    if (handled)
        return;
    if (!m_imageItem || !m_panningEnabled) {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    e->accept();
    if (!isBrowsing() || m_panning)
        return;
    if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && m_spaceHeld)) {
        viewport()->setCursor(Qt::ClosedHandCursor);
        m_panLastPos = e->pos();
        m_panning = true;
        // Remembered so that only the release of the same button ends the pan.
        m_panByMiddleButton = e->button() == Qt::MiddleButton;
        checkVisibleArea();
    }
}

void ZoomView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_imageItem) {
        QGraphicsView::mouseMoveEvent(e);
        return;
    }
    e->accept();
    // Kept for applyZoom, which holds this scene point in place during wheel zooming.
    m_lastMouseScenePos = mapToScene(e->pos());
    updateMouseCoords(m_lastMouseScenePos);
    // During a pan or a selection drag the cursor and hit code stay as they are.
    if (isBrowsing()) {
        updateCursor(true, m_lastMouseScenePos);
        return;
    }
    if (m_panning) {
        const QPoint d = e->pos() - m_panLastPos;
        QScrollBar* h = horizontalScrollBar();
        // The image follows the hand: 5 pixels to the right lower the bar by 5, or raise it in
        // right-to-left layouts.
        h->setValue(h->value() + (isRightToLeft() ? d.x() : -d.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        // Each move counts from the previous event, not from the press.
        m_panLastPos = e->pos();
        checkVisibleArea();
    }
}

void ZoomView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_imageItem || !m_panningEnabled) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    if (m_panning && ((e->button() == Qt::LeftButton && !m_panByMiddleButton)
                      || (e->button() == Qt::MiddleButton && m_panByMiddleButton))) {
        m_panning = false;
        updateCursor(true, mapToScene(e->pos()));
        checkVisibleArea();
    }
}

void ZoomView::wheelEvent(QWheelEvent* e)
{
    if (!m_imageItem) {
        QGraphicsView::wheelEvent(e);
        return;
    }
    // Tells applyZoom to hold the point under the pointer, and is valid only for this event.
    m_wheelZooming = true;
    m_lastMouseScenePos = mapToScene(e->position().toPoint());
    const QPoint angle = e->angleDelta();
    // A wheel notch is 120 units, and finer devices send less, so the rest is carried over: two
    // deltas of 80 give no step, then one step with 40 left. Truncating division keeps this
    // symmetric for negative deltas. Several notches in one event still zoom by a single step.
    const int sum = m_wheelRemainder + (angle.y() != 0 ? angle.y() : angle.x());
    const int steps = sum / 120;
    m_wheelRemainder = sum % 120;
    if (steps > 0)
        zoomIn();
    else if (steps < 0)
        zoomOut();
    m_wheelZooming = false;
    e->accept();
}

void ZoomView::keyPressEvent(QKeyEvent* e)
{
    if (!m_imageItem) {
        e->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool control = mods & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Space:
        e->accept();
        // A held key repeats its press; only the first one changes the state.
        if (!e->isAutoRepeat()) {
            m_spaceHeld = true;
            updateCursor(true, pointerScenePos());
            syncDependentViews();
        }
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (control) {
            zoomIn();
            e->accept();
            return;
        }
        break;
    case Qt::Key_Minus:
        if (control) {
            zoomOut();
            e->accept();
            return;
        }
        break;
    case Qt::Key_0:
        // Tested before plain Ctrl+0, whose condition would match this combination as well.
        if (control && (mods & Qt::AltModifier)) {
            changeZoom(8);
            e->accept();
            return;
        }
        if (control) {
            zoomFit(true);
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Unused keys are passed on to the parent widget.
    e->ignore();
}

void ZoomView::keyReleaseEvent(QKeyEvent* e)
{
    if (!m_imageItem) {
        e->ignore();
        return;
    }
    if (e->key() == Qt::Key_Space) {
        e->accept();
        // Auto-repeat also produces releases while the key is still down, and these must not end
        // the hand mode.
        if (!e->isAutoRepeat()) {
            m_spaceHeld = false;
            updateCursor(true, pointerScenePos());
            syncDependentViews();
        }
        return;
    }
    e->ignore();
}

void ZoomView::enterEvent(QEnterEvent* e)
{
    ++m_mouseInsideCount;
    QGraphicsView::enterEvent(e);
}

void ZoomView::leaveEvent(QEvent* e)
{
    // Decremented before the coordinates are refreshed, so the readout sees the pointer as gone.
    --m_mouseInsideCount;
    if (m_imageItem)
        updateMouseCoords(QPointF(-1, -1));
    QGraphicsView::leaveEvent(e);
}

void ZoomView::paintEvent(QPaintEvent* e)
{
    // Once the view paints, a stored fit request lapses, so later resizes leave the zoom alone.
    m_fitPending = false;
    m_fitAllowZoomIn = false;
    QGraphicsView::paintEvent(e);
    emit painted(this);
}

void ZoomView::resizeEvent(QResizeEvent* e)
{
    // Read by linked views in syncWith, so it must cover everything below that can sync.
    m_inResize = true;
    QGraphicsView::resizeEvent(e);
    updateScrollBars();
    if (m_fitPending)
        zoomFit(m_fitAllowZoomIn);
    checkVisibleArea();
    m_inResize = false;
}

void ZoomView::showEvent(QShowEvent* e)
{
    QGraphicsView::showEvent(e);
    // The view counts as visible by now, so zoomFit runs instead of storing the request again.
    if (m_fitPending)
        zoomFit(m_fitAllowZoomIn);
}

void ZoomView::dragEnterEvent(QDragEnterEvent* e)
{
    // Ignored, so that a parent widget can take the drag instead of the graphics view.
    e->ignore();
}

void ZoomView::dropEvent(QDropEvent* e)
{
    e->ignore();
}

void ZoomView::updateBackground()
{
    ApplicationStylist* stylist = ApplicationStylist::instance();
    // Without a stylist the colour is derived from the palette alone.
    const QColor colour = stylist ? stylist->viewBackgroundColor(palette())
                                  : ApplicationStylist::AverageWindowColor(palette());
    setBackgroundBrush(QBrush(colour));
}

void ZoomView::onStylistStyleChanged()
{
    updateBackground();
}
