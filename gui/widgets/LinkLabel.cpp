/*
 * Reports a click on left-button release; releasing outside the label does nothing, so dragging
 * off cancels it.
 */
#include "widgets/LinkLabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit linkActivated(toolTip());
}
