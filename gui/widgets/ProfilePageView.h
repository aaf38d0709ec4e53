#pragma once

#include "widgets/ZoomSelectView.h"

#include <QBrush>
#include <QPen>

class HintGraphicsItem;

// The profiling page's view: the profiling area as a selection whose pen
// tells by its size how suitable it is, with separate colours for an area
// found automatically, and an optional hint under it.
class ProfilePageView : public ZoomSelectView {
    Q_OBJECT
public:
    explicit ProfilePageView(QWidget* parent = nullptr);

    void showHint(const QColor& textColor, const QColor& backgroundColor, const QString& text);
    void hideHint();
    void setAutoSelectionColor(const QColor& colour);
    void setAutoSelectionFrameColor(const QColor& colour);
    QColor selectionColor() const override;
    void addSizeLimit(const ZoomSelectView::SizeLimit& limit) override;
    void clearSizeLimits() override;
    void updateCaption() override;
    void setSrcImage(const Image* src, const Image* mask = nullptr, const QRect& maskRect = QRect()) override;

    QPen selectionPen() const { return m_selectionPen; }
    QPen framePen() const { return m_framePen; }
    HintGraphicsItem* selectionItem() const { return m_selectionItem; }

public slots:
    void onSelectionChanged(Bool inProgress) override;

private:
    void updateSelectionPens();

    HintGraphicsItem* m_selectionItem = nullptr;
    QPen m_selectionPen;
    QBrush m_selectionBrush = QBrush(Qt::NoBrush);
    QColor m_autoSelectionColor;
    QPen m_framePen;
    QColor m_autoSelectionFrameColor;
};
