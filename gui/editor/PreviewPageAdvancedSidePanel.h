#pragma once

#include "editor/PreviewPageSidePanel.h"
#include "editor/Ui_previewPageAdvancedSidePanel.h"

// The filter settings page's side panel in Advanced mode: every frequency
// band and channel of the filter settings, the filter options and the
// sharpening switches and amounts.
class PreviewPageAdvancedSidePanel : public PreviewPageSidePanel, public Ui_previewPageAdvancedSidePanel {
    Q_OBJECT
public:
    explicit PreviewPageAdvancedSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    FileNameEditWithPopup* getPresetNameEdit() override { return presetNameEdit; }

    int groupBoxBaseHeight = 0;

public slots:
    void updateSharpeningControlsState();
    void onStylistStyleChanged();
    void updateControlsState() override;
    void onPresetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool changedFlagChanged) override;
    void updateFilterFromControls() override;

private:
    void adjustPresetArea();
    // The Cr and Cb rows of both noise groups.
    QList<QWidget*> chromaRowWidgets() const;
};
