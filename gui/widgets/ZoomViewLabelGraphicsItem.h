#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QCoreApplication>
#include <QFont>
#include <QPointF>
#include <QString>

// A one-line caption, white text with a one-pixel black outline, anchored by
// one of its corners (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right)
// to a scene point; drawn in screen pixels at every zoom.
class ZoomViewLabelGraphicsItem : public QAbstractGraphicsShapeItem {
    Q_DECLARE_TR_FUNCTIONS(ZoomViewLabelGraphicsItem)
public:
    ZoomViewLabelGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene);

    void setScale(double zoom);
    void setText(const QString& text);
    void setAnchor(int corner, const QPointF& point);
    // "Original" / "Filtered" without percent (-1), else "N%".
    void setCaption(bool unfiltered, int percent);
    static QString captionText(bool unfiltered, int percent);

    QRectF labelRect(const QString& text) const;
    QRectF maxCaptionRect() const;

    QString text() const { return label; }
    QPointF anchor() const { return anchorPoint; }
    int corner() const { return cornerCode; }
    double zoomScale() const { return zoom; }
    QFont font() const { return labelFont; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString label;
    QPointF anchorPoint = QPointF(0, 0);
    QFont labelFont;
    int cornerCode = 0;
    double zoom = 1.0;
};
