#pragma once

#include "editor/CommonSidePanel.h"
#include "widgets/Bool.h"

#include <QMap>

class EditableLabel;
class FileNameEditWithPopup;
class PreciseSlider;
class PreviewPage;
struct FilterPreset;

// Base of the filter settings page's two side panels. It pairs each slider
// with an editable percentage, keeps the preset name field, refreshes the
// controls whenever the current task's filter settings change and writes
// the user's changes back through DVTask::SetFilterSettings. While it moves
// its own controls `updatingControls` is set, so that the write-back ignores
// the signals this causes.
class PreviewPageSidePanel : public CommonSidePanel {
    Q_OBJECT
public:
    explicit PreviewPageSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    virtual FileNameEditWithPopup* getPresetNameEdit() = 0;
    PreviewPage* previewPage() const { return owner; }

    // The slider positions of stored values, rounded halves up (floor(x +
    // 0.5)) and then to the slider's nearest step.
    static int LevelToPercent(float value);
    static int AmountToPercent(float value);
    static float PercentToLevel(int percent);
    static float PercentToAmount(int percent);
    // Sets the slider to the nearest step of `value` and its label to match,
    // also when the position does not change.
    void showSliderValue(PreciseSlider* slider, int value);
    // Marks `changed` when the two floats differ (or either is not a number).
    static void WriteFloat(float& field, float value, bool& changed);
    static void WriteByte(uint8_t& field, uint8_t value, bool& changed);

    QMap<PreciseSlider*, EditableLabel*> sliderLabels;
    QMap<EditableLabel*, PreciseSlider*> labelSliders;
    bool updatingControls = false;

public slots:
    void onSliderValueChanged(int value);
    void onLabelValueEdited(int value);
    void onPresetEditBeforeShowMenu(QString& rootFolder);
    void onStylistStyleChanged();
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void onAfterTaskChanged() override;
    virtual void onPresetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool changedFlagChanged);
    virtual void updateFilterFromControls();

protected:
    void pairSliderWithLabel(PreciseSlider* slider, EditableLabel* label);
    void setLabelText(PreciseSlider* slider, int value);
    // Connects the preset row's three buttons to the page.
    void connectPresetButtons(QWidget* openButton, QWidget* saveButton, QWidget* resetButton);

    PreviewPage* owner = nullptr;
};
