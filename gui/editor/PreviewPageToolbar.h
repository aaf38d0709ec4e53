#pragma once

#include "editor/CommonToolbar.h"
#include "editor/Ui_previewPageToolbar.h"

// The filter settings page's toolbar: the Preview button that turns the
// live preview off and on.
class PreviewPageToolbar : public CommonToolbar, public Ui_previewPageToolbar {
    Q_OBJECT
public:
    explicit PreviewPageToolbar(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    QWidget* buttonsParentWidget() override { return buttonsWidget; }
};
