#pragma once

#include "editor/CommonToolbar.h"
#include "editor/Ui_inputPageToolbar.h"

// The input page's toolbar: the button that opens an input image.
class InputPageToolbar : public CommonToolbar, public Ui_inputPageToolbar {
    Q_OBJECT
public:
    explicit InputPageToolbar(QWidget* parent = nullptr);

    QWidget* buttonsParentWidget() override;
    void connectToEditorForm() override;
};
