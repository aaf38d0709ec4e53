#pragma once

#include "editor/PreviewPageSidePanel.h"
#include "editor/Ui_previewPageSimpleSidePanel.h"

// The filter settings page's side panel in Standard mode: luminance and
// chrominance noise reduction and one sharpening amount. It also keeps the
// Standard mode rules: settings it cannot show (another value in any field
// it has no control for, unequal Cr and Cb amounts, the RGB colour space)
// are simplified with the user's consent or make the editor turn to
// Advanced mode.
class PreviewPageSimpleSidePanel : public PreviewPageSidePanel, public Ui_previewPageSimpleSidePanel {
    Q_OBJECT
public:
    explicit PreviewPageSimpleSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    FileNameEditWithPopup* getPresetNameEdit() override { return presetNameEdit; }

    // False when the task's settings cannot be shown in Standard mode; with
    // `ask` the user is told (RGB) or asked, and `accepted` says whether
    // the user agreed to simplify (which is then also the result).
    bool checkStandardModeCompatibility(bool ask, bool presetBeingLoaded, bool& accepted);
    void simplifyToStandardMode();
    // Whether the settings fit Standard mode for the profile's colour space.
    static bool IsStandardCompatible(const FilterPreset& settings, int colourSpace);

public slots:
    void onBeforeChangeEditorMode(int newMode, Bool& allow);
    void onEditorModeChanged();
    void updateControlsState() override;
    void onPresetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool changedFlagChanged) override;
    void updateFilterFromControls() override;

private:
    bool inStandardMode() const;
    int colourSpace() const;
};
