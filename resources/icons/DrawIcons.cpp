// Draws every built-in image of the desktop application with QPainter: the
// page, toolbar, viewer and style-sheet images, the queue images, the window
// icons and the logos. The PNG files it writes are kept in the repository
// (gui/shell/images); run it again after changing a drawing:
//
//   g++ -std=c++17 -fPIC $(pkg-config --cflags Qt6Gui Qt6Svg) resources/icons/DrawIcons.cpp \
//       $(pkg-config --libs Qt6Gui Qt6Svg) -o /tmp/DrawIcons
//   QT_QPA_PLATFORM=offscreen /tmp/DrawIcons gui/shell/images
//
// (Qt6Svg is Debian's qt6-svg-dev; the build itself does not need it.) The
// application symbol is also written as AppIcon.svg, installed as the icon's
// scalable size. Everything is drawn from geometry and a fixed pseudo-random
// sequence, so a run gives the same files every time.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Set once by main before the first Save and read whenever a file is written; the separator is
// added at the point of use, so the folder needs no trailing slash.
QString outDir;

// Shared palette. Drawings also derive outlines and highlights from these with darker() and
// lighter(), so changing one value shifts those shades along with the plain colour.
const QColor Ink(60, 64, 72);
const QColor Blue(52, 120, 220);
const QColor Orange(255, 137, 77);
const QColor Green(60, 170, 90);
const QColor Red(220, 60, 50);
const QColor Yellow(240, 200, 40);
const QColor Violet(140, 90, 200);

// Renders one image: makes a w by h canvas, passes a painter on it to draw, then writes the result
// as a PNG named after name. draw runs exactly once and before Save returns, so a lambda may
// capture the caller's locals by reference. Coordinates are pixels from the top left corner.
void Save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    // The QImage constructor leaves the pixels uninitialised, so the transparent fill is what
    // gives the icons a clear background instead of leftover memory.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it is destroyed, and its drawing finished,
        // before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    const QString path = outDir + "/" + name + ".png";
    // A failed write is reported and the run goes on with the next image.
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Solid pen with round ends, so a stroke reaches half its width past its end points. A stroke is
// centred on its coordinates, which is why outlines here sit on halves: a pen of width 1 at x =
// 1.5 covers exactly the pixel column from 1 to 2 and stays sharp.
QPen Pen(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A framed picture: sky, sun and hills.
void Picture(QPainter& p, const QRectF& r)
{
    // The shapes scale with r, but the outline width and corner radius are fixed, so the frame
    // keeps its weight in small and large icons.
    p.setPen(Pen(Ink, 1.2));
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(150, 200, 250));
    sky.setColorAt(1, QColor(230, 240, 255));
    p.setBrush(sky);
    p.drawRoundedRect(r, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 60));
    // Both radii come from the width, which keeps the sun round in a frame of any proportion. For
    // the 22 by 17 frame at (7.5, 8.5) the centre is (23.34, 13.6) and the radius 2.2.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3), r.width() * 0.1, r.width() * 0.1);
    QPainterPath hills;
    // The outer corners are moved in by 1 so that the hills, drawn after the frame, do not paint
    // over its outline.
    hills.moveTo(r.left() + 1, r.bottom() - 1);
    hills.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.75);
    hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6);
    hills.lineTo(r.right() - 1, r.bottom() - 1);
    hills.closeSubpath();
    p.setBrush(QColor(70, 150, 80));
    p.drawPath(hills);
}

// Draws the shaft first and then a filled head whose point is at to. The head grows with the pen
// width w and not with the length, so a short arrow needs a thin pen to leave some shaft visible.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal w)
{
    p.setPen(Pen(c, w));
    p.drawLine(from, to);
    // The line runs backwards, from the point to the tail, so its angle is the direction in which
    // the head's two rear corners lie.
    const QLineF line(to, from);
    const qreal a = qDegreesToRadians(line.angle());
    const qreal head = w * 2.6;
    QPolygonF tip;
    // QLineF measures angles counterclockwise with y up while the painter's y runs down, hence the
    // minus before sin. The corners lie 0.5 radian to either side of the shaft. For (1, 16) to
    // (11, 16) with w = 2.2 the angle is 180 degrees and head is 5.72, giving corners near (5.98,
    // 16 - 2.74) and (5.98, 16 + 2.74).
    tip << to << to + QPointF(std::cos(a + 0.5) * head, -std::sin(a + 0.5) * head)
        << to + QPointF(std::cos(a - 0.5) * head, -std::sin(a - 0.5) * head);
    p.setBrush(c);
    p.setPen(Pen(c, 1));
    p.drawPolygon(tip);
}

// The triangle fills r: one whole side is the base and the middle of the opposite side is the
// point. Without an outline it stays within r, which matters in images as small as 9 by 6. A
// direction outside 0 to 2 gives the right-pointing form.
void Triangle(QPainter& p, const QRectF& r, int direction, const QColor& c)
{
    // direction: 0 up, 1 down, 2 left, 3 right
    QPolygonF t;
    const QPointF c0 = r.center();
    if (direction == 0)
        t << QPointF(c0.x(), r.top()) << r.bottomLeft() << r.bottomRight();
    else if (direction == 1)
        t << r.topLeft() << r.topRight() << QPointF(c0.x(), r.bottom());
    else if (direction == 2)
        t << QPointF(r.left(), c0.y()) << r.topRight() << r.bottomRight();
    else
        t << r.topLeft() << QPointF(r.right(), c0.y()) << r.bottomLeft();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(t);
}

void Folder(QPainter& p, const QRectF& r, const QColor& c)
{
    // The back of the folder, whose top edge steps down from 15% to 30% of the height to form the
    // tab on the left.
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.15);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.15);
    path.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.3);
    path.lineTo(r.right(), r.top() + r.height() * 0.3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Pen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(path);
    // The front is a lighter rectangle from 42% of the height to the bottom. It comes second so
    // that it covers the lower part of the back, and it keeps the same outline pen.
    p.setBrush(c.lighter(120));
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.42, r.width(), r.height() * 0.58));
}

void Disk(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Pen(c.darker(160), 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    // Starts 1 below the top edge so that the body's outline stays visible above the white plate.
    p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top() + 1, r.width() * 0.56, r.height() * 0.36));
    p.setBrush(c.darker(140));
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.38, r.width() * 0.5, r.height() * 0.38));
}

// A noise-profile curve: the noise level over brightness.
void Curve(QPainter& p, const QRectF& r, const QColor& c, qreal w)
{
    // Both control points lie on the top edge, but a cubic curve only leans towards them: the peak
    // is at about 79% of the height of r, just past the middle of the curve, before it falls to
    // 30% at the right end.
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.cubicTo(r.left() + r.width() * 0.3, r.top(), r.left() + r.width() * 0.5, r.top(), r.right(),
                 r.bottom() - r.height() * 0.3);
    p.setPen(Pen(c, w));
    // Without this the path would be filled with the brush left by an earlier shape. The setting
    // remains after the call, so a caller that wants a filled shape next has to set its brush
    // again.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The stick runs from tip down to the left by len in both directions. The star around tip has a
// fixed radius of 3.5, so tip needs about 4 clear pixels on its sides whatever len is.
void Wand(QPainter& p, QPointF tip, qreal len, const QColor& star)
{
    p.setPen(Pen(Ink, 2.2));
    p.drawLine(tip, tip + QPointF(-len, len));
    p.setPen(Pen(star, 1.4));
    // Four strokes through the centre, 45 degrees apart, give eight rays, because each stroke
    // extends to both sides of tip.
    for (int i = 0; i < 4; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(tip + QPointF(std::cos(a) * 3.5, std::sin(a) * 3.5), tip - QPointF(std::cos(a) * 3.5, std::sin(a) * 3.5));
    }
}

void Sliders(QPainter& p, const QRectF& r, const QColor& knob)
{
    for (int i = 0; i < 3; ++i) {
        // The tracks stand at 20%, 50% and 80% of the width.
        const qreal x = r.left() + r.width() * (0.2 + 0.3 * i);
        p.setPen(Pen(Ink, 1.4));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        // The knobs sit at different heights, 65%, 30% and 50% from left to right, so that they
        // read as separate settings. Their size is a fixed 6 by 4, so they can reach past the
        // sides of a narrow r.
        const qreal y = r.top() + r.height() * (i == 1 ? 0.3 : (i == 0 ? 0.65 : 0.5));
        p.setPen(Pen(Ink, 1));
        p.setBrush(knob);
        p.drawRoundedRect(QRectF(x - 3, y - 2, 6, 4), 1, 1);
    }
}

// Draws text centred in r, so r sets the position and size sets the height of the lettering;
// nothing shrinks the text to fit.
void Glyph(QPainter& p, const QRectF& r, const QString& text, const QColor& c, qreal size, bool bold = true)
{
    // Qt substitutes another family when this one is not installed, which changes the lettering in
    // the written images.
    QFont f("DejaVu Sans");
    // A pixel size keeps the text independent of the screen's resolution, unlike a point size. The
    // fraction is dropped: 0.6 of a 24 pixel icon is 14.4 and becomes 14.
    f.setPixelSize(int(size));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

void Eye(QPainter& p, const QRectF& r)
{
    QPainterPath lid;
    // A quadratic curve reaches half way to its control point. The controls lie 0.7 of the height
    // from the centre, so the lids open to 0.35 of it, which leaves room for the iris radius of
    // 0.3. With a height of 12 the lids reach 4.2 and the iris 3.6.
    lid.moveTo(r.left(), r.center().y());
    lid.quadTo(r.center().x(), r.top() - r.height() * 0.2, r.right(), r.center().y());
    lid.quadTo(r.center().x(), r.bottom() + r.height() * 0.2, r.left(), r.center().y());
    p.setPen(Pen(Ink, 1.4));
    p.setBrush(Qt::white);
    p.drawPath(lid);
    p.setBrush(Blue);
    p.drawEllipse(r.center(), r.height() * 0.3, r.height() * 0.3);
    p.setBrush(Ink);
    p.drawEllipse(r.center(), r.height() * 0.12, r.height() * 0.12);
}

void Sun(QPainter& p, QPointF c, qreal radius, const QColor& col)
{
    p.setPen(Pen(col.darker(130), 1.4));
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        // The rays run from 1.4 to 1.9 times the radius, leaving a gap around the disc. A sun of
        // radius 5 therefore reaches 9.5 from its centre, plus half the pen width, and fits a 24
        // pixel icon when centred at 12.
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * radius * 1.4, c + QPointF(std::cos(a), std::sin(a)) * radius * 1.9);
    }
    p.setBrush(col);
    p.drawEllipse(c, radius, radius);
}

void Trash(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Pen(c.darker(150), 1.2));
    p.setBrush(c);
    QPolygonF can;
    // The can narrows downwards, from 70% of the width at the top to 50% at the bottom. The lid
    // drawn after it is wider, at 90%.
    can << QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.25)
        << QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.25)
        << QPointF(r.right() - r.width() * 0.25, r.bottom()) << QPointF(r.left() + r.width() * 0.25, r.bottom());
    p.drawPolygon(can);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.05, r.top() + r.height() * 0.1, r.width() * 0.9, r.height() * 0.12), 1, 1);
    p.setPen(Pen(c.lighter(150), 1));
    for (int i = 0; i < 3; ++i) {
        // The grooves stand at 38%, 50% and 62% of the width, inside the 25% to 75% span of the
        // can's bottom, so they stay on the can over their full length.
        const qreal x = r.left() + r.width() * (0.38 + 0.12 * i);
        p.drawLine(QPointF(x, r.top() + r.height() * 0.35), QPointF(x, r.bottom() - 2));
    }
}

// The application's symbol: a rounded tile holding a lens whose left half is
// grainy and whose right half is smooth.
// Drawn without clipping, so that the vector copy (an SVG file, whose
// generator has no clip) is the same drawing as the pixel sizes.
void AppSymbol(QPainter& p, qreal s)
{
    // Uses the square from 0 to s at the painter's current origin, so a caller places the symbol
    // by translating the painter. The order matters: tile, glass, grain, then the ring and the
    // dividing line, which cover the edges of the grain.
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(58, 90, 140));
    tile.setColorAt(1, QColor(28, 44, 78));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    const QPointF c(s / 2, s / 2);
    const qreal r = s * 0.31;
    QPainterPath lens;
    lens.addEllipse(c, r, r);
    // The gradient's centre is moved up and to the left of the lens centre, which puts the
    // highlight there.
    QRadialGradient glass(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    glass.setColorAt(0, QColor(255, 190, 140));
    glass.setColorAt(1, QColor(230, 110, 60));
    p.setBrush(glass);
    p.drawPath(lens);
    // The sequence restarts from the same seed in each call, so the grain does not depend on which
    // images were drawn before.
    unsigned seed = 20261217;
    // A grain cell is 1/48 of the side but at least one pixel, so sizes 16, 32 and 48 use cells of
    // 1 and size 256 uses 5.33. From 48 upwards the left half has the same grid, about 15 columns
    // by 30 rows, and so the same pattern.
    const qreal g = std::max<qreal>(1.0, s / 48.0);
    // A disc is convex, so a cell whose four corners pass this test lies wholly inside the lens.
    auto inside = [&](qreal x, qreal y) { return (x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) <= r * r; };
    for (qreal y = c.y() - r; y < c.y() + r; y += g) {
        // Columns start left of the centre only. The last one may reach slightly past it, where
        // the dividing line is drawn later.
        for (qreal x = c.x() - r; x < c.x(); x += g) {
            // The unsigned product wraps around by definition, which the generator relies on. It
            // also advances for cells that turn out to lie outside the lens, so the values depend
            // on the grid alone.
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat in short cycles, so higher bits are used.
            // The result is 0 to 119, which gives translucent greys from 60 to 179.
            const int v = int((seed >> 16) % 120);
            p.setBrush(QColor(v + 60, v + 60, v + 60, 110));
            const QRectF cell(x, y, g, g);
            // Whole cells take this cheap path; the path intersection below is needed only near
            // the rim.
            if (inside(x, y) && inside(x + g, y) && inside(x, y + g) && inside(x + g, y + g)) {
                p.drawRect(cell);
            } else {
                QPainterPath square;
                square.addRect(cell);
                // Cuts the cell to the lens outline by geometry. A cell entirely outside gives an
                // empty path and draws nothing.
                const QPainterPath part = lens.intersected(square);
                if (!part.isEmpty())
                    p.drawPath(part);
            }
        }
    }
    // The brush still holds the last grain colour, and the ring would fill the whole lens with it
    // if it were not cleared.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 240, 245), s * 0.045));
    p.drawEllipse(c, r, r);
    // Partly transparent, so the glass and grain show faintly through the line between the halves.
    p.setPen(QPen(QColor(240, 240, 245, 180), s * 0.02));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

void CheckBox(const QString& name, bool checked, int state)
{
    // state: 0 normal, 1 hover, 2 pressed, 3 disabled
    Save(name, 16, 16, [=](QPainter& p) {
        // The colours of an unchecked box. Disabled has no case here, so its face stays white and
        // it differs from normal by its paler edge.
        QColor face = state == 2 ? QColor(200, 210, 225) : (state == 1 ? QColor(235, 242, 255) : Qt::white);
        QColor edge = state == 3 ? QColor(180, 180, 180) : (state == 1 ? Blue : QColor(120, 125, 135));
        // A checked box replaces the face with a shade of blue, or with grey when disabled, and
        // keeps the edge colour chosen above.
        if (checked && state != 3)
            face = state == 2 ? Blue.darker(130) : (state == 1 ? Blue.lighter(115) : Blue);
        if (checked && state == 3)
            face = QColor(200, 200, 200);
        p.setPen(Pen(edge, 1));
        p.setBrush(face);
        // With a pen of width 1 this covers 1 to 15, leaving one clear pixel on each side of the
        // 16 pixel image.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        if (checked) {
            p.setPen(Pen(state == 3 ? QColor(150, 150, 150) : Qt::white, 2));
            p.drawPolyline(QPolygonF() << QPointF(4.5, 8) << QPointF(7, 10.5) << QPointF(11.5, 5));
        }
    });
}

// Uses the same state numbers as CheckBox, but the face follows the state alone: being checked
// adds a dot and does not recolour the disc.
void RadioButton(const QString& name, bool checked, int state)
{
    Save(name, 16, 16, [=](QPainter& p) {
        QColor face = state == 2 ? QColor(200, 210, 225) : (state == 1 ? QColor(235, 242, 255) : Qt::white);
        QColor edge = state == 3 ? QColor(180, 180, 180) : (state == 1 ? Blue : QColor(120, 125, 135));
        p.setPen(Pen(edge, 1));
        p.setBrush(face);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(state == 3 ? QColor(160, 160, 160) : (state == 2 ? Blue.darker(130) : Blue));
            p.drawEllipse(QPointF(8, 8), 3.2, 3.2);
        }
    });
}

// Progress frames: a disc filled clockwise by k / 16.
void ProgressFrames(const QString& prefix, const QColor& fill)
{
    // The frames go from 0/16 to 15/16, so the first is an empty disc and a completely filled one
    // is not among them.
    for (int k = 0; k < 16; ++k) {
        // The number is padded to two digits, so prefix b gives b00 to b15 and the names sort in
        // playing order.
        Save(QString("%1%2").arg(prefix).arg(k, 2, 10, QChar('0')), 16, 16, [=](QPainter& p) {
            p.setPen(Pen(fill.darker(140), 1));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            // drawPie counts in sixteenths of a degree: it starts at 90 degrees, twelve o'clock,
            // and a negative span runs clockwise. One step is 360 units, or 22.5 degrees; k = 4
            // gives -1440, the quarter from twelve to three o'clock.
            p.drawPie(QRectF(2, 2, 12, 12), 90 * 16, -k * 360);
        });
    }
    Save(prefix + "_hole", 16, 16, [=](QPainter& p) {
        p.setPen(Pen(fill.darker(140), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 5, 6, 6));
    });
    Save(prefix + "_hole_start", 16, 16, [=](QPainter& p) {
        p.setPen(Pen(fill.darker(140), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(fill);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    });
}

// Splits the image into equal upright stripes, one for each colour, then puts a wave or a letter
// on top. freq takes precedence: when it is true the letter is ignored.
void Channel(const QString& name, int w, int h, const QVector<QColor>& colours, const QString& letter, bool freq)
{
    Save(name, w, h, [=](QPainter& p) {
        const QRectF r(0.5, 0.5, w - 1, h - 1);
        p.setPen(Pen(Ink, 1));
        // For three colours in a 24 pixel image, r is 23 wide and each stripe 7.67.
        const qreal part = r.width() / colours.size();
        for (int i = 0; i < colours.size(); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[i]);
            p.drawRect(QRectF(r.left() + part * i, r.top(), part, r.height()));
        }
        // The frame comes after the stripes because they reach to the edge of r and would cover
        // it. Clearing the brush keeps the stripes visible.
        p.setPen(Pen(Ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 2, 2);
        if (freq) {
            QPainterPath wave;
            for (int x = 0; x <= w; ++x) {
                // One point per pixel at 1.1 radians each, so a wave takes about 5.7 pixels and a
                // 16 pixel image shows almost three. It swings a quarter of the height around the
                // middle.
                const qreal y = h * 0.5 + std::sin(x * 1.1) * h * 0.25;
                x == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
            }
            p.setPen(Pen(Qt::white, 1.3));
            p.drawPath(wave);
        } else if (!letter.isEmpty()) {
            Glyph(p, r, letter, Qt::white, h * 0.6);
        }
    });
}

// frequency is in radians per pixel over a span of 18 pixels: 2.2 gives about 6.3 waves, 1.0 about
// 2.9 and 0.4 about 1.1.
void Band(const QString& name, qreal frequency, bool selection)
{
    Save(name, 24, 24, [=](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(245, 245, 250));
        p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 2, 2);
        QPainterPath wave;
        // Steps of 0.5 are exact in binary, so the comparison with 3 finds the first point
        // reliably and the loop does reach 21. A path has to begin with moveTo, or it would start
        // at the origin.
        for (qreal x = 3; x <= 21; x += 0.5) {
            const qreal y = 12 + std::sin((x - 3) * frequency) * 5;
            x == 3 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.setPen(Pen(Blue, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        if (selection) {
            p.setPen(QPen(Orange, 1.2, Qt::DashLine));
            p.drawRect(QRectF(6.5, 7.5, 11, 9));
        }
    });
}

// kind 0 is a single pane, 1 is two by two, and other values give one large pane with three small
// ones stacked at its right.
void Layout(const QString& name, int w, int h, int kind)
{
    Save(name, w, h, [=](QPainter& p) {
        const QRectF r(1.5, 1.5, w - 3, h - 3);
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(210, 225, 245));
        if (kind == 0) {
            p.drawRect(r);
        } else if (kind == 1) {
            const qreal hw = r.width() / 2, hh = r.height() / 2;
            // i % 2 is the column and i / 2 the row, so i = 2 is the lower left pane.
            for (int i = 0; i < 4; ++i)
                p.drawRect(QRectF(r.left() + (i % 2) * hw, r.top() + (i / 2) * hh, hw, hh));
        } else {
            // In a 24 pixel image r is 21 wide, so the large pane takes 13.86 and leaves 7.14 for
            // small panes 7 high, nearly square.
            const qreal big = r.width() * 0.66;
            p.drawRect(QRectF(r.left(), r.top(), big, r.height()));
            const qreal sh = r.height() / 3;
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(r.left() + big, r.top() + sh * i, r.width() - big, sh));
        }
    });
}

void Led(const QString& name, const QColor& c)
{
    Save(name, 16, 16, [=](QPainter& p) {
        // The gradient is centred at (6, 6) while the disc is centred at (8, 8), which makes the
        // lamp look lit from the upper left.
        QRadialGradient g(QPointF(6, 6), 8);
        g.setColorAt(0, c.lighter(170));
        g.setColorAt(1, c);
        p.setPen(Pen(c.darker(170), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
}

// The common disc for the queue states, with mark painting the sign on top. mark starts with the
// disc's pen and brush still set, so it chooses its own. It is called unconditionally and must
// hold a callable, even one that draws nothing.
void Status(const QString& name, const QColor& c, const std::function<void(QPainter&)>& mark)
{
    Save(name, 16, 16, [=](QPainter& p) {
        p.setPen(Pen(c.darker(150), 1));
        p.setBrush(c);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        mark(p);
    });
}

void Navigator(const QString& name, int corner, int arrow)
{
    // corner: 0 none, 1 top left, 2 bottom left; arrow: 0 none, 1 left, 2 right, 3 move
    Save(name, 16, 16, [=](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(235, 238, 245));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        // The corner square is 6 wide and ends at 7.5, leaving the space to its right for the
        // arrow. At the bottom it starts at 8.5, so its lower edge meets the frame's at 14.5.
        if (corner) {
            p.setBrush(Blue);
            p.drawRect(QRectF(1.5, corner == 1 ? 1.5 : 8.5, 6, 6));
        }
        if (arrow == 1)
            Triangle(p, QRectF(8, 5, 4, 6), 2, Ink);
        else if (arrow == 2)
            Triangle(p, QRectF(8, 5, 4, 6), 3, Ink);
        else if (arrow == 3)
            Arrow(p, QPointF(12, corner == 1 ? 12 : 4), QPointF(9.5, 8), Ink, 1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before text can be drawn. It also removes the options meant
    // for Qt from argc and argv, so the check below counts only what is left for this program.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: DrawIcons OUTPUT-FOLDER\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and accepts a folder that already exists.
    QDir().mkpath(outDir);

    // --- Block 1: pages and tools (24 px), style-sheet images (16 px) ---
    Save("InputPage", 32, 32, [](QPainter& p) {
        Picture(p, QRectF(7.5, 8.5, 22, 17));
        // Drawn after the picture, which starts at 7.5, so the arrow's point lies over its left
        // edge and appears to enter it.
        Arrow(p, QPointF(1, 16), QPointF(11, 16), Orange, 2.2);
    });
    Save("OutputPage", 32, 32, [](QPainter& p) {
        Picture(p, QRectF(2.5, 8.5, 22, 17));
        // The counterpart of the input page: the picture moves to the left and the arrow starts
        // inside it and leaves past its right edge at 24.5.
        Arrow(p, QPointF(21, 16), QPointF(31, 16), Orange, 2.2);
    });
    Save("PreviewPage", 32, 32, [](QPainter& p) {
        Picture(p, QRectF(2.5, 4.5, 27, 21));
        Eye(p, QRectF(9, 19, 14, 9));
    });
    Save("Preview", 24, 24, [](QPainter& p) { Eye(p, QRectF(2, 6, 20, 12)); });
    Save("AutoComplete", 24, 24, [](QPainter& p) {
        p.setPen(Pen(Green, 3));
        p.drawPolyline(QPolygonF() << QPointF(4, 13) << QPointF(10, 19) << QPointF(20, 5));
    });
    Save("AutoFineTune", 24, 24, [](QPainter& p) {
        Sliders(p, QRectF(1, 6, 16, 16), Orange);
        Wand(p, QPointF(19, 5), 7, Yellow);
    });
    Save("ManualFineTune", 24, 24, [](QPainter& p) { Sliders(p, QRectF(3, 3, 18, 18), Blue); });
    Save("AutoMatch", 24, 24, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 12, 15));
        Curve(p, QRectF(3, 7, 8, 9), Blue, 1.3);
        p.drawRect(QRectF(10.5, 6.5, 12, 15));
        Curve(p, QRectF(12, 10, 8, 9), Orange, 1.3);
    });
    Save("AutoMatch2", 24, 24, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 12, 15));
        Curve(p, QRectF(3, 7, 8, 9), Blue, 1.3);
        p.drawRect(QRectF(10.5, 6.5, 12, 15));
        Curve(p, QRectF(12, 10, 8, 9), Green, 1.3);
    });
    Save("Brightness", 24, 24, [](QPainter& p) { Sun(p, QPointF(12, 12), 5, Yellow); });
    Save("BrightnessAdjusted", 24, 24, [](QPainter& p) {
        Sun(p, QPointF(11, 11), 5, Orange);
        Glyph(p, QRectF(13, 13, 11, 11), "+", Ink, 11);
    });
    Save("CalibrationTarget", 24, 24, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(1.5, 4.5, 21, 15));
        // Two rows of three grey patches, brightening in equal steps from 40 to 240; i % 3 is the
        // column and i / 3 the row.
        for (int i = 0; i < 6; ++i) {
            const int v = 40 + i * 40;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(v, v, v));
            p.drawRect(QRectF(3 + (i % 3) * 6.3, 6 + (i / 3) * 6.5, 5.3, 5.5));
        }
    });
    Channel("ChannelRGB", 24, 24, {QColor(220, 60, 50), QColor(60, 170, 90), QColor(52, 120, 220)}, "", false);
    Channel("ChannelRed", 24, 24, {QColor(220, 60, 50)}, "R", false);
    Channel("ChannelGreen", 24, 24, {QColor(60, 160, 80)}, "G", false);
    Channel("ChannelBlue", 24, 24, {QColor(52, 110, 210)}, "B", false);
    Channel("ChannelY", 24, 24, {QColor(110, 110, 110)}, "Y", false);
    Channel("ChannelCr", 24, 24, {QColor(200, 70, 120)}, "Cr", false);
    Channel("ChannelCb", 24, 24, {QColor(70, 110, 200)}, "Cb", false);
    Channel("ChannelRGB_16x14", 16, 14, {QColor(220, 60, 50), QColor(60, 170, 90), QColor(52, 120, 220)}, "", false);
    Channel("ChannelYCrCb_16x14", 16, 14, {QColor(110, 110, 110), QColor(200, 70, 120), QColor(70, 110, 200)}, "", false);
    Channel("ChannelYFreq_16x14", 16, 14, {QColor(110, 110, 110)}, "", true);
    Channel("ChannelCrFreq_16x14", 16, 14, {QColor(200, 70, 120)}, "", true);
    Channel("ChannelCbFreq_16x14", 16, 14, {QColor(70, 110, 200)}, "", true);
    // The order must match the state numbers used by CheckBox and RadioButton. The normal state
    // has no suffix, so s = 0 gives CheckBoxChecked and s = 1 CheckBoxCheckedHover.
    const char* boxStates[4] = {"", "Hover", "Pressed", "Disabled"};
    for (int s = 0; s < 4; ++s) {
        CheckBox(QString("CheckBoxChecked") + boxStates[s], true, s);
        CheckBox(QString("CheckBoxUnchecked") + boxStates[s], false, s);
        RadioButton(QString("RadioButtonChecked") + boxStates[s], true, s);
        RadioButton(QString("RadioButtonUnchecked") + boxStates[s], false, s);
    }
    Save("CrossCursorWin", 32, 32, [](QPainter& p) {
        // The wide white cross goes first and the thin black one over it, leaving a white border
        // that keeps the cursor visible on dark as well as light images.
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(16, 2, 16, 30);
        p.drawLine(2, 16, 30, 16);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(16, 2, 16, 30);
        p.drawLine(2, 16, 30, 16);
    });
    // The three frequencies are repeated below with the dashed selection added, so a change to one
    // has to be made in both rows for the pairs to match.
    Band("HFImage", 2.2, false);
    Band("MFImage", 1.0, false);
    Band("LFImage", 0.4, false);
    Band("HFSSImage", 2.2, true);
    Band("MFSSImage", 1.0, true);
    Band("LFSSImage", 0.4, true);
    Navigator("HideNavigatorL", 1, 1);
    Navigator("ShowNavigatorL", 1, 2);
    Navigator("ShowNavigatorTopL", 1, 0);
    Navigator("ShowNavigatorBottomL", 2, 0);
    Navigator("ShowNavigatorFillerL", 0, 0);
    Navigator("MoveNavigatorTL", 1, 3);
    Navigator("MoveNavigatorBL", 2, 3);
    Save("HideTaskPanel", 16, 16, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(235, 238, 245));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Orange);
        p.drawRect(QRectF(1.5, 1.5, 4, 13));
        // Direction 2 points left, towards the orange panel; the show image differs from this one
        // only in using 3, pointing away from it.
        Triangle(p, QRectF(8, 5, 4, 6), 2, Ink);
    });
    Save("ShowTaskPanel", 16, 16, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(235, 238, 245));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Orange);
        p.drawRect(QRectF(1.5, 1.5, 4, 13));
        Triangle(p, QRectF(8, 5, 4, 6), 3, Ink);
    });
    Save("Info", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Glyph(p, QRectF(0, 0, 16, 16), "i", Qt::white, 12);
    });
    Save("InfoWhite", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Glyph(p, QRectF(0, 0, 16, 16), "i", Blue, 12);
    });
    Layout("ModeNormal", 24, 24, 0);
    Layout("Mode2x2", 24, 24, 1);
    Layout("Mode1+3", 24, 24, 2);
    Layout("ModeNormal_16x15", 16, 15, 0);
    Layout("Mode2x2_16x15", 16, 15, 1);
    Layout("Mode1+3_16x15", 16, 15, 2);
    Save("OpenInputImage", 24, 24, [](QPainter& p) {
        Folder(p, QRectF(1.5, 6.5, 15, 13), Yellow);
        Picture(p, QRectF(11.5, 2.5, 11, 9));
    });
    Save("SaveOutputImage", 24, 24, [](QPainter& p) {
        Disk(p, QRectF(2.5, 6.5, 15, 15), Blue);
        Arrow(p, QPointF(19, 1), QPointF(19, 10), Orange, 1.8);
    });
    Save("PopupDropdownArrowWhite", 9, 6, [](QPainter& p) { Triangle(p, QRectF(0.5, 0.5, 8, 5), 1, Qt::white); });
    // Face plus sign plus a small down triangle. Sliders stand for presets and the curve for
    // profiles, a pairing the open and save images below keep.
    auto popup = [](const QString& name, const QColor& face, bool preset) {
        Save(name, 24, 24, [=](QPainter& p) {
            p.setPen(Pen(face.darker(150), 1));
            p.setBrush(face);
            p.drawRoundedRect(QRectF(1.5, 4.5, 21, 15), 3, 3);
            if (preset)
                Sliders(p, QRectF(3, 7, 11, 10), Qt::white);
            else
                Curve(p, QRectF(4, 8, 10, 8), Qt::white, 1.4);
            Triangle(p, QRectF(15.5, 10, 5, 4), 1, Qt::white);
        });
    };
    popup("PresetPopupButton", Violet, true);
    popup("PresetPopupButtonLight", Violet.lighter(140), true);
    popup("ProfilePopupButton", Blue, false);
    popup("ProfilePopupButtonLight", Blue.lighter(140), false);
    auto opener = [](const QString& name, int w, bool preset, bool save) {
        Save(name, w, 24, [=](QPainter& p) {
            if (save)
                Disk(p, QRectF(1.5, 5.5, 14, 14), preset ? Violet : Blue);
            else
                Folder(p, QRectF(1.5, 5.5, 15, 13), Yellow);
            p.setPen(Pen(Ink, 1));
            p.setBrush(Qt::white);
            // The page is placed from the right edge. At width 24 it starts at 12.5 and overlaps
            // the folder, which ends at 16.5; at width 32 it starts at 20.5 and stands clear of
            // it.
            p.drawRect(QRectF(w - 11.5, 10.5, 10, 12));
            if (preset)
                Sliders(p, QRectF(w - 11, 12, 9, 9), Violet);
            else
                Curve(p, QRectF(w - 10.5, 13, 8, 8), Blue, 1.2);
        });
    };
    opener("PresetOpen", 24, true, false);
    opener("PresetOpenLong", 32, true, false);
    opener("PresetSave", 24, true, true);
    opener("ProfileOpen", 24, false, false);
    opener("ProfileOpenLong", 32, false, false);
    opener("ProfileSave", 24, false, true);
    // The order is that of Triangle's direction numbers, because d serves both as the index here
    // and as the direction.
    const char* dirs[4] = {"Up", "Down", "Left", "Right"};
    for (int d = 0; d < 4; ++d)
        Save(QString("ScrollDark") + dirs[d], 8, 8, [d](QPainter& p) { Triangle(p, QRectF(1, 1.5, 6, 5), d, QColor(70, 70, 70)); });
    Save("SpinDarkUp", 9, 6, [](QPainter& p) { Triangle(p, QRectF(1, 1, 7, 4), 0, QColor(70, 70, 70)); });
    Save("SpinDarkDown", 9, 6, [](QPainter& p) { Triangle(p, QRectF(1, 1, 7, 4), 1, QColor(70, 70, 70)); });
    Save("SpinDarkUpPressed", 9, 6, [](QPainter& p) { Triangle(p, QRectF(1, 1, 7, 4), 0, Blue); });
    Save("SpinDarkDownPressed", 9, 6, [](QPainter& p) { Triangle(p, QRectF(1, 1, 7, 4), 1, Blue); });
    Save("TrashBlue", 16, 16, [](QPainter& p) { Trash(p, QRectF(1, 1, 14, 14), Blue); });
    Save("TrashViolet", 16, 16, [](QPainter& p) { Trash(p, QRectF(1, 1, 14, 14), Violet); });
    Save("Undo", 24, 24, [](QPainter& p) {
        QPainterPath arc;
        arc.moveTo(7, 9);
        arc.cubicTo(15, 5, 22, 10, 19, 17);
        p.setPen(Pen(Ink, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        // The head spans x from 2 to 9 with its point at (2, 9), so it covers the start of the arc
        // at (7, 9) and the two join without a gap.
        Triangle(p, QRectF(2, 5, 7, 8), 2, Ink);
    });
    ProgressFrames("b", Blue);
    ProgressFrames("y", Yellow);

    // --- Block 2: the profile page and Auto Profile ---
    Save("ProfilePage", 32, 32, [](QPainter& p) {
        p.setPen(Pen(Ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3.5, 4.5, 25, 23), 2, 2);
        p.setPen(Pen(QColor(200, 205, 215), 1));
        // Three lines at multiples of 5.75, a quarter of the page's height of 23, divide it into
        // four equal rows.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(4, 4.5 + i * 5.75), QPointF(28, 4.5 + i * 5.75));
        Curve(p, QRectF(6, 9, 20, 15), Blue, 2);
    });
    Save("AutoProfile", 24, 24, [](QPainter& p) {
        Curve(p, QRectF(2, 9, 14, 12), Blue, 2);
        Wand(p, QPointF(18, 6), 8, Yellow);
    });
    Save("AutoProfile2", 24, 24, [](QPainter& p) {
        Curve(p, QRectF(2, 9, 14, 12), Green, 2);
        Wand(p, QPointF(18, 6), 8, Orange);
    });

    // --- Block 3: window icons ---
    for (int size : {16, 32, 48, 64, 128, 256})
        Save(QString("%1x%1").arg(size, 3, 10, QChar('0')), size, size, [size](QPainter& p) { AppSymbol(p, size); });
    // The same symbol as a vector drawing: the installed icon theme's
    // scalable size.
    {
        // File name, size and view box have to be set before the painter starts on the generator.
        // The painter is declared after it and so is destroyed first, which completes the file
        // while the generator still exists.
        QSvgGenerator svg;
        svg.setFileName(outDir + "/AppIcon.svg");
        svg.setSize(QSize(256, 256));
        // The view box equals the size, so one drawing unit is one pixel and the symbol gets the
        // same geometry as the 256 pixel PNG.
        svg.setViewBox(QRect(0, 0, 256, 256));
        svg.setTitle("Dovrin");
        QPainter p(&svg);
        p.setRenderHint(QPainter::Antialiasing);
        AppSymbol(p, 256);
    }

    // --- Block 5: the logos ---
    Save("Logo", 300, 96, [](QPainter& p) {
        // Saving and restoring limits the shift to the symbol, which then covers 8 to 88; the
        // lettering from x = 96 is placed in the logo's own coordinates.
        p.save();
        p.translate(8, 8);
        AppSymbol(p, 80);
        p.restore();
        // Light lettering: the logo stands on the about box's dark green.
        Glyph(p, QRectF(96, 10, 200, 50), "Dovrin", QColor(250, 250, 240), 40);
        Glyph(p, QRectF(96, 56, 200, 30), "photo noise reduction", QColor(200, 230, 200), 14, false);
    });
    Save("LogoBottom1", 300, 24, [](QPainter& p) {
        QLinearGradient g(0, 0, 300, 0);
        g.setColorAt(0, QColor(58, 90, 140));
        g.setColorAt(1, QColor(255, 137, 77));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // A bar 8 high in the middle of the 24 pixel image; the strips above and below it stay
        // transparent.
        p.drawRect(QRectF(0, 8, 300, 8));
    });
    // The about box stretches this over its text panels: a quiet shading from
    // a darker to a lighter green, top to bottom, with no pattern to stripe.
    Save("LogoBottom2", 300, 24, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, 24);
        g.setColorAt(0, QColor(0, 84, 0));
        g.setColorAt(1, QColor(0, 104, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Covers the whole image, so unlike the bar above it this one has no transparent pixels.
        p.drawRect(QRectF(0, 0, 300, 24));
    });

    // --- Block 6: the queue ---
    Save("TaskNew", 24, 24, [](QPainter& p) {
        Picture(p, QRectF(2.5, 5.5, 15, 13));
        Glyph(p, QRectF(11, 0, 13, 13), "+", Green, 15);
    });
    Save("AddAndSetup", 24, 24, [](QPainter& p) {
        Picture(p, QRectF(2.5, 5.5, 15, 13));
        Sliders(p, QRectF(13, 12, 10, 11), Orange);
        Glyph(p, QRectF(11, 0, 13, 12), "+", Green, 14);
    });
    Save("AddDir", 24, 24, [](QPainter& p) {
        Folder(p, QRectF(1.5, 6.5, 17, 14), Yellow);
        Glyph(p, QRectF(11, 0, 13, 13), "+", Green, 15);
    });
    Save("AddTaskError", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Pen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
    Save("AddTaskWarning", 16, 16, [](QPainter& p) {
        p.setPen(Pen(Yellow.darker(150), 1));
        p.setBrush(Yellow);
        p.drawPolygon(QPolygonF() << QPointF(8, 1.5) << QPointF(15, 14.5) << QPointF(1, 14.5));
        Glyph(p, QRectF(0, 3, 16, 12), "!", Ink, 10);
    });
    Save("AutoRemove", 16, 16, [](QPainter& p) {
        p.setPen(Pen(Ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 9, 10));
        // Starts inside the sheet and ends beyond its right edge at 10.5, so the arrow reads as
        // leaving it.
        Arrow(p, QPointF(7, 8.5), QPointF(15, 8.5), Orange, 1.6);
    });
    Save("AutoSave", 16, 16, [](QPainter& p) {
        Disk(p, QRectF(1.5, 1.5, 13, 13), Blue);
        Glyph(p, QRectF(5, 8, 10, 8), "A", Qt::white, 8);
    });
    Save("SmallAutoSave", 12, 12, [](QPainter& p) { Disk(p, QRectF(1.5, 1.5, 9, 9), Blue); });
    Save("Saved", 16, 16, [](QPainter& p) {
        Disk(p, QRectF(1.5, 1.5, 13, 13), Blue);
        p.setPen(Pen(Green, 2));
        p.drawPolyline(QPolygonF() << QPointF(6, 11) << QPointF(9, 14) << QPointF(15, 6));
    });
    Led("LEDDarkGreen", QColor(30, 110, 50));
    Led("LEDGray", QColor(150, 150, 150));
    Led("LEDGreen", QColor(70, 210, 90));
    Led("LEDRed", QColor(230, 60, 50));
    Save("Pause", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawRoundedRect(QRectF(3, 2, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(9.5, 2, 3.5, 12), 1, 1);
    });
    // The plain disc still needs an empty lambda, since calling an empty std::function would
    // throw.
    Status("StatusEmpty", QColor(230, 230, 230), [](QPainter&) {});
    Status("StatusNotReady", QColor(255, 147, 147), [](QPainter& p) { Glyph(p, QRectF(0, 0, 16, 16), "!", Qt::white, 11); });
    Status("StatusChangedByUser", QColor(255, 221, 80), [](QPainter& p) {
        p.setPen(Pen(Ink, 1.5));
        p.drawLine(QPointF(5, 11), QPointF(11, 5));
    });
    Status("StatusReady", QColor(90, 160, 240), [](QPainter& p) { Triangle(p, QRectF(6, 4.5, 5, 7), 3, Qt::white); });
    Status("StatusProcessing", Orange, [](QPainter& p) {
        p.setPen(Pen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        // In sixteenths of a degree, counterclockwise: from 30 degrees through 270 more to 300,
        // which leaves a quarter of the ring open on the right.
        p.drawArc(QRectF(4, 4, 8, 8), 30 * 16, 270 * 16);
    });
    Status("StatusDone", Green, [](QPainter& p) {
        p.setPen(Pen(Qt::white, 1.8));
        p.drawPolyline(QPolygonF() << QPointF(4.5, 8) << QPointF(7, 10.5) << QPointF(11.5, 5.5));
    });
    Status("StatusDoneAndSaved", Green.darker(130), [](QPainter& p) {
        p.setPen(Pen(Qt::white, 1.8));
        // The tick of the done state moved 1 to the left, making room for the white square at the
        // lower right.
        p.drawPolyline(QPolygonF() << QPointF(3.5, 8) << QPointF(6, 10.5) << QPointF(10.5, 5.5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 10, 4, 4));
    });
    Save("TaskDelete", 16, 16, [](QPainter& p) { Trash(p, QRectF(1, 1, 14, 14), Red); });
    // Draws a pencil centred in a square of side s at the current origin. The shape is built
    // upright around (0, 0) and turned 45 degrees clockwise, so the point ends at the lower left.
    // With s = 16 the body is 3.84 by 11.2 and the point lies 7.2 from the centre.
    auto pencil = [](QPainter& p, qreal s) {
        p.save();
        p.translate(s * 0.5, s * 0.5);
        p.rotate(45);
        p.setPen(Pen(Ink, 1));
        p.setBrush(Yellow);
        p.drawRect(QRectF(-s * 0.12, -s * 0.45, s * 0.24, s * 0.7));
        p.setBrush(QColor(240, 200, 160));
        p.drawPolygon(QPolygonF() << QPointF(-s * 0.12, s * 0.25) << QPointF(s * 0.12, s * 0.25) << QPointF(0, s * 0.45));
        p.restore();
    };
    // Capturing pencil by reference works because Save runs the drawing before it returns.
    Save("TaskEdit", 16, 16, [&](QPainter& p) { pencil(p, 16); });
    Save("TaskEditThumbIcon", 24, 24, [&](QPainter& p) {
        Picture(p, QRectF(1.5, 3.5, 17, 14));
        // Moves the 16 pixel pencil into the lower right of the 24 pixel image. The shift stays in
        // force until the painter ends, so anything added in the image's own coordinates belongs
        // before it.
        p.translate(8, 8);
        pencil(p, 16);
    });
    return 0;
}
