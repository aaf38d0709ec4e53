#pragma once

#include <QGraphicsItem>

class QImage;

// A graphics item that renders the exposed part of itself into an off-screen
// image at device resolution and blits it unscaled, so the pixels on screen
// are exactly the ones the subclass computed (no smoothing, no cache).
class OwnDrawGraphicsItem : public QGraphicsItem {
public:
    // Added to `scene` when it has no parent item.
    OwnDrawGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Fills `image` (Format_RGB32, the device size of the area) with the
    // scene area `rect` at `zoom` device pixels per scene unit.
    virtual void internalDraw(QImage& image, const QRectF& rect, double zoom) = 0;

protected:
    QRectF bounds;
};
