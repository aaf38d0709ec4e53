#include "editor/OutputPageToolbar.h"

#include "editor/OutputPage.h"
#include "tasks/DVTask.h"

OutputPageToolbar::OutputPageToolbar(QWidget* parent) : CommonToolbar(parent) { setupUi(this); }

QWidget* OutputPageToolbar::buttonsParentWidget() { return buttonsWidget; }

void OutputPageToolbar::connectToEditorForm()
{
    CommonToolbar::connectToEditorForm();
    if (auto* outputPage = qobject_cast<OutputPage*>(page))
        connect(saveOutputImageButton, &QPushButton::clicked, outputPage, &OutputPage::saveOutputImage);
    updateControlsState();
}

void OutputPageToolbar::updateControlsState()
{
    DVTask* t = task();
    saveOutputImageButton->setEnabled(t != nullptr && t->outputImage()->hasResult());
}
