/*
 * Paints a two-pixel separator from the frame colours of the application's stylist, refetching
 * them whenever a style is applied.
 */
#include "widgets/VerticalLine.h"

#include <QPainter>

#include "widgets/ApplicationStylist.h"

VerticalLine::VerticalLine(QWidget* parent) : QFrame(parent)
{
    // Called once by hand, because the signal connected below only reports later style changes.
    onStylistStyleChanged();
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &VerticalLine::onStylistStyleChanged);
}

void VerticalLine::onStylistStyleChanged()
{
    ApplicationStylist::frameLineColors(palette(), m_darkLineColor, m_lightLineColor);
    update();
}

void VerticalLine::paintEvent(QPaintEvent*)
{
    const int h = lineHeight == -1 ? height() : lineHeight;
    const bool raised = frameShadow() == QFrame::Raised;
    QPainter p(this);
    p.setPen(raised ? m_lightLineColor : m_darkLineColor);
    // drawLine includes both end points: a height of 10 covers rows 0 to 9.
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(raised ? m_darkLineColor : m_lightLineColor);
    p.drawLine(1, 0, 1, h - 1);
}
