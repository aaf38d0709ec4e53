#pragma once

#include "editor/BaseFiltrationTaskEditorForm.h"

#include <QTabWidget>

// Whether the window shows its editor ("Task") rather than the queue: the
// pages' commands apply only there. A window without the two tabs always
// shows the editor.
inline bool EditorTabCurrent(const BaseFiltrationTaskEditorForm* form)
{
    return form != nullptr && (form->queueEditorTabs == nullptr || form->queueEditorTabs->currentIndex() == 1);
}
