/*
 * Paints an item by having the subclass fill an image of exactly the device pixels to be covered,
 * then drawing that image with no transform. paint() clips the exposed area to bounds, maps it to
 * device pixels, calls internalDraw and blits the result. The subclass must keep bounds current,
 * since it drives both boundingRect() and the clipping.
 */
#include "widgets/OwnDrawGraphicsItem.h"

#include "widgets/Rounding.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

OwnDrawGraphicsItem::OwnDrawGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene) : QGraphicsItem(parent)
{
    // Without this flag Qt reports the whole bounding rectangle as exposedRect, and each paint
    // would render the full item.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    if (scene && !parent)
        scene->addItem(this);
}

QRectF OwnDrawGraphicsItem::boundingRect() const
{
    return bounds;
}

void OwnDrawGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // The exposed area grown by one scene unit against seams, inside the item.
    const QRectF e = option->exposedRect;
    const QPointF topLeft(std::max(e.left() - 1, bounds.left()), std::max(e.top() - 1, bounds.top()));
    const QPointF bottomRight(std::min(e.right() + 1, bounds.right()), std::min(e.bottom() + 1, bounds.bottom()));
    // Written as negated comparisons so that a NaN coordinate also ends here.
    if (!(bottomRight.x() > topLeft.x()) || !(bottomRight.y() > topLeft.y()))
        return;
    const QRectF d(topLeft, bottomRight);

    // Device pixels: the painter's matrix times the device pixel ratio.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QTransform m = painter->worldTransform() * QTransform::fromScale(ratio, ratio);
    const QPointF p1 = m.map(d.topLeft()), p2 = m.map(d.bottomRight());
    const int x1 = RoundHalfUp(p1.x()), y1 = RoundHalfUp(p1.y());
    // The size is the difference of two rounded edges, so areas that share an edge meet on the
    // same pixel.
    const int w = RoundHalfUp(p2.x()) - x1, h = RoundHalfUp(p2.y()) - y1;
    if (w <= 0 || h <= 0)
        return;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return;
    // The zoom includes the pixel ratio: a view scale of 2 at ratio 1.5 gives 3.
    internalDraw(image, d, m.m11());
    painter->save();
    painter->resetTransform();
    if (ratio == 1.0) {
        painter->drawImage(QRect(x1, y1, w, h), image);
    } else {
        image.setDevicePixelRatio(ratio);
        // Logical units here: 300 image pixels at ratio 1.5 cover 200 units, which are again 300
        // device pixels.
        painter->drawImage(QRectF(x1 / ratio, y1 / ratio, w / ratio, h / ratio), image);
    }
    painter->restore();
}
