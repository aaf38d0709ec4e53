#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

// Outlines a rectangle of the image in screen pixels (the line keeps its
// width at every zoom), optionally with two thin frame lines, and can show a
// block of text lines centred under it.
class HintGraphicsItem : public QAbstractGraphicsShapeItem {
public:
    HintGraphicsItem(QGraphicsItem* parent, QGraphicsScene* scene);

    // The view's zoom factor (hides QGraphicsItem's own scaling on purpose:
    // the item draws unscaled).
    void setScale(double zoom);
    void setRect(const QRect& rect);
    void setTextVisible(bool on);
    void setText(const QString& text);
    void setTextColor(const QColor& colour);
    void setTextBackground(const QBrush& brush);
    void setFrameColor(const QColor& colour);
    void setFrameVisible(bool on);

    QRect rect() const { return hintRect; }
    double zoomScale() const { return zoom; }
    bool isTextVisible() const { return textVisible; }
    QString text() const { return hintText; }
    QColor frameColor() const { return frame; }
    bool isFrameVisible() const { return frameVisible; }
    QFont font() const { return textFont; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int margin() const;

    QRect hintRect = QRect(0, 0, 0, 0);
    bool textVisible = false;
    QString hintText;
    QFont textFont;
    QColor textColour;
    QBrush textBackground = QBrush(Qt::NoBrush);
    QColor frame;
    bool frameVisible = false;
    double zoom = 1.0;
};
