#include "editor/InputPageToolbar.h"

#include "editor/InputPage.h"
#include "editor/ToolbarButtonFit.h"

InputPageToolbar::InputPageToolbar(QWidget* parent) : CommonToolbar(parent)
{
    setupUi(this);
    // The form's width fits the text in the designer's font; wider fonts
    // widen the button instead of cutting its icon and text.
    FitButtonToContent(openInputImageButton, buttonsWidget);
}

QWidget* InputPageToolbar::buttonsParentWidget() { return buttonsWidget; }

void InputPageToolbar::connectToEditorForm()
{
    CommonToolbar::connectToEditorForm();
    if (auto* inputPage = qobject_cast<InputPage*>(page))
        connect(openInputImageButton, &QPushButton::clicked, inputPage, &InputPage::openImage);
}
