/*
 * Floats a small navigator over the corner of a zoom view and keeps its image area in the
 * proportions of the view's image. attachToZoomView makes the panel a child of the view's parent
 * and follows the view's signals; a new image or a resized parent leads to updateSizeLimits, which
 * derives the size range and shows the panel if it is unfolded. Mouse handling rests on hitFlags,
 * set by hitTestPanel and frozen during a drag. The size and the unfolded state are read in the
 * constructor and written in the destructor, while the top or bottom position lives in the global
 * options.
 */
#include "editor/NavigatorSidePanel.h"

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/SettingsStore.h"
#include "core/image/Image.h"
#include "editor/ViewerFrame.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ZoomView.h"
#include "widgets/ZoomViewNavigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const char* const VisibleKey = "NavigatorVisible";
const char* const SizeKey = "NavigatorSidePanel";

// Truncation to int that stays defined for any double: NaN gives 0 and the
// far ends of the range are held to what a widget size can use.
int ToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double limit = 1 << 24;
    return int(std::max(-limit, std::min(limit, value)));
}

}  // namespace

NavigatorSidePanel::NavigatorSidePanel(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint)
{
    setVisible(false);
    setupUi();
    zoomView = nullptr;
    hitFlags = 0;
    dragging = false;

    const bool storedUnfolded = ReadSettingBool(gUserSettings, QLatin1String(VisibleKey), false);
    int16_t stored[2] = {0, 0};
    QSize size(0, 0);
    // The blob holds width and height as two 16-bit numbers, 4 bytes in all. A shorter result
    // leaves the size at 0 x 0, which the diagonal test below turns into the default.
    if (ReadSettingBlob(gUserSettings, QLatin1String(SizeKey), stored, int(sizeof(stored))) >= 4)
        size = QSize(stored[0], stored[1]);
    // Sizes are judged by their diagonal: 160 x 120 gives exactly 200 and 480 x 360 gives 600, so
    // both fallback sizes lie on the limits. A stored 400 x 300 has 500 and is kept.
    const int diagonal = int(std::sqrt(double(size.width()) * size.width() + double(size.height()) * size.height()));
    if (IsCleanStart() || size.width() < 0 || size.height() < 0 || diagonal < 200)
        size = QSize(160, 120);
    else if (diagonal > 600)
        size = QSize(480, 360);
    resizeAndPosition(size);

    // Applied once through setUnfolded, so the visibility follows and the
    // change is announced.
    unfolded = !storedUnfolded;
    // setUnfolded returns at once for an unchanged value, hence the opposite value just before. No
    // view is attached yet, so the panel stays hidden even when unfolded.
    setUnfolded(storedUnfolded);

    navigatorFrame->setMouseTracking(true);
    setMouseTracking(true);
    foldPixmap.load(QStringLiteral(":/new/prefix1/HideNavigatorL.png"));
    moveUpPixmap.load(QStringLiteral(":/new/prefix1/MoveNavigatorTL.png"));
    moveDownPixmap.load(QStringLiteral(":/new/prefix1/MoveNavigatorBL.png"));
    navigatorFrame->installEventFilter(this);
}

NavigatorSidePanel::~NavigatorSidePanel()
{
    // The sizes are held to 32767, the largest value a 16-bit number can store.
    const int16_t stored[2] = {int16_t(std::min(width(), 32767)), int16_t(std::min(height(), 32767))};
    WriteSettingBlob(gUserSettings, QLatin1String(SizeKey), stored, int(sizeof(stored)));
    WriteSettingBool(gUserSettings, QLatin1String(VisibleKey), unfolded);
    // The navigator is a child widget and still exists here; it must drop its view before the base
    // destructor deletes it.
    zoomViewNavigator->setZoomView(nullptr);
    // Let go of the view without reparenting: the panel may be going away
    // with its parent.
    disconnect(frameResized);
    disconnect(viewImageChanged);
    disconnect(viewAreaChanged);
    zoomView = nullptr;
}

void NavigatorSidePanel::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("navigatorSidePanel"));
    resize(160, 120);
    setMinimumSize(160, 120);
    setMaximumSize(640, 480);
    setMouseTracking(true);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Form"));

    topLayout = new QGridLayout(this);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    navigatorFrame = new QFrame(this);
    navigatorFrame->setObjectName(QStringLiteral("navigatorFrame"));
    navigatorFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    navigatorFrame->setFrameShape(QFrame::Box);
    navigatorFrame->setFrameShadow(QFrame::Sunken);
    topLayout->addWidget(navigatorFrame, 0, 0);

    navigatorFrameLayout = new QGridLayout(navigatorFrame);
    navigatorFrameLayout->setSpacing(0);
    // The wider left margin leaves a strip for the fold and move icons, which paintIcons draws at
    // x = 1. hitTestPanel reads the same margins, so changing them moves the clickable borders
    // too.
    navigatorFrameLayout->setContentsMargins(12, 5, 5, 5);
    zoomViewNavigator = new ZoomViewNavigator(navigatorFrame);
    zoomViewNavigator->setObjectName(QStringLiteral("zoomViewNavigator"));
    zoomViewNavigator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    zoomViewNavigator->setMouseTracking(true);
    zoomViewNavigator->setFrameShape(QFrame::Panel);
    zoomViewNavigator->setFrameShadow(QFrame::Sunken);
    navigatorFrameLayout->addWidget(zoomViewNavigator, 0, 0);
}

int NavigatorSidePanel::position() const { return gOptions ? gOptions->navigatorPosition : 0; }

void NavigatorSidePanel::extras(int& extraW, int& extraH) const
{
    const QMargins m = navigatorFrameLayout->contentsMargins();
    // What the panel needs beyond the image area: with margins of 12, 5, 5 and 5 this gives 19
    // across and 12 down.
    extraW = m.left() + m.right() + 2;
    extraH = m.top() + m.bottom() + 2;
}

bool NavigatorSidePanel::viewShowsImage() const
{
    const Image* image = zoomView ? zoomView->srcImage() : nullptr;
    return image && image->width > 0 && image->height > 0;
}

void NavigatorSidePanel::attachToZoomView(ZoomView* view)
{
    // Changing the parent hides a widget, so the panel stays out of sight until updateSizeLimits
    // shows it again. Called with null, the method leaves the panel without a parent, and it is
    // then no longer deleted along with one.
    setParent(nullptr);
    if (zoomView) {
        // The old view's connections go first; otherwise its image changes would go on resizing
        // the panel for the new view.
        disconnect(frameResized);
        disconnect(viewImageChanged);
        disconnect(viewAreaChanged);
        zoomView = nullptr;
    }
    if (!view) {
        zoomViewNavigator->setZoomView(nullptr);
        return;
    }
    zoomView = view;
    setParent(view->parentWidget());
    zoomViewNavigator->setZoomView(view);
    resizeAndPosition();
    if (auto* frame = qobject_cast<ViewerFrame*>(view->parentWidget()))
        frameResized = connect(frame, &ViewerFrame::resized, this, &NavigatorSidePanel::onParentWidgetResized);
    viewImageChanged =
        connect(view, &ZoomView::srcImageChanged, this, &NavigatorSidePanel::onZoomViewSrcImageChanged);
    viewAreaChanged =
        connect(view, &ZoomView::visibleAreaChanged, this, &NavigatorSidePanel::onZoomViewVisibleAreaChanged);
    updateSizeLimits(view->srcImage());
}

void NavigatorSidePanel::setUnfolded(bool value)
{
    if (value == unfolded)
        return;
    // An unfolded panel without an image stays hidden. The flag is still stored, so
    // updateSizeLimits can show the panel when an image arrives.
    setVisible(value && viewShowsImage());
    unfolded = value;
    emit unfoldStateChanged();
}

void NavigatorSidePanel::onUnfoldButtonClicked() { setUnfolded(!unfolded); }

void NavigatorSidePanel::resizeAndPosition(QSize size)
{
    const int parentHeight = parentWidget() ? parentWidget()->height() : 0;
    // At position 1 the panel sits 25 pixels above the parent's bottom: a parent 600 high and a
    // panel 120 high give y = 455. Otherwise it sits at the top.
    const int y = position() == 1 ? parentHeight - size.height() - 25 : 0;
    setGeometry(0, y, size.width(), size.height());
    update();
}

void NavigatorSidePanel::resizeAndPosition() { resizeAndPosition(size()); }

QSize NavigatorSidePanel::SizeForDiagonal(int minW, int minH, int extraW, int extraH, int maxW, int maxH,
                                          double aspect, double diagonal)
{
    // The diagonal is that of the image area, without the extras. For aspect 4:3 and diagonal 200,
    // h is 120 and the width 160; with extras of 19 and 12 the panel becomes 179 x 132.
    const double h = diagonal / std::sqrt(aspect * aspect + 1.0);
    int H = ToInt(h + extraH + 0.5);
    int W = ToInt(aspect * h + extraW + 0.5);
    // For extreme aspect ratios the image area can be empty on one side; the
    // proportional correction would divide by zero there, so it is skipped.
    if (W < minW) {
        // With aspect 0.25, diagonal 200 and the same extras the first result is 68 x 206. Raising
        // the width to 99 scales the height by 80 / 49 to 336.
        if (W - extraW > 0)
            H = ToInt(double(H) * (minW - extraW) / double(W - extraW));
        W = minW;
    }
    if (H < minH) {
        if (H - extraH > 0)
            W = ToInt(double(W) * (minH - extraH) / double(H - extraH));
        H = minH;
    }
    if (H > maxH) {
        // The maxima come after the minima and so win when the two conflict. A maximum width of
        // 150 for the 4:3 case gives a height of 12 + 131 / (4 / 3), cut to 110.
        H = maxH;
        W = ToInt(extraW + (maxH - extraH) * aspect);
    }
    if (W > maxW) {
        W = maxW;
        H = aspect > 0 ? ToInt(extraH + (maxW - extraW) / aspect) : H;
    }
    // Without a parent the maxima passed in are 0 and -25, so negative sides can arise; they
    // become 0.
    return QSize(std::max(W, 0), std::max(H, 0));
}

void NavigatorSidePanel::updateSizeLimits(const Image* image)
{
    // The panel stays hidden if there is no usable image, and the limits and ratio of the last
    // image are kept.
    hide();
    if (!image || image->width <= 0 || image->height <= 0)
        return;
    int extraW = 0;
    int extraH = 0;
    extras(extraW, extraH);
    aspectRatio = double(image->width) / double(image->height);
    const double areaW = width() - extraW;
    const double areaH = height() - extraH;
    // The diagonal of the present image area carries over to the new proportions, with at least
    // 200. From 179 x 132, whose area is 160 x 120, a square image leads to 160 x 153.
    const double d = std::sqrt(areaW * areaW + areaH * areaH);
    const int maxW = parentWidget() ? parentWidget()->width() / 2 : 0;
    const int maxH = (parentWidget() ? parentWidget()->height() / 2 : 0) - 25;
    const QSize target = SizeForDiagonal(99, 99, extraW, extraH, maxW, maxH, aspectRatio, std::max(d, 200.0));
    minimumPanelSize = SizeForDiagonal(99, 99, extraW, extraH, maxW, maxH, aspectRatio, 200);
    maximumPanelSize = SizeForDiagonal(99, 99, extraW, extraH, maxW, maxH, aspectRatio, 600);
    // The limits must be set before the resize, because setGeometry holds the size to the widget's
    // current minimum and maximum.
    setMinimumSize(minimumPanelSize);
    setMaximumSize(maximumPanelSize);
    resizeAndPosition(target);
    if (unfolded)
        show();
}

void NavigatorSidePanel::onZoomViewSrcImageChanged(const Image* image) { updateSizeLimits(image); }

void NavigatorSidePanel::onZoomViewVisibleAreaChanged(Bool) { resizeAndPosition(); }

void NavigatorSidePanel::onParentWidgetResized()
{
    if (zoomView)
        updateSizeLimits(zoomView->srcImage());
    // updateSizeLimits returns early without an image, so the panel is placed again here to keep
    // its distance from the parent's bottom.
    resizeAndPosition();
}

void NavigatorSidePanel::hitTestPanel(const QPoint& pos)
{
    // A drag keeps the border it began with, even when the pointer leaves it or crosses another
    // one.
    if (dragging)
        return;
    hitFlags = 0;
    // The move icon lies inside the left strip and is tested first, or a click on it would fold
    // the panel. The flags are 1 top, 2 left, 4 right, 8 bottom, 16 move to the top and 32 move to
    // the bottom; the first four can combine.
    const QRect moveIcon = position() == 1
                               ? QRect(QPoint(1, 1), moveUpPixmap.size())
                               : QRect(QPoint(1, height() - 1 - moveDownPixmap.height()), moveDownPixmap.size());
    if (moveIcon.contains(pos)) {
        hitFlags = position() == 1 ? 16 : 32;
        return;
    }
    const QMargins m = navigatorFrameLayout->contentsMargins();
    if (pos.x() > width() - m.right())
        hitFlags |= 4;
    if (pos.y() > height() - m.bottom())
        hitFlags |= 8;
    if (pos.x() <= m.left())
        hitFlags |= 2;
    if (pos.y() <= m.top())
        hitFlags |= 1;
}

void NavigatorSidePanel::updatePanelCursor()
{
    if (dragging)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The resize cursors appear at the borders facing away from the anchored corner: top and right
    // when the panel is at the bottom, right and bottom when it is at the top.
    if (position() == 1) {
        if ((hitFlags & 1) && (hitFlags & 4))
            shape = Qt::SizeBDiagCursor;
        else if (hitFlags == 4)
            shape = Qt::SizeHorCursor;
        else if (hitFlags == 1)
            shape = Qt::SizeVerCursor;
    } else {
        if ((hitFlags & 4) && (hitFlags & 8))
            shape = Qt::SizeFDiagCursor;
        else if (hitFlags == 4)
            shape = Qt::SizeHorCursor;
        else if (hitFlags == 8)
            shape = Qt::SizeVerCursor;
    }
    setCursor(shape);
}

void NavigatorSidePanel::mousePressEvent(QMouseEvent* event)
{
    hitTestPanel(event->position().toPoint());
    updatePanelCursor();
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // The option must change before resizeAndPosition, which reads it to compute y. Without
    // options the position stays 0.
    if (hitFlags == 16 || hitFlags == 32) {
        if (gOptions)
            gOptions->navigatorPosition = hitFlags == 16 ? 0 : 1;
        resizeAndPosition();
        event->accept();
        emit positionChanged();
        return;
    }
    // The exact comparison leaves out the strip's ends, where the top or bottom flag is set as
    // well; a press there starts a drag.
    if (hitFlags == 2) {
        setUnfolded(!unfolded);
    } else {
        dragging = true;
        // Global coordinates are needed because a panel at the bottom moves while it is resized,
        // which would shift positions relative to it.
        dragStartPos = event->globalPosition().toPoint();
        dragStartSize = size();
    }
    event->accept();
}

void NavigatorSidePanel::mouseMoveEvent(QMouseEvent* event)
{
    hitTestPanel(event->position().toPoint());
    updatePanelCursor();
    event->accept();
    if (!dragging || !(event->buttons() & Qt::LeftButton) || aspectRatio <= 0)
        return;
    int extraW = 0;
    int extraH = 0;
    extras(extraW, extraH);
    const QPoint g = event->globalPosition().toPoint();
    // Both differences are positive when the pointer moves outward, whichever side is held.
    const int dx = (hitFlags & 4) ? g.x() - dragStartPos.x() : (hitFlags & 2) ? dragStartPos.x() - g.x() : 0;
    const int dy = (hitFlags & 1) ? dragStartPos.y() - g.y() : (hitFlags & 8) ? g.y() - dragStartPos.y() : 0;
    const int w0 = dragStartSize.width();
    const int h0 = dragStartSize.height();
    auto heightFor = [&](int w) { return ToInt((w - extraW) / aspectRatio + extraH); };
    auto widthFor = [&](int h) { return ToInt((h - extraH) * aspectRatio + extraW); };
    int W = 0;
    int H = 0;
    if (hitFlags == 4 || hitFlags == 2) {
        W = w0 + dx;
        H = heightFor(W);
    } else if (hitFlags == 1 || hitFlags == 8) {
        H = h0 + dy;
        W = widthFor(H);
    } else {
        // At a corner both directions propose a size in proportion and the larger diagonal wins.
        // From 179 x 132 at 4:3, moving 40 right and 0 down proposes 219 x 162 and 179 x 132, so
        // the first is taken.
        const int W1 = w0 + dx;
        const int H1 = heightFor(W1);
        const int H2 = h0 + dy;
        const int W2 = widthFor(H2);
        if (double(W1) * W1 + double(H1) * H1 > double(W2) * W2 + double(H2) * H2) {
            W = W1;
            H = H1;
        } else {
            W = W2;
            H = H2;
        }
    }
    H = std::max(H, minimumPanelSize.height());
    W = std::min(std::max(W, minimumPanelSize.width()), maximumPanelSize.width());
    H = std::min(H, maximumPanelSize.height());
    const int parentW = parentWidget() ? parentWidget()->width() : 0;
    const int parentH = parentWidget() ? parentWidget()->height() : 0;
    // The parent's share comes after the panel's own limits, and the other side is recomputed from
    // the ratio. A parent 600 high allows a height of 275.
    if (H > parentH / 2 - 25) {
        H = parentH / 2 - 25;
        W = widthFor(H);
    }
    if (W > parentW / 2) {
        W = parentW / 2;
        H = heightFor(W);
    }
    if (QSize(W, H) != size())
        resizeAndPosition(QSize(W, H));
}

void NavigatorSidePanel::mouseReleaseEvent(QMouseEvent* event)
{
    hitTestPanel(event->position().toPoint());
    // The flag is cleared before the cursor update, which does nothing during a drag.
    dragging = false;
    updatePanelCursor();
    event->accept();
}

void NavigatorSidePanel::paintIcons(QWidget* target)
{
    QPainter painter(target);
    const int H = height();
    // The fold icon is centred vertically with rounding: a panel 120 high and an icon 31 high give
    // y = 45.
    painter.drawPixmap(1, int(H * 0.5 - foldPixmap.height() * 0.5 + 0.5), foldPixmap);
    if (position() == 1)
        painter.drawPixmap(1, 1, moveUpPixmap);
    else
        painter.drawPixmap(1, H - 1 - moveDownPixmap.height(), moveDownPixmap);
}

void NavigatorSidePanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    paintIcons(this);
}

bool NavigatorSidePanel::eventFilter(QObject* watched, QEvent* event)
{
    // The icons go under the frame's own lines, which are painted next.
    if (watched == navigatorFrame && event->type() == QEvent::Paint)
        paintIcons(navigatorFrame);
    // The base filter returns false, so the frame still handles its own paint event and draws its
    // lines.
    return QWidget::eventFilter(watched, event);
}
