/*
 * Draws a small outlined caption that keeps its pixel size while the scene is zoomed. The setters
 * store text, anchor and zoom, and labelRect turns the text's pixel size into scene units for the
 * bounding box, while paint works in device pixels. Both rely on the stored zoom, so it must match
 * the scale of the view.
 */
#include "widgets/ZoomViewLabelGraphicsItem.h"

#include "widgets/Rounding.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QPainter>

ZoomViewLabelGraphicsItem::ZoomViewLabelGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene)
    : QAbstractGraphicsShapeItem(parent)
{
    // With a parent, the item joins the parent's scene by itself and the scene argument is
    // ignored.
    if (scene && !parent)
        scene->addItem(this);
}

void ZoomViewLabelGraphicsItem::setScale(double z)
{
    if (z == zoom)
        return;
    // Must come before zoom changes, because boundingRect depends on it and the scene still needs
    // the old bounds.
    prepareGeometryChange();
    zoom = z;
    update();
}

void ZoomViewLabelGraphicsItem::setText(const QString& t)
{
    if (t == label)
        return;
    prepareGeometryChange();
    label = t;
    update();
}

void ZoomViewLabelGraphicsItem::setAnchor(int corner, const QPointF& point)
{
    if (corner == cornerCode && point == anchorPoint)
        return;
    prepareGeometryChange();
    cornerCode = corner;
    anchorPoint = point;
    update();
}

void ZoomViewLabelGraphicsItem::setCaption(bool unfiltered, int percent)
{
    setText(captionText(unfiltered, percent));
}

QString ZoomViewLabelGraphicsItem::captionText(bool unfiltered, int percent)
{
    if (percent == -1)
        return unfiltered ? tr("Original") : tr("Filtered");
    return tr("%1%").arg(percent);
}

QRectF ZoomViewLabelGraphicsItem::labelRect(const QString& t) const
{
    const QFontMetrics fm(labelFont);
    const double s = zoom > 0 ? zoom : 1.0;
    // The six pixels cover a 2-pixel inset and the 1-pixel outline on both sides. A text 44 pixels
    // wide at zoom 0.5 gives (44 + 6) / 0.5 = 100 scene units, which is 50 pixels on screen.
    const double w = (fm.horizontalAdvance(t) + 6) / s;
    const double h = (fm.height() + 6) / s;
    double x = anchorPoint.x(), y = anchorPoint.y();
    if (cornerCode == 1 || cornerCode == 3)
        x -= w;
    if (cornerCode == 2 || cornerCode == 3)
        y -= h;
    return QRectF(x, y, w, h);
}

QRectF ZoomViewLabelGraphicsItem::maxCaptionRect() const
{
    return labelRect(captionText(true, -1))
        .united(labelRect(captionText(true, 100)))
        .united(labelRect(captionText(false, -1)))
        .united(labelRect(captionText(false, 100)));
}

QRectF ZoomViewLabelGraphicsItem::boundingRect() const
{
    return labelRect(label);
}

void ZoomViewLabelGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Read before resetTransform discards it; only the translation is used, as the scaling comes
    // from zoom.
    const QTransform t = painter->worldTransform();
    const int X = RoundHalfAway(zoom * anchorPoint.x() + t.dx());
    const int Y = RoundHalfAway(zoom * anchorPoint.y() + t.dy());
    painter->save();
    painter->resetTransform();
    painter->setFont(labelFont);
    const QFontMetrics fm(labelFont);
    const int tw = fm.horizontalAdvance(label);
    QPoint offset;
    switch (cornerCode) {
    case 1: offset = QPoint(-tw - 2, fm.ascent() + 2); break;
    case 2: offset = QPoint(2, -fm.descent() - 2); break;
    case 3: offset = QPoint(-tw - 2, -fm.descent() - 2); break;
    default: offset = QPoint(2, fm.ascent() + 2); break;
    }
    const QPoint p = QPoint(X, Y) + offset;
    // Nine black copies shifted by up to a pixel form the outline, so the white text must be drawn
    // last.
    painter->setPen(Qt::black);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            painter->drawText(p + QPoint(i, j), label);
    painter->setPen(Qt::white);
    painter->drawText(p, label);
    painter->restore();
}
