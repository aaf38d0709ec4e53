#pragma once

#include "editor/CommonToolbar.h"
#include "editor/Ui_outputPageToolbar.h"

// The output page's toolbar: "Save output image" and, at its right end,
// the filtering progress and the output's save state.
class OutputPageToolbar : public CommonToolbar, public Ui_outputPageToolbar {
    Q_OBJECT
public:
    explicit OutputPageToolbar(QWidget* parent = nullptr);

    QWidget* buttonsParentWidget() override;
    void connectToEditorForm() override;

protected slots:
    void updateControlsState() override;
};
