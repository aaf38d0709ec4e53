/*
 * Ties a page's side panel to three signals of the page's editor form. The form and the task are
 * looked up through the page on each call, so a panel without a page gets null.
 */
#include "editor/CommonSidePanel.h"

#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/CommonEditorPage.h"
#include "tasks/DVTask.h"

CommonSidePanel::CommonSidePanel(QWidget* parent) : QWidget(parent) {}

void CommonSidePanel::connectToEditorForm()
{
    BaseFiltrationTaskEditorForm* form = editorForm();
    if (!form)
        return;
    // The slots are virtual, so a derived panel's override runs through these connections. A
    // second call would connect them again and run each slot twice.
    connect(form, &BaseFiltrationTaskEditorForm::controlsStateChanged, this, &CommonSidePanel::updateControlsState);
    connect(form, &BaseFiltrationTaskEditorForm::taskChanged, this, &CommonSidePanel::onTaskChanged);
    connect(form, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &CommonSidePanel::onAfterTaskChanged);
}

BaseFiltrationTaskEditorForm* CommonSidePanel::editorForm() const { return page ? page->editorForm : nullptr; }

DVTask* CommonSidePanel::task() const
{
    BaseFiltrationTaskEditorForm* form = editorForm();
    return form ? form->task : nullptr;
}

void CommonSidePanel::onTaskChanged(DVTask*, DVTask*) {}
void CommonSidePanel::onAfterTaskChanged() {}
void CommonSidePanel::updateControlsState() {}
