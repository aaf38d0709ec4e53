#include "widgets/WidgetResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterWidgetIcons() { Q_INIT_RESOURCE(widget_icons); }

void InitWidgetResources()
{
    static const bool registered = (RegisterWidgetIcons(), true);
    (void)registered;
}
