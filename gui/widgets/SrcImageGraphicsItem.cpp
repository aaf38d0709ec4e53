/*
 * Draws its scene rectangle by handing each paint request to a borrowed drawer; the bounds are
 * taken from the drawer's image at construction.
 */
#include "widgets/SrcImageGraphicsItem.h"

#include "widgets/AbstractDrawer.h"

#include "core/image/Image.h"

SrcImageGraphicsItem::SrcImageGraphicsItem(AbstractDrawer* d, QGraphicsItem* parent, QGraphicsScene* scene)
    : OwnDrawGraphicsItem(parent, scene), drawer(d)
{
    if (drawer && drawer->srcImage)
        bounds = QRectF(0, 0, double(drawer->srcImage->width), double(drawer->srcImage->height));
}

void SrcImageGraphicsItem::internalDraw(QImage& image, const QRectF& rect, double zoom)
{
    if (drawer)
        drawer->draw(image, rect, zoom);
}
