#include "editor/InputPageToolbar.h"

#include "editor/InputPage.h"

InputPageToolbar::InputPageToolbar(QWidget* parent) : CommonToolbar(parent) { setupUi(this); }

QWidget* InputPageToolbar::buttonsParentWidget() { return buttonsWidget; }

void InputPageToolbar::connectToEditorForm()
{
    CommonToolbar::connectToEditorForm();
    if (auto* inputPage = qobject_cast<InputPage*>(page))
        connect(openInputImageButton, &QPushButton::clicked, inputPage, &InputPage::openImage);
}
