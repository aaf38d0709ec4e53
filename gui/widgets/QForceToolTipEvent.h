#pragma once

#include <QHelpEvent>

// A tool-tip event of its own class, sent (with type QEvent::ToolTip) to a
// button to show its tool tip at once rather than after the hover delay.
// Receivers treat it as the toolkit's tool-tip event.
class QForceToolTipEvent : public QHelpEvent
{
public:
    QForceToolTipEvent(Type type, const QPoint& pos, const QPoint& globalPos);
    ~QForceToolTipEvent() override;
};
