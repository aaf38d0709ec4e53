#include "editor/MainMenuAction.h"

#include "editor/BaseFiltrationTaskEditorForm.h"

#include <QAction>

QAction* FindMainMenuAction(BaseFiltrationTaskEditorForm* form, const QString& text)
{
    if (!form)
        return nullptr;
    // The menu's actions live below the window; the first with the text wins
    // (the menu creates each of them once).
    for (QAction* action : form->findChildren<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
