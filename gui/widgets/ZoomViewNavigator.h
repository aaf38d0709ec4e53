#pragma once

#include "widgets/Bool.h"

#include "core/image/Image.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class ZoomView;

// A small framed thumbnail of a view's whole source image: the part the view
// shows is a translucent red box, the view's selection is outlined, a click
// or drag moves the view and the wheel zooms it.
class ZoomViewNavigator : public QFrame {
    Q_OBJECT
public:
    explicit ZoomViewNavigator(QWidget* parent = nullptr);
    ~ZoomViewNavigator() override;

    void setZoomView(ZoomView* view);
    void setSrcImage(const Image* image);

    ZoomView* zoomView() const { return m_view; }
    QSize thumbnailSize() const;
    double thumbnailScale() const { return m_thumbScale; }
    double displayScale() const { return m_displayScale; }
    QRect imageRect() const { return m_imageRect; }
    QRect visibleBox() const { return m_visibleBox; }
    QRect selectionBox() const { return m_selectionBox; }
    bool hasRenderedImage() const { return !m_rendered.isNull(); }

signals:
    void zoomedIn();
    void zoomedOut();

public slots:
    void onZoomViewSrcImageChanged(const Image* image);
    void onZoomViewVisibleAreaChanged(Bool busy);
    void onZoomViewSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateDisplay();
    QRect scaledBox(const QRectF& area) const;
    void updateCursor();
    void scrollViewTo(const QPoint& pos);
    // Repaints the union of two boxes, placed on the image and grown by one.
    void repaintBoxes(const QRect& a, const QRect& b);

    QPointer<ZoomView> m_view;
    QList<QMetaObject::Connection> m_connections;
    Image m_thumbnail;
    Image m_display;
    QImage m_rendered;
    QRect m_imageRect;
    QRect m_visibleBox;
    QRect m_selectionBox = QRect(0, 0, -1, -1);
    QColor m_selectionColour = QColor(0, 0, 0, 0);
    double m_thumbWidth = 0;
    double m_thumbHeight = 0;
    double m_thumbScale = 1.0;
    double m_displayScale = 1.0;
    bool m_dragging = false;
    QPoint m_grab;
    QPoint m_lastMousePos;
};
