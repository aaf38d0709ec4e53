/*
 * Draws series of values as spline curves over a shared row of points and lets the mouse and the
 * wheel change them. Setters store their data, mark the layout or a spline as stale where needed
 * and ask for a repaint; updateLayout rebuilds the stale parts before painting or hit testing uses
 * them. updateHover records what lies under the pointer, and the button and wheel handlers act on
 * that record. While beginUpdate is in force, neither the curves nor the mouse handlers work.
 * Changes made by the user are reported through valueChanged, changes made by setters are not.
 */
#include "widgets/EqualizerWidget.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest pixel, with halves going away from zero: 2.5 gives 3.
int RoundPixel(double v) { return int(std::lround(v)); }

} // namespace

EqualizerWidget::EqualizerWidget(QWidget* parent) : QFrame(parent)
{
    m_font = QFont();
    m_font.setPixelSize(11);
    // Without tracking, moves would arrive only with a button held, and hovering could not update
    // the cursor or the point under it.
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
}

void EqualizerWidget::beginUpdate() { ++m_updateLock; }

// Calls may nest: only the one that brings the counter back to 0 repaints. A call without a
// matching beginUpdate is ignored, so the counter cannot become negative.
void EqualizerWidget::endUpdate()
{
    if (m_updateLock <= 0)
        return;
    if (--m_updateLock == 0)
        update();
}

void EqualizerWidget::repaintUnlessLocked()
{
    if (m_updateLock == 0)
        update();
}

// Only sets a mark; the work waits for updateLayout, so several setters in a row cost one rebuild.
void EqualizerWidget::invalidateLayout() { m_layoutValid = false; }

// Existing series keep their data, and new ones start with each point at the minimum. A negative
// count is taken as 0.
void EqualizerWidget::setSeriesCount(int count)
{
    if (count < 0)
        count = 0;
    const int old = int(m_series.size());
    m_series.resize(count);
    for (int i = old; i < count; ++i) {
        EqualizerSeries& s = m_series[i];
        s = EqualizerSeries();
        s.values.assign(m_pointCount, m_minValue);
        s.valueColors.assign(m_pointCount, ValueColorParams());
    }
    // Indexes of removed series must be dropped here, because the handlers later use them to reach
    // into m_series.
    if (m_primarySeries >= count)
        m_primarySeries = -1;
    if (m_hoverSeries >= count) {
        m_hoverSeries = -1;
        m_hoverPoint = -1;
    }
    // A drag cannot go on once its series has been removed.
    if (m_dragging && m_hoverSeries < 0)
        m_dragging = false;
    repaintUnlessLocked();
}

// An index of -1 selects no series. The call is ignored during a drag, since clearing the hover
// record would take away the point being dragged.
void EqualizerWidget::setPrimarySeries(int index)
{
    if (index == m_primarySeries || index < -1 || index >= int(m_series.size()) || m_dragging)
        return;
    m_primarySeries = index;
    m_hoverSeries = -1;
    m_hoverPoint = -1;
    repaintUnlessLocked();
}

void EqualizerWidget::setSeriesParams(int series, const SeriesParams& params)
{
    if (series < 0 || series >= int(m_series.size()))
        return;
    m_series[series].params = params;
    repaintUnlessLocked();
}

EqualizerWidget::SeriesParams EqualizerWidget::seriesParams(int series) const
{
    if (series < 0 || series >= int(m_series.size()))
        return SeriesParams();
    return m_series[series].params;
}

// Points that remain keep their values, and added ones start at the minimum. The splines become
// stale because they are built over all points.
void EqualizerWidget::setPointCount(int count)
{
    if (count < 0 || count == m_pointCount)
        return;
    m_pointCount = count;
    for (EqualizerSeries& s : m_series) {
        s.values.resize(count, m_minValue);
        s.valueColors.resize(count, ValueColorParams());
        s.splineValid = false;
    }
    // The hovered point is gone, and with it the drag that may have held it.
    if (m_hoverPoint >= count) {
        m_hoverPoint = -1;
        m_dragging = false;
    }
    if (m_wheelPoint >= count)
        m_wheelPoint = -1;
    invalidateLayout();
    repaintUnlessLocked();
}

// The negated comparison also turns away NaN. snapValue counts its steps from the minimum, so a
// new minimum also shifts the grid that later values snap to.
void EqualizerWidget::setMinValue(double value)
{
    // An empty range would make every value-to-pixel mapping divide by
    // zero, so the minimum must stay strictly below the maximum.
    if (!(value < m_maxValue) || value == m_minValue)
        return;
    m_minValue = value;
    if (m_clampToMin) {
        for (EqualizerSeries& s : m_series)
            for (double& v : s.values)
                if (v < value) {
                    v = value;
                    s.splineValid = false;
                }
    }
    invalidateLayout();
    repaintUnlessLocked();
}

// Mirrors setMinValue: a maximum at or below the minimum, or NaN, is ignored, and stored values
// are lowered only while m_clampToMax is on.
void EqualizerWidget::setMaxValue(double value)
{
    if (!(value > m_minValue) || value == m_maxValue)
        return;
    m_maxValue = value;
    if (m_clampToMax) {
        for (EqualizerSeries& s : m_series)
            for (double& v : s.values)
                if (v > value) {
                    v = value;
                    s.splineValid = false;
                }
    }
    invalidateLayout();
    repaintUnlessLocked();
}

// Turning the limit on lowers stored values at once; turning it off later does not bring the old
// ones back.
void EqualizerWidget::setClampToMax(bool on)
{
    if (on == m_clampToMax)
        return;
    m_clampToMax = on;
    if (!on)
        return;
    for (EqualizerSeries& s : m_series)
        for (double& v : s.values)
            if (v > m_maxValue) {
                v = m_maxValue;
                s.splineValid = false;
            }
    invalidateLayout();
    repaintUnlessLocked();
}

// A step of 0, a negative one or NaN is refused because snapValue divides by it. Values already
// stored are moved to the new grid.
void EqualizerWidget::setValueStep(double step)
{
    if (!(step > 0.0) || step == m_valueStep)
        return;
    m_valueStep = step;
    for (EqualizerSeries& s : m_series) {
        for (double& v : s.values)
            v = snapValue(v, false);
        s.splineValid = false;
    }
    invalidateLayout();
    repaintUnlessLocked();
}

// The value is snapped to the step, but it may stay outside the range unless the clamp flags are
// on. Indexes out of range are ignored.
void EqualizerWidget::setValue(int series, int point, double value)
{
    if (series < 0 || series >= int(m_series.size()) || point < 0 || point >= m_pointCount)
        return;
    EqualizerSeries& s = m_series[series];
    s.values[point] = snapValue(value, false);
    s.splineValid = false;
    repaintUnlessLocked();
}

double EqualizerWidget::value(int series, int point) const
{
    if (series < 0 || series >= int(m_series.size()) || point < 0 || point >= m_pointCount)
        return 0.0;
    return m_series[series].values[point];
}

void EqualizerWidget::setValueColorParams(int series, int point, const ValueColorParams& params)
{
    if (series < 0 || series >= int(m_series.size()) || point < 0 || point >= m_pointCount)
        return;
    m_series[series].valueColors[point] = params;
    repaintUnlessLocked();
}

EqualizerWidget::ValueColorParams EqualizerWidget::valueColorParams(int series, int point) const
{
    if (series < 0 || series >= int(m_series.size()) || point < 0 || point >= m_pointCount)
        return ValueColorParams();
    return m_series[series].valueColors[point];
}

// Margins, label format and grid step all influence the plot's size, so the whole layout has to be
// computed again.
void EqualizerWidget::setVisualParams(const VisualParams& params)
{
    m_visual = params;
    invalidateLayout();
    repaintUnlessLocked();
}

// Rounds to a whole number of steps above the minimum: with minimum -20 and step 0.5, 3.3 gives k
// = 47 and the value 3.5. Setters pass force as false and leave the limits to the clamp flags,
// while mouse and wheel edits pass true and always stay in range.
double EqualizerWidget::snapValue(double v, bool force) const
{
    const double k = std::round((v - m_minValue) / m_valueStep);
    v = m_minValue + k * m_valueStep;
    // Limiting comes after snapping, so a maximum that lies between two steps can still be
    // reached: with 0 to 10 and step 3, 11 snaps to 12 and ends at 10.
    if (m_clampToMin || force)
        v = std::max(v, m_minValue);
    if (m_clampToMax || force)
        v = std::min(v, m_maxValue);
    return v;
}

// With the format "%1 dB", 3.5 becomes "+3.5 dB"; 0 also gets a plus sign. The format is copied
// first because replace changes the string it is called on.
QString EqualizerWidget::valueText(double v) const
{
    QString number = QString::number(v, 'g', 6);
    if (v >= 0.0)
        number.prepend(QLatin1Char('+'));
    QString text = m_visual.valueFormat;
    return text.replace(QStringLiteral("%1"), number);
}

QRect EqualizerWidget::marginRect() const
{
    return contentsRect().adjusted(m_visual.leftMargin, m_visual.topMargin, -m_visual.rightMargin,
                                   -m_visual.bottomMargin);
}

// Uses the label width measured by updateLayout, so the result is right only once that has run for
// the current settings.
QRect EqualizerWidget::computePlotRect() const
{
    const QRect m = marginRect();
    const int sp = m_visual.plotSpacing;
    // Leaves room for the labels on the left and for the colour bar at the bottom.
    QRect plot(QPoint(m.left() + m_labelWidth + sp, m.top() + sp),
               QPoint(m.right() - sp, m.bottom() - sp - m_barHeight - 2));
    if (m_pointCount > 1 && m_visual.gridStep > 0.0) {
        const double linesD = std::floor((m_maxValue - m_minValue) / m_visual.gridStep + 1.0);
        // Limited before the conversion, because casting a double that does not fit into an int is
        // undefined.
        const int lines = linesD > 1e6 ? 1000000 : int(linesD);
        if (lines > 1) {
            const int w = plot.right() - plot.left() + 1;
            const int h = plot.bottom() - plot.top() + 1;
            // Makes the grid cells square and a whole number of pixels wide. With 11 points, 5
            // lines and an area of 405 by 210, the cell is min(40, 52) = 40 and the plot shrinks
            // to 400 by 160, keeping its top left corner.
            const int cell = std::min(w / (m_pointCount - 1), h / (lines - 1));
            plot.setWidth((m_pointCount - 1) * cell);
            plot.setHeight((lines - 1) * cell);
        }
    }
    return plot;
}

QRect EqualizerWidget::plotRect()
{
    updateLayout();
    return computePlotRect();
}

double EqualizerWidget::pointX(int point)
{
    updateLayout();
    if (point < 0 || point >= int(m_pointX.size()))
        return 0.0;
    return m_pointX[point];
}

const NaturalCubicSpline& EqualizerWidget::spline(int series)
{
    updateLayout();
    // Static, so that the reference returned for a bad index stays valid. A reference to a real
    // series points into m_series and must not be kept across setSeriesCount.
    static const NaturalCubicSpline none;
    if (series < 0 || series >= int(m_series.size()))
        return none;
    return m_series[series].spline;
}

// The minimum lies at bottom() + 1, because QRect's bottom is one less than top plus height, and
// the maximum lies at top(). With top 10 and height 200 these are 210 and 10. Values outside the
// range give positions outside the plot.
double EqualizerWidget::valueToY(double v) const
{
    const QRect plot = computePlotRect();
    const double h = plot.bottom() - plot.top() + 1;
    return (plot.bottom() + 1) - h * (v - m_minValue) / (m_maxValue - m_minValue);
}

// The inverse of valueToY. It does not limit the result, so a pointer outside the plot gives a
// value outside the range, which the caller has to clamp.
double EqualizerWidget::yToValue(double y) const
{
    const QRect plot = computePlotRect();
    const double h = plot.bottom() - plot.top() + 1;
    return m_minValue + ((plot.bottom() + 1) - y) / h * (m_maxValue - m_minValue);
}

double EqualizerWidget::clampedValue(double v) const { return std::clamp(v, m_minValue, m_maxValue); }

// The order matters: the label width decides the plot rectangle, that decides the x positions, and
// the splines are built on those.
void EqualizerWidget::updateLayout()
{
    // Remembered because m_layoutValid is already true again when the splines are checked.
    const bool wasInvalid = !m_layoutValid;
    if (wasInvalid) {
        // Reset first, so that labels which became narrower or were switched off give their space
        // back.
        m_labelWidth = 0;
        if (m_visual.labelStep > 0.0) {
            const QFontMetrics fm(m_font);
            // Counted by index so that a tiny step cannot loop for ever
            // through additions that no longer change v.
            const double count = std::floor((m_maxValue - m_minValue) / m_visual.labelStep);
            for (double k = 0; k <= count && k <= 10000; ++k)
                m_labelWidth =
                    std::max(m_labelWidth, fm.horizontalAdvance(valueText(m_minValue + k * m_visual.labelStep)));
        }
        const QRect plot = computePlotRect();
        m_pointX.assign(m_pointCount, 0.0);
        // The points spread evenly from the left edge to right() + 1: a plot starting at 50 with
        // width 400 and 11 points gives 50, 90 and so on up to 450. A single point sits in the
        // middle, which also avoids dividing by zero.
        if (m_pointCount > 1) {
            for (int i = 0; i < m_pointCount; ++i)
                m_pointX[i] = plot.left() + i * double(plot.right() - plot.left() + 1) / (m_pointCount - 1);
        } else if (m_pointCount == 1) {
            m_pointX[0] = (plot.left() + plot.right()) / 2.0;
        }
        m_layoutValid = true;
    }
    for (EqualizerSeries& s : m_series) {
        // Moved x positions make all splines stale, even where the values did not change.
        if (!s.splineValid || wasInvalid) {
            s.spline.build(m_pointX.data(), s.values.data(), m_pointCount);
            s.splineValid = true;
        }
    }
}

// Draws the curve with one vertex per pixel column. The x positions and the splines must be up to
// date, which paintEvent ensures beforehand.
void EqualizerWidget::paintCurve(QPainter& p, const EqualizerSeries& s, const QRect& plot)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(s.params.emphasized ? s.params.emphasizedColor : s.params.normalColor);
    pen.setWidth(s.params.emphasized ? 2 : 1);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    QPolygonF line;
    line.reserve(plot.width() + 2);
    const int n = m_pointCount;
    int j = 0;
    for (int t = plot.left(); t <= plot.right() + 1; ++t) {
        // j is the point at the left end of the segment holding t. As t only grows, j never has to
        // go back, and it stops at the last segment.
        while (j < n - 2 && t >= m_pointX[j + 1])
            ++j;
        double y = valueToY(s.spline.evaluate(t));
        const double v0 = s.values[j];
        const double v1 = s.values[std::min(j + 1, n - 1)];
        // A spline can swing past its points. Between two points in range the curve is therefore
        // cut at the plot's edges; next to a point out of range it may leave the plot, unless the
        // clamp flag for that side is on.
        const bool inRange =
            v0 >= m_minValue && v0 <= m_maxValue && v1 >= m_minValue && v1 <= m_maxValue;
        if (inRange || m_clampToMin)
            y = std::min(y, double(plot.bottom() + 1));
        if (inRange || m_clampToMax)
            y = std::max(y, double(plot.top()));
        line << QPointF(t, y);
    }
    p.drawPolyline(line);
    // Switched off again for the square markers, which are drawn with the same painter.
    p.setRenderHint(QPainter::Antialiasing, false);
}

void EqualizerWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // While updates are locked only the frame is painted; endUpdate asks for the full picture.
    if (m_updateLock > 0 || m_series.isEmpty() || m_pointCount <= 0)
        return;
    updateLayout();
    const QRect plot = computePlotRect();
    // A widget smaller than its margins and labels leaves no plot to draw in.
    if (plot.right() - plot.left() + 1 <= 0 || plot.bottom() - plot.top() + 1 <= 0)
        return;
    const QRect margin = marginRect();
    QPainter p(this);

    // Grid.
    if (m_visual.gridStep > 0.0) {
        QPen pen(m_visual.gridColor);
        pen.setWidth(1);
        pen.setStyle(Qt::DotLine);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        for (double x : m_pointX)
            p.drawLine(RoundPixel(x), plot.top(), RoundPixel(x), plot.bottom() + 1);
        const double count = std::floor((m_maxValue - m_minValue) / m_visual.gridStep);
        for (double k = 0; k <= count && k <= 10000; ++k) {
            const int y = RoundPixel(valueToY(m_minValue + k * m_visual.gridStep));
            p.drawLine(plot.left(), y, plot.right() + 2, y);
        }
        // The marker line belongs to the grid: without a grid step, or with a value outside the
        // range, it is not drawn.
        if (m_visual.markerValue >= m_minValue && m_visual.markerValue <= m_maxValue) {
            QPen marker(m_visual.markerColor);
            marker.setWidth(1);
            marker.setCapStyle(Qt::FlatCap);
            p.setPen(marker);
            const int y = RoundPixel(valueToY(m_visual.markerValue));
            p.drawLine(plot.left(), y, plot.right() + 1, y);
        }
    }

    // Value labels, centred on their grid lines.
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    if (m_visual.labelStep > 0.0) {
        p.setPen(m_visual.labelColor);
        const double count = std::floor((m_maxValue - m_minValue) / m_visual.labelStep);
        for (double k = 0; k <= count && k <= 10000; ++k) {
            const double v = m_minValue + k * m_visual.labelStep;
            const QString text = valueText(v);
            const int right = margin.left() + m_labelWidth;
            // Half the text height above the line is the top of the text, and adding the ascent
            // gives the baseline. With ascent 10 and height 13 this is y + 10 - 6 = y + 4.
            const int baseline = RoundPixel(valueToY(v)) + fm.ascent() - fm.height() / 2;
            // Labels end at the same right edge, so the widest one just fills the measured width.
            p.drawText(right - fm.horizontalAdvance(text), baseline, text);
        }
    }

    // Curves: the normal ones underneath, the emphasized ones on top.
    for (int pass = 0; pass < 2; ++pass)
        for (const EqualizerSeries& s : m_series)
            if (s.params.visible && s.params.emphasized == (pass == 1))
                paintCurve(p, s, plot);

    // Point markers of the emphasized series.
    for (const EqualizerSeries& s : m_series) {
        if (!s.params.visible || !s.params.emphasized)
            continue;
        for (int i = 0; i < m_pointCount; ++i) {
            const ValueColorParams& c = s.valueColors[i];
            const int sz = c.size;
            // The marker of a value out of range stays on the plot's edge, where it can still be
            // seen and grabbed.
            const int y = RoundPixel(valueToY(clampedValue(s.values[i])));
            QPen pen(c.outlineColor);
            pen.setWidth(1);
            p.setPen(pen);
            // An invalid fill colour leaves the square hollow.
            p.setBrush(c.fillColor.isValid() ? QBrush(c.fillColor) : QBrush(Qt::NoBrush));
            const QRect r(RoundPixel(m_pointX[i] - sz), y - sz, 2 * sz, 2 * sz);
            p.fillRect(r, p.brush());
            p.drawRect(r);
        }
    }
    p.setBrush(Qt::NoBrush);

    // The value of the point being dragged, with a one-pixel halo.
    if (m_dragging && m_hoverSeries >= 0 && m_hoverPoint >= 0) {
        const double v = m_series[m_hoverSeries].values[m_hoverPoint];
        const QString text = valueText(v);
        const int tw = fm.horizontalAdvance(text);
        const int th = fm.height();
        int left = int(m_pointX[m_hoverPoint] - tw / 2.0);
        // Near the right edge the text moves left, so that it ends within the margin.
        left = std::min(left, margin.right() - tw);
        const int py = RoundPixel(valueToY(clampedValue(v)));
        // The text sits 8 pixels above the point; where that would pass the top margin it goes
        // below the point instead.
        int top = py - 8 - th;
        if (top < margin.top())
            top = py + 10;
        const int baseline = top + fm.ascent();
        // The halo is the same text drawn four times, shifted by one pixel each way, so the real
        // text has to come last.
        p.setPen(m_visual.valueHaloColor);
        p.drawText(left - 1, baseline, text);
        p.drawText(left + 1, baseline, text);
        p.drawText(left, baseline - 1, text);
        p.drawText(left, baseline + 1, text);
        p.setPen(m_visual.valueTextColor);
        p.drawText(left, baseline, text);
    }

    // Bottom bar in the primary series' colours.
    QColor start = m_visual.barStartColor;
    QColor end = m_visual.barEndColor;
    // Without a primary series the bar keeps the general colours from the visual parameters.
    if (m_primarySeries >= 0 && m_primarySeries < int(m_series.size())) {
        start = m_series[m_primarySeries].params.barStartColor;
        end = m_series[m_primarySeries].params.barEndColor;
    }
    const QRect bar(QPoint(plot.left(), margin.bottom() - m_barHeight),
                     QPoint(plot.right() + 1, margin.bottom() - 1));
    QLinearGradient gradient(0, 0, (plot.right() - plot.left()) + 2, 0);
    gradient.setColorAt(0.0, start);
    gradient.setColorAt(1.0, end);
    p.fillRect(bar, gradient);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(m_visual.gridColor);
    p.setBrush(Qt::NoBrush);
    // drawRect reaches one pixel past the right and bottom of its rectangle, so moving only the
    // left and top edges puts the outline just around the bar.
    p.drawRect(bar.adjusted(-1, -1, 0, 0));
}

void EqualizerWidget::setCursorShape(Qt::CursorShape shape)
{
    if (shape == m_cursorShape)
        return;
    m_cursorShape = shape;
    setCursor(shape);
}

// A hit on a point sets both m_hoverSeries and m_hoverPoint, a hit on a curve sets only the
// series, and a miss leaves both at -1. The press handler tells a drag from a click by this
// difference.
void EqualizerWidget::updateHover(const QPoint& pos)
{
    updateLayout();
    // During a drag the record stays frozen, so the drag keeps its point even when the pointer
    // leaves it or crosses another one.
    if (m_dragging) {
        setCursorShape(Qt::CrossCursor);
        return;
    }
    m_hoverSeries = -1;
    m_hoverPoint = -1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const QRect plot = computePlotRect();
    const QRect widgetRect = rect();

    // Points of the emphasized series, the nearest hit winning.
    long long bestSq = -1;
    // Runs backwards and replaces only on a strictly smaller distance, so of two points at the
    // same place the one painted on top wins.
    for (int si = int(m_series.size()) - 1; si >= 0; --si) {
        const EqualizerSeries& s = m_series[si];
        if (!s.params.visible || !s.params.emphasized)
            continue;
        for (int i = 0; i < m_pointCount; ++i) {
            const int px = RoundPixel(m_pointX[i]);
            const int py = RoundPixel(valueToY(clampedValue(s.values[i])));
            const QRect box =
                QRect(px - m_pointHitRadius, py - m_pointHitRadius, 2 * m_pointHitRadius, 2 * m_pointHitRadius)
                    .intersected(widgetRect);
            if (!box.contains(pos))
                continue;
            const long long dx = pos.x() - px;
            const long long dy = pos.y() - py;
            const long long sq = dx * dx + dy * dy;
            if (bestSq < 0 || sq < bestSq) {
                bestSq = sq;
                m_hoverSeries = si;
                m_hoverPoint = i;
                shape = Qt::CrossCursor;
            }
        }
    }

    // Curves: emphasized first, then the others; the best distance carries
    // over so a closer ordinary curve still wins.
    if (m_hoverSeries < 0 && m_pointCount > 0 && pos.x() >= plot.left() && pos.x() <= plot.right() + 1) {
        // One above the limit, so that a curve exactly at the limit still counts. An ordinary
        // curve 3 pixels away beats an emphasized one at 4, but at equal distance the emphasized
        // one, tested first, wins.
        int best = m_curveHitDistance + 1;
        for (int pass = 0; pass < 2; ++pass) {
            for (int si = int(m_series.size()) - 1; si >= 0; --si) {
                const EqualizerSeries& s = m_series[si];
                if (!s.params.visible || s.params.emphasized != (pass == 0))
                    continue;
                const int y = RoundPixel(valueToY(s.spline.evaluate(pos.x())));
                const int dist = std::abs(pos.y() - y);
                if (dist <= m_curveHitDistance && dist < best) {
                    best = dist;
                    m_hoverSeries = si;
                    shape = Qt::PointingHandCursor;
                }
            }
        }
    }

    // Found apart from the hover record: the wheel needs only the pointer's column, not a hit on
    // the point, and it concerns the primary series alone.
    m_wheelPoint = -1;
    if (m_primarySeries >= 0 && m_primarySeries < int(m_series.size()) &&
        m_series[m_primarySeries].params.visible) {
        for (int i = 0; i < m_pointCount; ++i) {
            const QRect column =
                QRect(RoundPixel(m_pointX[i]) - m_pointHitRadius, plot.top(), 2 * m_pointHitRadius, plot.bottom() + 1)
                    .intersected(widgetRect);
            // Where the columns of close points overlap, the leftmost point is taken.
            if (column.contains(pos)) {
                m_wheelPoint = i;
                break;
            }
        }
    }
    setCursorShape(shape);
}

// Relies on the hover record left by the last mouse move. A press on a point starts a drag; any
// other press only remembers the series, or -1, for comparison at the release.
void EqualizerWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_updateLock > 0 || event->button() != Qt::LeftButton || m_dragging) {
        QFrame::mousePressEvent(event);
        return;
    }
    if (m_hoverSeries >= 0 && m_hoverPoint >= 0) {
        m_dragging = true;
        updateHover(event->position().toPoint());
        // Repaints so that the dragged point's value appears at once, before the first move.
        update();
    } else {
        m_pressedSeries = m_hoverSeries;
    }
    event->accept();
}

void EqualizerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_updateLock > 0) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_dragging && m_hoverSeries >= 0 && m_hoverPoint >= 0) {
        updateLayout();
        EqualizerSeries& s = m_series[m_hoverSeries];
        // Forced into the range, so dragging far outside the plot stops at the minimum or maximum.
        const double v = snapValue(yToValue(pos.y()), true);
        const double old = s.values[m_hoverPoint];
        // Moves that stay within the same step emit nothing.
        if (v != old) {
            s.values[m_hoverPoint] = v;
            s.splineValid = false;
            // The new value is stored before the signal, so handlers can read it back. The last
            // argument is true while the drag goes on; the release and the wheel send false.
            emit valueChanged(m_hoverSeries, m_hoverPoint, old, v, true);
            update();
        }
    }
    updateHover(pos);
    event->accept();
}

void EqualizerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_updateLock > 0 || event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_dragging) {
        // Has to be cleared before updateHover, which would otherwise keep the frozen record.
        m_dragging = false;
        const int series = m_hoverSeries;
        const int point = m_hoverPoint;
        if (series >= 0 && point >= 0) {
            const double v = m_series[series].values[point];
            // Old and new value are equal here: the signal only tells that the drag has ended and
            // the value is final.
            emit valueChanged(series, point, v, v, false);
        }
        updateHover(pos);
        update();
    } else {
        updateHover(pos);
        // A click counts only if press and release meet the same series. A press and release on
        // empty space match as well and report -1.
        if (m_hoverSeries == m_pressedSeries)
            emit seriesGraphClicked(m_hoverSeries);
    }
    m_pressedSeries = -1;
    event->accept();
}

void EqualizerWidget::wheelEvent(QWheelEvent* event)
{
    if (m_updateLock > 0) {
        // Left unaccepted, so that a parent may use the wheel event, for example to scroll.
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Run first because setters may have changed points or layout since the last mouse move.
    updateHover(pos);
    if (m_primarySeries >= 0 && m_primarySeries < int(m_series.size()) && m_wheelPoint >= 0) {
        const QPoint delta = event->angleDelta();
        const int d = delta.y() != 0 ? delta.y() : delta.x();
        EqualizerSeries& s = m_series[m_primarySeries];
        const double old = s.values[m_wheelPoint];
        // A wheel event moves the value by one step, whatever the size of its turn. At the limit
        // the forced snap returns the old value, and nothing is emitted.
        const double v = snapValue(d < 0 ? old - m_valueStep : old + m_valueStep, true);
        if (v != old) {
            const int point = m_wheelPoint;
            s.values[point] = v;
            s.splineValid = false;
            update();
            emit valueChanged(m_primarySeries, point, old, v, false);
            // The changed value moves the point and its curve under a resting pointer, so the
            // hover record is taken again.
            updateHover(pos);
        }
    }
    // Accepted even without a change, so that a parent does not start scrolling when the value
    // reaches its limit.
    event->accept();
}

void EqualizerWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The plot rectangle and the x positions follow the widget's size.
    invalidateLayout();
    update();
}
