/*
 * Keeps one selection item in step with the profiling area. Changes of selection, size limits or
 * automatic colours pass through updateSelectionPens(), which picks the pen by size and hands it
 * to the item. The item hangs below the image item, so setSrcImage() has to move it from the old
 * image to the new one.
 */
#include "widgets/ProfilePageView.h"

#include "widgets/HintGraphicsItem.h"
#include "widgets/SrcImageGraphicsItem.h"

ProfilePageView::ProfilePageView(QWidget* parent) : ZoomSelectView(parent)
{
    m_selectionPen.setJoinStyle(Qt::MiterJoin);
    m_framePen.setWidth(1);
    m_framePen.setCosmetic(true);
    m_selectionItem = new HintGraphicsItem(nullptr, scene());
    m_selectionItem->setPen(m_selectionPen);
    m_selectionItem->setBrush(m_selectionBrush);
    m_selectionItem->hide();
}

// Text and colours are set before the hint becomes visible; hideHint() leaves them in place.
void ProfilePageView::showHint(const QColor& textColor, const QColor& backgroundColor, const QString& text)
{
    m_selectionItem->setText(text);
    m_selectionItem->setTextColor(textColor);
    m_selectionItem->setTextBackground(QBrush(backgroundColor));
    m_selectionItem->setTextVisible(true);
}

void ProfilePageView::hideHint()
{
    m_selectionItem->setTextVisible(false);
}

void ProfilePageView::setAutoSelectionColor(const QColor& colour)
{
    m_autoSelectionColor = colour;
    updateSelectionPens();
}

void ProfilePageView::setAutoSelectionFrameColor(const QColor& colour)
{
    m_autoSelectionFrameColor = colour;
    updateSelectionPens();
}

QColor ProfilePageView::selectionColor() const
{
    return m_selectionPen.color();
}

void ProfilePageView::addSizeLimit(const SizeLimit& limit)
{
    ZoomSelectView::addSizeLimit(limit);
    updateSelectionPens();
}

void ProfilePageView::clearSizeLimits()
{
    ZoomSelectView::clearSizeLimits();
    updateSelectionPens();
}

void ProfilePageView::onSelectionChanged(Bool inProgress)
{
    ZoomSelectView::onSelectionChanged(inProgress);
    m_selectionItem->setVisible(m_hasSelection);
    m_selectionItem->setRect(m_selection);
    updateSelectionPens();
}

// The first limit that is at least as large as the selection in either direction wins, so the
// order of the list matters: with limits of 64 x 64 and 128 x 128, a 100 x 50 area takes the
// first.
void ProfilePageView::updateSelectionPens()
{
    const SizeLimit* limit = nullptr;
    for (const SizeLimit& l : m_sizeLimits)
        if (l.width >= m_selection.width() || l.height >= m_selection.height()) {
            limit = &l;
            break;
        }
    Qt::PenStyle style = Qt::SolidLine;
    int width = 1;
    // An automatically found area keeps its own colour whatever its size; a limit then changes
    // just the line style and width.
    QColor colour = m_autoSelection ? m_autoSelectionColor : QColor(255, 15, 15, 127);
    if (limit) {
        style = Qt::PenStyle(limit->penStyle);
        width = limit->penWidth;
        colour = m_autoSelection ? m_autoSelectionColor : limit->penColor;
    }
    if (m_selectionPen.style() == style && m_selectionPen.width() == width && m_selectionPen.color() == colour)
        return;
    m_selectionPen.setStyle(style);
    m_selectionPen.setWidth(width);
    m_selectionPen.setColor(colour);
    if (limit && limit->drawFrame) {
        m_framePen.setStyle(Qt::SolidLine);
        m_framePen.setColor(m_autoSelection ? m_autoSelectionFrameColor : limit->frameColor);
    } else {
        // The frame pen is not drawn with here; its NoPen style records that the item's frame is
        // to be hidden.
        m_framePen.setStyle(Qt::NoPen);
    }
    m_selectionItem->setPen(m_selectionPen);
    m_selectionItem->setFrameColor(m_framePen.color());
    m_selectionItem->setFrameVisible(m_framePen.style() != Qt::NoPen);
}

void ProfilePageView::updateCaption()
{
    ZoomSelectView::updateCaption();
    m_selectionItem->setScale(zoomFactor());
}

void ProfilePageView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect)
{
    // Detached first, because deleting the old image item would delete its children too.
    m_selectionItem->setParentItem(nullptr);
    ZoomSelectView::setSrcImage(src, mask, maskRect);
    if (imageItem()) {
        m_selectionItem->setParentItem(imageItem());
        m_selectionItem->setZValue(2);
    }
}
