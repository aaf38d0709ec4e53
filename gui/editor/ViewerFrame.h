#pragma once

#include <QFrame>

class QMouseEvent;

// The frame around a page's zoom views and viewer toolbar. It announces its
// paints, presses and resizes so the page can draw and serve the side
// buttons over it and the navigator panel can follow its size.
class ViewerFrame : public QFrame {
    Q_OBJECT
public:
    explicit ViewerFrame(QWidget* parent = nullptr);

signals:
    void painted(QWidget* widget);
    // A receiver sets handled to keep the press from the default handling.
    void mousePressed(QWidget* widget, QMouseEvent* event, bool& handled);
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
