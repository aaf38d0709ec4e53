/*
 * Checks the curve arithmetic and the editor widget built on it. The spline is compared with a
 * second solver written here and with cases that can be worked by hand, such as two points, one
 * point and none. The widget cases take their mouse positions from the widget's own mapping of
 * points and values to pixels, so they hold for whatever plot area it computes. Mouse cases hover
 * first, since the hover decides which point or curve a press or wheel turn acts on.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FormTestUtil.h"
#include "widgets/EqualizerWidget.h"
#include "widgets/NaturalCubicSpline.h"

using namespace formtest;

namespace {

// Second derivatives of the natural spline through (x, y), solved directly
// from the standard tridiagonal system by Gaussian elimination on a dense
// matrix, so that the widget's sweep is checked against a different method.
std::vector<double> SecondDerivatives(const std::vector<double>& x, const std::vector<double>& y)
{
    // The second derivative is zero at both ends of a natural spline, so n points leave n - 2
    // unknowns. Needs at least two points with strictly rising x, as the code divides by the gaps.
    // Column m of each row holds the right-hand side.
    const int n = int(x.size());
    const int m = n - 2;
    std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0.0));
    // Row r belongs to inner point r + 1. For x = 0, 1.5, 4, 5 and y = 2, -1, 3, 0.5 the slopes
    // are -2, 1.6 and -2.5, so the rows are 8, 2.5 | 21.6 and 2.5, 7 | -24.6.
    for (int r = 0; r < m; ++r) {
        const int i = r + 1;
        const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        // The first and last rows leave out the neighbour that is an end point, since its value is
        // zero.
        if (r > 0)
            a[r][r - 1] = h0;
        a[r][r] = 2 * (h0 + h1);
        if (r < m - 1)
            a[r][r + 1] = h1;
        a[r][m] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
    }
    // No row exchange is needed: each diagonal entry is twice the sum of the gaps beside it and so
    // outweighs the rest of its row, which keeps the pivots away from zero.
    for (int c = 0; c < m; ++c)
        for (int r = c + 1; r < m; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k <= m; ++k)
                a[r][k] -= f * a[c][k];
        }
    // Solved from the last row upwards, as a row needs the unknowns after it. Results are stored
    // one place further on, which leaves the first and last entries at zero.
    std::vector<double> M(n, 0.0);
    for (int r = m - 1; r >= 0; --r) {
        double s = a[r][m];
        for (int k = r + 1; k < m; ++k)
            s -= a[r][k] * M[k + 1];
        M[r + 1] = s / a[r][r];
    }
    return M;
}

// Two flat series of five points, at 20 and 80, far enough apart that a position on one curve is
// not taken for the other.
struct FormEqualizerWidget : ::testing::Test {
    EqualizerWidget w;

    void SetUp() override
    {
        w.setFrameShape(QFrame::NoFrame);
        w.resize(260, 220);
        // The changes up to endUpdate are made under the update lock. The calls must be paired,
        // because a locked widget also ignores the mouse and the event tests would then do
        // nothing.
        w.beginUpdate();
        // The counts come first because the parameters and values below are set by series and
        // point index.
        w.setSeriesCount(2);
        w.setPointCount(5);
        w.setValueStep(5);
        EqualizerWidget::VisualParams vp;
        vp.gridColor = QColor(190, 190, 190);
        vp.markerColor = QColor(118, 118, 118);
        vp.gridStep = 25;
        vp.markerValue = 50;
        vp.labelColor = QColor(118, 118, 118);
        vp.labelStep = 50;
        vp.valueFormat = QStringLiteral("%1%");
        vp.barStartColor = Qt::black;
        vp.barEndColor = Qt::white;
        vp.valueTextColor = Qt::black;
        vp.valueHaloColor = Qt::white;
        vp.leftMargin = 2;
        vp.topMargin = 4;
        vp.rightMargin = 2;
        vp.bottomMargin = 4;
        w.setVisualParams(vp);
        EqualizerWidget::SeriesParams a;
        a.emphasizedColor = Qt::red;
        a.normalColor = QColor(255, 160, 160);
        a.barStartColor = Qt::black;
        a.barEndColor = Qt::red;
        w.setSeriesParams(0, a);
        // Starts as a copy of the first series' parameters, so the bar colours are the same; only
        // the curve colours and the emphasis differ.
        EqualizerWidget::SeriesParams b = a;
        b.emphasizedColor = Qt::blue;
        b.normalColor = QColor(160, 160, 255);
        b.emphasized = false;
        w.setSeriesParams(1, b);
        for (int i = 0; i < 5; ++i) {
            EqualizerWidget::ValueColorParams c;
            c.fillColor = Qt::white;
            c.outlineColor = Qt::red;
            w.setValueColorParams(0, i, c);
            w.setValue(0, i, 20);
            w.setValue(1, i, 80);
        }
        w.endUpdate();
        w.show();
    }

    // Gives the pixel of a point's marker at its present value, so it has to be asked again once
    // that value has changed.
    QPoint pointPos(int series, int point)
    {
        return QPoint(int(std::lround(w.pointX(point))), int(std::lround(w.valueToY(w.value(series, point)))));
    }
};

} // namespace

// Values are stored as the minimum plus a whole number of steps, and it is the number of steps
// that is rounded.
TEST(FormEqualizer, SnapsToStepsCountedFromTheMinimumHalvesAwayFromZero)
{
    EqualizerWidget w;
    w.setMinValue(-100);
    w.setValueStep(5);
    w.setSeriesCount(1);
    w.setPointCount(3);
    // 7.5 is 21.5 steps above -100 and goes to 22, which is 10. -12.5 is 17.5 steps and goes to
    // 18, which is -10 and not -15, because the count from the minimum is rounded up. Values
    // outside the range end at 100 or -100.
    const struct {
        double in, stored;
    } cases[] = {{0, 0}, {7, 5}, {7.5, 10}, {-12.5, -10}, {-97.5, -95}, {250, 100}, {-300, -100}};
    for (const auto& c : cases) {
        w.setValue(0, 1, c.in);
        EXPECT_EQ(w.value(0, 1), c.stored) << c.in;
    }
    // Zero carries a plus sign too.
    EXPECT_EQ(w.valueText(0), QStringLiteral("+0"));
    EXPECT_EQ(w.valueText(-5), QStringLiteral("-5"));
    EqualizerWidget::VisualParams vp;
    vp.valueFormat = QStringLiteral("%1%");
    w.setVisualParams(vp);
    EXPECT_EQ(w.valueText(0), QStringLiteral("+0%"));
    EXPECT_EQ(w.valueText(12.5), QStringLiteral("+12.5%"));

    // A new step re-snaps every value; a raised minimum lifts the values
    // below it.
    w.setValue(0, 0, 35);
    // 35 is 6.75 steps of 20 above -100, so it becomes step 7, which is 40.
    w.setValueStep(20);
    EXPECT_EQ(w.value(0, 0), 40);
    w.setMinValue(50);
    EXPECT_EQ(w.value(0, 0), 50);
    // This point was never set and is lifted to the new minimum like the others.
    EXPECT_EQ(w.value(0, 2), 50);
    // Zero and negative steps are refused, and the step of 20 stays.
    w.setValueStep(0);
    w.setValueStep(-3);
    EXPECT_EQ(w.valueStep(), 20);
}

// The gaps are uneven, so a mix-up of neighbouring gaps in the build would show in the
// coefficients.
TEST(FormEqualizer, SplineCoefficientsMatchAnIndependentlySolvedSystem)
{
    const std::vector<double> x = {0, 1.5, 4, 5}, y = {2, -1, 3, 0.5};
    NaturalCubicSpline s;
    s.build(x.data(), y.data(), 4);
    const std::vector<double> M = SecondDerivatives(x, y);
    for (int j = 0; j < 3; ++j) {
        const double h = x[j + 1] - x[j];
        EXPECT_NEAR(s.a()[j], y[j], 1e-9);
        EXPECT_NEAR(s.c()[j], M[j] / 2, 1e-9) << j;
        EXPECT_NEAR(s.d()[j], (M[j + 1] - M[j]) / (6 * h), 1e-9) << j;
        // With slope s and gap h, the linear coefficient is s - h * (2 * M[j] + M[j + 1]) / 6.
        // Together with the other three it makes interval j end exactly at the next point, which
        // the last check confirms.
        EXPECT_NEAR(s.b()[j], (y[j + 1] - y[j]) / h - h * (2 * M[j] + M[j + 1]) / 6, 1e-9) << j;
        EXPECT_NEAR(s.evaluate(x[j + 1]), y[j + 1], 1e-9);
    }
    // Past the last knot the last interval extends; nothing is read from
    // the coefficient-free last slot.
    EXPECT_TRUE(std::isfinite(s.evaluate(7.0)));
    // Left of the first point the first interval is continued: the offset is -1, so the odd powers
    // change their sign.
    EXPECT_NEAR(s.evaluate(-1.0), s.a()[0] - s.b()[0] + s.c()[0] - s.d()[0], 1e-9);

    // Two points give a straight line of slope (45 - 5) / (30 - 10) = 2, hence 5 + 2 * 10 = 25 at
    // 20 and 5 + 2 * 30 = 65 at 40. The same object is built again, so nothing of the four-point
    // curve may remain.
    const std::vector<double> x2 = {10, 30}, y2 = {5, 45};
    s.build(x2.data(), y2.data(), 2);
    EXPECT_NEAR(s.b()[0], 2.0, 1e-12);
    EXPECT_EQ(s.c()[0], 0.0);
    EXPECT_EQ(s.d()[0], 0.0);
    EXPECT_NEAR(s.evaluate(20), 25.0, 1e-12);
    EXPECT_NEAR(s.evaluate(40), 65.0, 1e-12);

    // One point makes a constant curve. With no points the result is 0, and the null arrays must
    // not be read.
    const double one = 42;
    s.build(x2.data(), &one, 1);
    EXPECT_EQ(s.evaluate(-5), 42.0);
    EXPECT_EQ(s.evaluate(500), 42.0);
    s.build(nullptr, nullptr, 0);
    EXPECT_EQ(s.evaluate(1), 0.0);
}

TEST(FormEqualizer, StepShapedSeriesOvershootsAndIsCutAtThePlot)
{
    const std::vector<double> x = {0, 10, 20, 30}, y = {0, 0, 100, 100};
    NaturalCubicSpline s;
    s.build(x.data(), y.data(), 4);
    // The inner second derivatives are 2 and -2 here, so the first interval is t^3 / 30 - 10 * t /
    // 3, which falls to about -12.8 near t = 5.8. The last interval mirrors it and rises to about
    // 112.8.
    double lowFirst = 0, highLast = 100;
    for (double t = 0; t <= 10; t += 0.25)
        lowFirst = std::min(lowFirst, s.evaluate(t));
    for (double t = 20; t <= 30; t += 0.25)
        highLast = std::max(highLast, s.evaluate(t));
    EXPECT_LT(lowFirst, -1.0);
    EXPECT_GT(highLast, 101.0);

    // In the widget every end value lies within the range, so the curve is
    // cut at the plot: no curve pixel outside the plot rectangle's rows.
    EqualizerWidget w;
    w.setFrameShape(QFrame::NoFrame);
    w.resize(200, 160);
    w.setSeriesCount(1);
    w.setPointCount(4);
    EqualizerWidget::SeriesParams p;
    // Both colours are the same red, so the pixel count does not depend on whether the series is
    // emphasized.
    p.emphasizedColor = Qt::red;
    p.normalColor = Qt::red;
    w.setSeriesParams(0, p);
    for (int i = 0; i < 4; ++i)
        w.setValue(0, i, y[i]);
    const QRect plot = w.plotRect();
    const QImage img = w.grab().toImage();
    Dump(&w, "equalizer_step");
    int redAbove = 0, redBelow = 0, redInside = 0;
    // Looks at the plot's columns over the full height of the image. One row above the plot and
    // two below it are tolerated; red beyond them means that the curve was not cut.
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = plot.left(); xx <= plot.right(); ++xx) {
            const QColor c = img.pixelColor(xx, yy);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                if (yy < plot.top() - 1)
                    ++redAbove;
                else if (yy > plot.bottom() + 2)
                    ++redBelow;
                else
                    ++redInside;
            }
        }
    // Without this check a curve that was not painted at all would pass.
    EXPECT_GT(redInside, 0);
    EXPECT_EQ(redAbove, 0);
    EXPECT_EQ(redBelow, 0);
}

TEST_F(FormEqualizerWidget, ClampToMaxOffKeepsOwnerValuesButMouseClamps)
{
    w.setPrimarySeries(0);
    // With clamping off, setValue stores 150 as given. The limit still holds for the wheel and for
    // dragging.
    w.setClampToMax(false);
    w.setValue(0, 2, 150);
    EXPECT_EQ(w.value(0, 2), 150);
    w.setValue(0, 3, 100);

    // The wheel over point 3 (at the maximum) cannot go higher.
    QSignalSpy changed(&w, &EqualizerWidget::valueChanged);
    const QPoint p3 = pointPos(0, 3);
    // The wheel acts on the point found by the last hover, so the pointer is moved there before it
    // is turned.
    Move(&w, p3);
    ASSERT_EQ(w.wheelPoint(), 3);
    Wheel(&w, p3, 120);
    EXPECT_EQ(w.value(0, 3), 100);
    EXPECT_EQ(changed.count(), 0);
    Wheel(&w, p3, -120);
    EXPECT_EQ(w.value(0, 3), 95);
    ASSERT_EQ(changed.count(), 1);
    // The arguments are series, point, old value, new value and whether a drag is still going on.
    // A wheel turn is finished at once, so the last is false.
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(changed[0][1].toInt(), 3);
    EXPECT_EQ(changed[0][2].toDouble(), 100);
    EXPECT_EQ(changed[0][3].toDouble(), 95);
    EXPECT_FALSE(changed[0][4].toBool());

    // Dragging the point above the maximum stops at the maximum; the
    // marker of the over-range point sits on the top edge.
    const QPoint p2 = pointPos(0, 2);
    const QRect plot = w.plotRect();
    // The stored 150 lies above the plot, so the marker is looked for at the point's column on the
    // top edge.
    const QPoint marker(p2.x(), plot.top());
    Move(&w, marker);
    ASSERT_EQ(w.hoverPoint(), 2);
    Press(&w, marker);
    // A height of 1 is above the plot and asks for more than the maximum. The drag brings the 150
    // down to 100 rather than leaving it.
    Move(&w, QPoint(marker.x(), 1), true);
    EXPECT_EQ(w.value(0, 2), 100);
    Release(&w, QPoint(marker.x(), 1));
    Dump(&w, "equalizer_clamp");

    // Switching clamping on lowers what the owner set above the maximum.
    w.setValue(0, 4, 130);
    w.setClampToMax(true);
    EXPECT_EQ(w.value(0, 4), 100);
}

// A press alone reports nothing. Moves report values in progress, and the release reports the
// final one.
TEST_F(FormEqualizerWidget, DragReportsProgressThenTheFinalValue)
{
    QSignalSpy changed(&w, &EqualizerWidget::valueChanged);
    const QPoint p = pointPos(0, 1);
    Move(&w, p);
    ASSERT_EQ(w.hoverSeries(), 0);
    ASSERT_EQ(w.hoverPoint(), 1);
    Press(&w, p);
    EXPECT_TRUE(w.isDragging());
    EXPECT_EQ(changed.count(), 0);
    const QPoint target(p.x(), int(std::lround(w.valueToY(60))));
    Move(&w, target, true);
    Dump(&w, "equalizer_drag");
    Release(&w, target);
    EXPECT_FALSE(w.isDragging());
    // At least one report for the move and one for the release; the exact number of moves reported
    // is left open.
    ASSERT_GE(changed.count(), 2);
    const QList<QVariant> first = changed.first();
    EXPECT_EQ(first[0].toInt(), 0);
    EXPECT_EQ(first[1].toInt(), 1);
    EXPECT_EQ(first[2].toDouble(), 20);
    EXPECT_TRUE(first[4].toBool());
    const QList<QVariant> last = changed.last();
    // Old and new are both 60, because the move had already stored the value before the release.
    EXPECT_EQ(last[2].toDouble(), 60);
    EXPECT_EQ(last[3].toDouble(), 60);
    EXPECT_FALSE(last[4].toBool());
    EXPECT_EQ(w.value(0, 1), 60);
}

TEST_F(FormEqualizerWidget, ClicksOnCurvesAndEmptySpace)
{
    QSignalSpy clicked(&w, &EqualizerWidget::seriesGraphClicked);
    const QRect plot = w.plotRect();
    // Between points 0 and 1 both curves are flat: series 0 at 20, 1 at 80.
    const int x = int((w.pointX(0) + w.pointX(1)) / 2);
    const QPoint empty(x, int(std::lround(w.valueToY(50))));
    const QPoint onA(x, int(std::lround(w.valueToY(20))));
    const QPoint onB(x, int(std::lround(w.valueToY(80))));
    ASSERT_TRUE(plot.contains(empty));

    Move(&w, empty);
    Press(&w, empty);
    Release(&w, empty);
    ASSERT_EQ(clicked.count(), 1);
    // A click on empty space is reported as series -1.
    EXPECT_EQ(clicked[0][0].toInt(), -1);

    Move(&w, onA);
    EXPECT_EQ(w.hoverSeries(), 0);
    Press(&w, onA);
    // Pressed on one curve and released on the other: the hover follows the pointer, but this is
    // no click on either.
    Move(&w, onB, true);
    EXPECT_EQ(w.hoverSeries(), 1);
    Release(&w, onB);
    EXPECT_EQ(clicked.count(), 1);

    Move(&w, onB);
    Press(&w, onB);
    Release(&w, onB);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[1][0].toInt(), 1);
}

TEST_F(FormEqualizerWidget, PrimarySeriesIsKeptDuringADragAndDroppedWithItsSeries)
{
    w.setPrimarySeries(1);
    EXPECT_EQ(w.primarySeries(), 1);
    w.setPrimarySeries(2);  // no such series
    w.setPrimarySeries(-2); // below -1
    EXPECT_EQ(w.primarySeries(), 1);
    const QPoint p = pointPos(0, 2);
    Move(&w, p);
    // Series 0 can be dragged although series 1 is the primary one.
    Press(&w, p);
    ASSERT_TRUE(w.isDragging());
    // Ignored while the drag lasts; the same call takes effect after the release.
    w.setPrimarySeries(0);
    EXPECT_EQ(w.primarySeries(), 1);
    Release(&w, p);
    w.setPrimarySeries(0);
    EXPECT_EQ(w.primarySeries(), 0);
    w.setSeriesCount(3);
    // The points of an added series start at the minimum.
    EXPECT_EQ(w.value(2, 4), w.minValue());
    w.setSeriesCount(0);
    EXPECT_EQ(w.primarySeries(), -1);
    // Painting has to cope with a widget that holds no series.
    EXPECT_FALSE(w.grab().isNull());
}

// The same moves would hover, drag and turn the wheel on an unlocked widget. The checks come after
// endUpdate, so they also show that nothing is caught up on when the lock ends.
TEST_F(FormEqualizerWidget, LockedWidgetIgnoresTheMouse)
{
    w.setPrimarySeries(0);
    QSignalSpy changed(&w, &EqualizerWidget::valueChanged);
    QSignalSpy clicked(&w, &EqualizerWidget::seriesGraphClicked);
    const QPoint p = pointPos(0, 1);
    w.beginUpdate();
    Move(&w, p);
    Press(&w, p);
    Move(&w, QPoint(p.x(), p.y() - 40), true);
    Release(&w, QPoint(p.x(), p.y() - 40));
    Wheel(&w, p, 120);
    w.endUpdate();
    EXPECT_EQ(w.value(0, 1), 20);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(w.isDragging());
}

TEST(FormEqualizer, EmptyRangesAreRefusedAndSinglePointsPaint)
{
    EqualizerWidget w;
    w.resize(120, 90);
    w.setSeriesCount(1);
    w.setPointCount(1);
    EqualizerWidget::VisualParams vp;
    vp.gridStep = 10;
    vp.labelStep = 50;
    w.setVisualParams(vp);
    // The minimum must stay below the maximum. A refused call leaves the old limit, so the mapping
    // from values to pixels never has an empty range.
    w.setMinValue(100); // equal to the maximum: refused
    EXPECT_EQ(w.minValue(), 0);
    w.setMaxValue(0); // equal to the minimum: refused
    EXPECT_EQ(w.maxValue(), 100);
    w.setMinValue(150);
    EXPECT_EQ(w.minValue(), 0);
    w.setValue(0, 0, 40);
    EXPECT_TRUE(std::isfinite(w.valueToY(50)));
    w.show();
    const QImage img = w.grab().toImage();
    EXPECT_FALSE(img.isNull());
    const QPoint p(int(std::lround(w.pointX(0))), int(std::lround(w.valueToY(40))));
    Move(&w, p);
    EXPECT_EQ(w.hoverPoint(), 0);
    // With a single point the curve is constant, so 30 pixels to the right it is still 40.
    EXPECT_NEAR(w.spline(0).evaluate(w.pointX(0) + 30), 40.0, 1e-12);
    Dump(&w, "equalizer_single");
}
