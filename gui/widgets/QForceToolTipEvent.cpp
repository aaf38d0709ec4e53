/*
 * Hands the type and both positions unchanged to QHelpEvent.
 */
#include "widgets/QForceToolTipEvent.h"

QForceToolTipEvent::QForceToolTipEvent(Type type, const QPoint& pos, const QPoint& globalPos)
    : QHelpEvent(type, pos, globalPos)
{
}

QForceToolTipEvent::~QForceToolTipEvent() = default;
