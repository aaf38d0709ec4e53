#pragma once

#include <QSlider>

// A slider whose positions stand for the values minimum, minimum + step,
// ..., maximum of an integer range of its own, so that a slider can run from
// -100 to 100 in steps of 5. The slider's own range is 0 .. (maximum -
// minimum) / step; its single and page steps count positions.
class PreciseSlider : public QSlider
{
    Q_OBJECT

public:
    explicit PreciseSlider(QWidget* parent = nullptr);
    explicit PreciseSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    int preciseValue() const;
    int preciseMinimum() const { return m_preciseMinimum; }
    int preciseMaximum() const { return m_preciseMaximum; }
    int preciseStep() const { return m_step; }

    // Limited to the range; a value between two steps goes to the lower one.
    void setPreciseValue(int v);
    // Each refused unless the range stays a whole number of steps.
    void setPreciseStep(int s);
    void setPreciseMinimum(int m);
    void setPreciseMaximum(int m);

signals:
    void preciseValueChanged(int value);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void init();

    int m_step = 1;
    int m_preciseMinimum = 0;
    int m_preciseMaximum = 99;
};
