#pragma once

#include <QString>

class BaseFiltrationTaskEditorForm;
class QAction;

// The main window's menu action with the given text (as the menu builds
// it, with its "&" marks), or null when the window has no such action, for
// instance no main menu at all.
QAction* FindMainMenuAction(BaseFiltrationTaskEditorForm* form, const QString& text);
