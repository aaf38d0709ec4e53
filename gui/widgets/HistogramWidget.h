#pragma once

#include <QColor>
#include <QWidget>

// A horizontal bar that shows where a value lies within a range.
class HistogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramWidget(QWidget* parent = nullptr);

    // Ignored unless minimum <= value <= maximum.
    void setValue(const QColor& barColor, double minimum, double maximum, double value);

    QColor barColor() const { return m_barColor; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_barColor;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    double m_value = 0.0;
};
