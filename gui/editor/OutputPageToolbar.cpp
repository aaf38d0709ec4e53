#include "editor/OutputPageToolbar.h"

#include "editor/OutputPage.h"
#include "editor/ToolbarButtonFit.h"
#include "tasks/DVTask.h"

OutputPageToolbar::OutputPageToolbar(QWidget* parent) : CommonToolbar(parent)
{
    setupUi(this);
    // The form's width fits the text in the designer's font; wider fonts
    // widen the button instead of cutting its icon and text.
    FitButtonToContent(saveOutputImageButton, buttonsWidget);
}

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
