/*
 * Draws the outline, frame lines and text in device pixels, while boundingRect reports the same
 * area in item coordinates by dividing pixel sizes by the zoom. The two must be changed together,
 * or parts are clipped or leave traces. The owner has to keep setScale in step with the view's
 * scale, since paint takes only the translation from the painter. Setters that affect the bounds
 * announce it before storing the new value.
 */
#include "widgets/HintGraphicsItem.h"

#include "widgets/Rounding.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>
#include <cmath>

HintGraphicsItem::HintGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene) : QAbstractGraphicsShapeItem(parent)
{
    // An item with a parent joins the parent's scene by itself, so only a parentless one is added.
    if (scene && !parent)
        scene->addItem(this);
}

void HintGraphicsItem::setScale(double z)
{
    if (z == zoom)
        return;
    // Must run while the old bounds are still in force, so that the scene can update its index and
    // repaint the area being left.
    prepareGeometryChange();
    zoom = z;
    update();
}

void HintGraphicsItem::setRect(const QRect& r)
{
    prepareGeometryChange();
    hintRect = r;
    update();
}

void HintGraphicsItem::setTextVisible(bool on)
{
    prepareGeometryChange();
    textVisible = on;
    update();
}

void HintGraphicsItem::setText(const QString& t)
{
    prepareGeometryChange();
    hintText = t;
    update();
}

// Colours do not affect boundingRect, so a repaint is enough.
void HintGraphicsItem::setTextColor(const QColor& c)
{
    textColour = c;
    update();
}

void HintGraphicsItem::setTextBackground(const QBrush& b)
{
    textBackground = b;
    update();
}

void HintGraphicsItem::setFrameColor(const QColor& c)
{
    frame = c;
    update();
}

void HintGraphicsItem::setFrameVisible(bool on)
{
    if (on == frameVisible)
        return;
    prepareGeometryChange();
    frameVisible = on;
    update();
}

// Pixels drawn outside the rectangle: the pen width, plus one for each of the two thin lines when
// the frame is on.
int HintGraphicsItem::margin() const
{
    const int pw = pen().width();
    return frameVisible ? pw + 2 : pw;
}

QRectF HintGraphicsItem::boundingRect() const
{
    // Guards the divisions against a zero or negative zoom. At zoom 0.5 a margin of 5 pixels
    // becomes 10 item units.
    const double s = zoom > 0 ? zoom : 1.0;
    const double m = margin() / s;
    QRectF r = QRectF(hintRect).adjusted(-m, -m, m, m);
    if (textVisible) {
        const QFontMetrics fm(textFont);
        const QStringList lines = hintText.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        r.setHeight(r.height() + lines.size() * fm.height() / s);
        const double w = widest / s;
        // Text wider than the outline widens the bounds evenly about the centre, as paint centres
        // the lines.
        if (w > r.width()) {
            const double centre = r.center().x();
            r.setLeft(centre - w / 2);
            r.setWidth(w);
        }
    }
    return r;
}

void HintGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTransform t = painter->worldTransform();
    const int x = RoundHalfAway(hintRect.x() * zoom + t.dx());
    const int y = RoundHalfAway(hintRect.y() * zoom + t.dy());
    const int w = int(hintRect.width() * zoom);
    const int h = int(hintRect.height() * zoom);
    const QRect r(x, y, w, h);
    const int pw = pen().width();
    const int f = frameVisible ? 1 : 0;
    const int m = margin();

    painter->save();
    // From here on coordinates are device pixels, which keeps line widths and text size the same
    // at every zoom.
    painter->resetTransform();
    painter->setPen(pen());
    painter->setBrush(brush());
    // Shifts the thick line fully outside the rectangle, whatever the parity of the pen width. For
    // width 3 without a frame, before is 2 and after is 1; a frame moves it one pixel further out
    // for the inner thin line.
    const int before = f + (pw + 1) / 2, after = f + pw / 2;
    painter->drawRect(r.adjusted(-before, -before, after, after));
    if (frameVisible) {
        QPen thin(frame);
        thin.setCosmetic(true);
        thin.setWidth(0);
        painter->setPen(thin);
        painter->drawRect(r.adjusted(-1, -1, 0, 0));
        // With pen width 3 the inner line lies 1 pixel out, the thick line covers 2 to 4 and this
        // one lies at 5, which equals margin().
        painter->drawRect(r.adjusted(-(pw + 2), -(pw + 2), pw + 1, pw + 1));
    }
    if (textVisible) {
        painter->setFont(textFont);
        const QFontMetrics fm(textFont);
        const QStringList lines = hintText.split(QLatin1Char('\n'));
        const int lineHeight = fm.height();
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        const int top = int(r.bottom() + m + 1);
        const int left = (r.left() + r.right() - widest) / 2;
        if (widest > 0)
            painter->fillRect(QRect(left, top, widest, int(lines.size()) * lineHeight), textBackground);
        painter->setPen(textColour);
        int lineTop = top;
        for (const QString& line : lines) {
            const int lx = (r.left() + r.right() - fm.horizontalAdvance(line)) / 2;
            // drawText takes the baseline, so the ascent is added to the top of the line.
            painter->drawText(QPoint(lx, lineTop + fm.ascent()), line);
            lineTop += lineHeight;
        }
    }
    painter->restore();
}
