/*
 * Draws a bar whose length is the value's share of its range. setValue stores the range and
 * schedules the repaint; until a range of positive width is set, nothing is drawn.
 */
#include "widgets/HistogramWidget.h"

#include <QPainter>

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent) {}

void HistogramWidget::setValue(const QColor& barColor, double minimum, double maximum, double value)
{
    // Written as a negated test so that NaN is rejected too; the previous state then stays.
    if (!(minimum <= value && value <= maximum))
        return;
    m_barColor = barColor;
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    update();
}

void HistogramWidget::paintEvent(QPaintEvent*)
{
    if (!(m_maximum - m_minimum > 0.0))
        return;
    QPainter p(this);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(m_barColor.isValid() ? QBrush(m_barColor) : QBrush(Qt::NoBrush));
    // At width 101, the value 50 in 0 to 200 gives 0.25 * 100 = 25.
    const int w = int((m_value - m_minimum) / (m_maximum - m_minimum) * (width() - 1));
    p.drawRect(0, 0, w, height() - 1);
}
