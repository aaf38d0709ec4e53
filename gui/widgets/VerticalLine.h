#pragma once

#include <QColor>
#include <QFrame>

// An etched vertical separator: two one-pixel lines in the style's frame
// colours, light on the left when raised, dark on the left otherwise.
class VerticalLine : public QFrame
{
    Q_OBJECT

public:
    explicit VerticalLine(QWidget* parent = nullptr);

    // -1: the widget's height.
    int lineHeight = -1;

public slots:
    void onStylistStyleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_lightLineColor;
    QColor m_darkLineColor;
};
