#pragma once
// The dialogs' access to the user settings store.

#include <QSettings>

#include "shell/AppGlobals.h"

// Runs `action` on the application's user settings store; a dialog shown
// without the application's start-up (tests, tools) uses the default store.
template <typename Action>
void WithUserSettings(Action action)
{
    if (gUserSettings != nullptr) {
        action(gUserSettings);
    } else {
        QSettings store;
        action(&store);
    }
}
