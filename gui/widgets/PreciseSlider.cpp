/*
 * Maps the positions of a QSlider, counted from 0, to an integer range with its own minimum and
 * step. The setters keep the range a whole number of steps and carry the current value over, and
 * sliderChange reports each new position as a precise value.
 */
#include "widgets/PreciseSlider.h"

#include <QWheelEvent>

#include <algorithm>

PreciseSlider::PreciseSlider(QWidget* parent) : QSlider(parent) { init(); }

PreciseSlider::PreciseSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) { init(); }

void PreciseSlider::init()
{
    m_preciseMinimum = minimum();
    m_preciseMaximum = maximum();
    setFocusPolicy(Qt::WheelFocus);
}

int PreciseSlider::preciseValue() const { return m_preciseMinimum + value() * m_step; }

void PreciseSlider::setPreciseValue(int v)
{
    v = std::clamp(v, m_preciseMinimum, m_preciseMaximum);
    // The clamp makes the difference non-negative, so the division rounds down: in -100 to 100 by
    // 5, 53 gives 153 / 5 = 30, which reads back as 50. The 64-bit subtraction avoids overflow in
    // wide ranges.
    setValue(int((int64_t(v) - m_preciseMinimum) / m_step));
}

void PreciseSlider::setPreciseStep(int s)
{
    const int64_t width = int64_t(m_preciseMaximum) - m_preciseMinimum;
    if (s <= 0 || width % s != 0)
        return;
    // Read before m_step changes, because preciseValue() depends on it.
    const int current = preciseValue();
    m_step = s;
    setMaximum(int(width / s));
    setPreciseValue(current);
}

void PreciseSlider::setPreciseMinimum(int m)
{
    const int64_t width = int64_t(m_preciseMaximum) - m;
    if (m > m_preciseMaximum || width % m_step != 0)
        return;
    const int current = preciseValue();
    m_preciseMinimum = m;
    setMaximum(int(width / m_step));
    setPreciseValue(current);
}

void PreciseSlider::setPreciseMaximum(int m)
{
    const int64_t width = int64_t(m) - m_preciseMinimum;
    if (m < m_preciseMinimum || width % m_step != 0)
        return;
    const int current = preciseValue();
    m_preciseMaximum = m;
    setMaximum(int(width / m_step));
    setPreciseValue(current);
}

void PreciseSlider::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    // One step per event, however large the delta; setPreciseValue stops it at the ends.
    setPreciseValue(d > 0 ? preciseValue() + m_step : preciseValue() - m_step);
    event->accept();
}

void PreciseSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change == SliderValueChange)
        emit preciseValueChanged(preciseValue());
}
