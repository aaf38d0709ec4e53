/*
 * Gives all these events one shared type number, kept in a function-local static.
 */
#include "tasks/AutoRemoveEvent.h"

#include "widgets/GuiHelpers.h"

QEvent::Type AutoRemoveEvent::eventType()
{
    static int type = 0;
    RegisterEventTypeOnce(type);
    return QEvent::Type(type);
}

AutoRemoveEvent::AutoRemoveEvent(QueueTask* t, int s) : QEvent(eventType()), task(t), serial(s) {}
