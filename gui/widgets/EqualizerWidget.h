#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QRect>
#include <QString>
#include <vector>

#include "widgets/NaturalCubicSpline.h"

// A framed plot of several series of values over a row of equally spaced
// points, each drawn as a natural cubic spline on a square grid. The user
// drags the points of emphasized series up and down and steps the points of
// the primary series with the wheel. The widget knows nothing of what the
// values mean: its owner sets range, step, series, points, values and every
// colour, and listens to valueChanged and seriesGraphClicked.
class EqualizerWidget : public QFrame
{
    Q_OBJECT

public:
    struct ValueColorParams {
        QColor fillColor;
        QColor outlineColor;
        int size = 3; // half the side of the marker square
    };

    struct SeriesParams {
        QColor emphasizedColor;
        QColor normalColor;
        QColor barStartColor;
        QColor barEndColor;
        bool emphasized = true;
        bool visible = true;
    };

    struct VisualParams {
        QColor gridColor;
        QColor markerColor;
        double gridStep = 0.0;
        double markerValue = -1.0;
        int leftMargin = 0;
        int topMargin = 0;
        int rightMargin = 0;
        int bottomMargin = 0;
        int plotSpacing = 4;
        QColor labelColor;
        double labelStep = 0.0;
        QString valueFormat = QStringLiteral("%1");
        QColor barStartColor;
        QColor barEndColor;
        QColor valueTextColor;
        QColor valueHaloColor;
    };

    struct EqualizerSeries {
        bool splineValid = false;
        std::vector<double> values;
        std::vector<ValueColorParams> valueColors;
        NaturalCubicSpline spline;
        SeriesParams params;
    };

    explicit EqualizerWidget(QWidget* parent = nullptr);

    void beginUpdate();
    void endUpdate();

    void setSeriesCount(int count);
    int seriesCount() const { return int(m_series.size()); }
    void setPrimarySeries(int index);
    int primarySeries() const { return m_primarySeries; }
    void setSeriesParams(int series, const SeriesParams& params);
    SeriesParams seriesParams(int series) const;
    void setPointCount(int count);
    int pointCount() const { return m_pointCount; }
    void setMinValue(double value);
    double minValue() const { return m_minValue; }
    void setMaxValue(double value);
    double maxValue() const { return m_maxValue; }
    void setClampToMax(bool on);
    bool clampToMax() const { return m_clampToMax; }
    void setValueStep(double step);
    double valueStep() const { return m_valueStep; }
    void setValue(int series, int point, double value);
    double value(int series, int point) const;
    void setValueColorParams(int series, int point, const ValueColorParams& params);
    ValueColorParams valueColorParams(int series, int point) const;
    void setVisualParams(const VisualParams& params);
    VisualParams visualParams() const { return m_visual; }

    // The value the widget stores for v: minimum + k x step, limited as the
    // clamp flags say (force limits to both ends).
    double snapValue(double v, bool force) const;
    // The text shown for a value: "+0", "-5", "+100"... put into the value
    // format.
    QString valueText(double v) const;

    // Geometry after the layout is current (for the owner's and tests'
    // placement of things over the plot).
    QRect plotRect();
    double pointX(int point);
    double valueToY(double v) const;
    double yToValue(double y) const;
    const NaturalCubicSpline& spline(int series);
    int hoverSeries() const { return m_hoverSeries; }
    int hoverPoint() const { return m_hoverPoint; }
    int wheelPoint() const { return m_wheelPoint; }
    bool isDragging() const { return m_dragging; }

signals:
    void valueChanged(int series, int point, double oldValue, double newValue, bool inProgress);
    void seriesGraphClicked(int series);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect marginRect() const;
    QRect computePlotRect() const;
    void updateLayout();
    void updateHover(const QPoint& pos);
    void invalidateLayout();
    void repaintUnlessLocked();
    void setCursorShape(Qt::CursorShape shape);
    double clampedValue(double v) const;
    void paintCurve(class QPainter& p, const EqualizerSeries& s, const QRect& plot);

    int m_primarySeries = -1;
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_valueStep = 1.0;
    bool m_clampToMin = true;
    bool m_clampToMax = true;
    int m_pointCount = 0;
    VisualParams m_visual;
    QList<EqualizerSeries> m_series;
    std::vector<double> m_pointX;
    bool m_layoutValid = true;
    int m_updateLock = 0;
    int m_labelWidth = 0;
    QFont m_font;
    int m_barHeight = 6;
    int m_pointHitRadius = 6;
    int m_curveHitDistance = 3;
    bool m_dragging = false;
    int m_hoverSeries = -1;
    int m_hoverPoint = -1;
    int m_wheelPoint = -1;
    int m_pressedSeries = -1;
    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
};
