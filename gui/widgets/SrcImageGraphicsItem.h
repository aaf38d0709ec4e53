#pragma once

#include "widgets/OwnDrawGraphicsItem.h"

class AbstractDrawer;

// The image of a zoomable view: one scene unit per source pixel, pixels from
// the view's drawer (borrowed; the view owns it).
class SrcImageGraphicsItem : public OwnDrawGraphicsItem {
public:
    SrcImageGraphicsItem(AbstractDrawer* drawer, QGraphicsItem* parent, QGraphicsScene* scene);

    void internalDraw(QImage& image, const QRectF& rect, double zoom) override;

private:
    AbstractDrawer* drawer;
};
