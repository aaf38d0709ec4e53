/*
 * Chooses on every call, so callers switch to gOptions once it is set.
 */
#include "tasks/QueueDefaults.h"

#include "app/AppGlobals.h"
#include "app/DovrinOptions.h"

DovrinOptions& QueueFallbackDefaults()
{
    static DovrinOptions options;
    return options;
}

const DovrinOptions& QueueDefaults()
{
    return gOptions != nullptr ? *gOptions : QueueFallbackDefaults();
}
