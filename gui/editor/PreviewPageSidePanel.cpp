/*
 * Moves values between a task's filter settings, the sliders and their percentage labels. A slider
 * move or an edited label ends in the virtual updateFilterFromControls, which is empty here, so
 * storing the values is left to the derived panel. A change in the task comes back through
 * DVTask::presetChanged into onPresetChanged. connectToEditorForm has to run before
 * connectPresetButtons, because it sets `owner`, and a slider takes part only once
 * pairSliderWithLabel has entered it in both maps.
 */
#include "editor/PreviewPageSidePanel.h"

#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/PreviewPage.h"
#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/PreferencesPlaces.h"
#include "noise/preset/FilterPreset.h"
#include "tasks/DVTask.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/EditableLabel.h"
#include "widgets/FileNameEditWithPopup.h"
#include "widgets/PreciseSlider.h"
#include "widgets/Rounding.h"

#include <QAbstractButton>
#include <cmath>

PreviewPageSidePanel::PreviewPageSidePanel(QWidget* parent) : CommonSidePanel(parent)
{
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &PreviewPageSidePanel::onStylistStyleChanged);
}

// A level is stored as a factor around 1.0 and shown as the distance from it: 1.25 gives 25 and
// 0.8 gives -20. An amount has no such offset, so 0.8 gives 80.
int PreviewPageSidePanel::LevelToPercent(float value) { return RoundHalfUp((double(value) - 1.0) * 100.0); }
int PreviewPageSidePanel::AmountToPercent(float value) { return RoundHalfUp(double(value) * 100.0); }
float PreviewPageSidePanel::PercentToLevel(int percent) { return float(1.0 + percent / 100.0); }
float PreviewPageSidePanel::PercentToAmount(int percent) { return float(percent / 100.0); }

void PreviewPageSidePanel::WriteFloat(float& field, float value, bool& changed)
{
    // NaN differs from everything, itself included, so a field holding it counts as changed on
    // each write. `changed` is set here but not cleared, which lets one flag collect a series of
    // writes.
    if (field != value || std::isnan(field) || std::isnan(value))
        changed = true;
    field = value;
}

void PreviewPageSidePanel::WriteByte(uint8_t& field, uint8_t value, bool& changed)
{
    if (field != value)
        changed = true;
    field = value;
}

void PreviewPageSidePanel::connectToEditorForm()
{
    CommonSidePanel::connectToEditorForm();
    // Null when the page is of another class; the name field still works then, but nothing is
    // connected to a page.
    owner = qobject_cast<PreviewPage*>(page);
    FileNameEditWithPopup* edit = getPresetNameEdit();
    if (!edit)
        return;
    edit->extension = QStringLiteral("dfp");
    edit->noFilesMessage = NoPresetsInFolderText();
    onStylistStyleChanged();
    // The slot answers through the signal's QString reference, so it has to run before the emit
    // returns.
    connect(edit, &FileNameEditWithPopup::beforeShowMenu, this, &PreviewPageSidePanel::onPresetEditBeforeShowMenu,
            Qt::DirectConnection);
    if (owner)
        connect(edit, &FileNameEditWithPopup::fileSelected, owner,
                static_cast<void (PreviewPage::*)(const QString&)>(&PreviewPage::loadPreset));
}

// Without `owner` this connects nothing and reports nothing. The widgets are cast unchecked, so
// the caller must pass real buttons.
void PreviewPageSidePanel::connectPresetButtons(QWidget* openButton, QWidget* saveButton, QWidget* resetButton)
{
    if (!owner)
        return;
    connect(static_cast<QAbstractButton*>(resetButton), &QAbstractButton::clicked, owner, &PreviewPage::resetFilter);
    connect(static_cast<QAbstractButton*>(openButton), &QAbstractButton::clicked, owner,
            static_cast<void (PreviewPage::*)()>(&PreviewPage::loadPreset));
    connect(static_cast<QAbstractButton*>(saveButton), &QAbstractButton::clicked, owner, &PreviewPage::savePreset);
}

void PreviewPageSidePanel::pairSliderWithLabel(PreciseSlider* slider, EditableLabel* label)
{
    slider->setPreciseStep(5);
    sliderLabels.insert(slider, label);
    labelSliders.insert(label, slider);
    connect(slider, &PreciseSlider::preciseValueChanged, this, &PreviewPageSidePanel::onSliderValueChanged);
    connect(label, &EditableLabel::valueEdited, this, &PreviewPageSidePanel::onLabelValueEdited);
    // The limits are read from the slider once, so its range has to be final before it is paired.
    label->setValueParams(slider->preciseMinimum(), slider->preciseMaximum(), 5, QLatin1Char('%'));
    label->setEditAdjustments(4, 0);
}

void PreviewPageSidePanel::setLabelText(PreciseSlider* slider, int value)
{
    EditableLabel* label = sliderLabels.value(slider);
    if (!label)
        return;
    // The plus sign appears just on sliders whose range goes below zero: there 25 reads "+25%" and
    // 0 reads "+0%", while a slider starting at 0 shows "25%".
    const QString prefix = slider->preciseMinimum() < 0 && value >= 0 ? QStringLiteral("+") : QString();
    label->setText(prefix + QString::number(value) + QLatin1Char('%'));
}

void PreviewPageSidePanel::showSliderValue(PreciseSlider* slider, int value)
{
    // The slider itself truncates between steps; a stored value is shown at
    // its nearest step instead.
    const int step = slider->preciseStep();
    const int minimum = slider->preciseMinimum();
    // Steps are counted from the minimum, not from zero. With minimum -100 and step 5, the value
    // 23 lies 24.6 steps up, which rounds to 25 steps and gives 25.
    const int snapped = minimum + RoundHalfUp(double(value - minimum) / step) * step;
    slider->setPreciseValue(snapped);
    setLabelText(slider, slider->preciseValue());
}

void PreviewPageSidePanel::onSliderValueChanged(int value)
{
    // One slot serves every pair, and sender() tells which slider moved; it is null when the slot
    // is called directly.
    auto* slider = qobject_cast<PreciseSlider*>(sender());
    if (!slider || !sliderLabels.contains(slider))
        return;
    setLabelText(slider, value);
    updateFilterFromControls();
}

void PreviewPageSidePanel::onLabelValueEdited(int value)
{
    auto* label = qobject_cast<EditableLabel*>(sender());
    PreciseSlider* slider = label ? labelSliders.value(label) : nullptr;
    if (!slider)
        return;
    slider->setPreciseValue(value);
    // Covers an edit that leaves the slider where it was. If the move did emit, the value has
    // already been handled and this call finds nothing new.
    updateFilterFromControls();
}

void PreviewPageSidePanel::onPresetEditBeforeShowMenu(QString& rootFolder)
{
    if (gOptions)
        rootFolder = gOptions->presetFolder;
}

void PreviewPageSidePanel::onStylistStyleChanged()
{
    FileNameEditWithPopup* edit = getPresetNameEdit();
    if (!edit)
        return;
    ApplicationStylist* stylist = ApplicationStylist::instance();
    edit->setNavigateButtonIcon(stylist ? stylist->presetPopupButtonIcon() : QStringLiteral("PresetPopupButton.png"));
}

void PreviewPageSidePanel::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    // Direct: SetFilterSettings relies on every panel having refreshed when
    // it returns.
    if (oldTask)
        disconnect(oldTask, &DVTask::presetChanged, this, &PreviewPageSidePanel::onPresetChanged);
    // The unique flag keeps a task that is announced twice from refreshing the panel twice per
    // change.
    if (newTask)
        connect(newTask, &DVTask::presetChanged, this, &PreviewPageSidePanel::onPresetChanged,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void PreviewPageSidePanel::onAfterTaskChanged()
{
    // All three flags are raised because nothing of the previous task's display can be kept.
    if (DVTask* t = task())
        onPresetChanged(t, true, true, true);
}

void PreviewPageSidePanel::onPresetChanged(DVTask* t, Bool, Bool nameChanged, Bool changedFlagChanged)
{
    FileNameEditWithPopup* edit = getPresetNameEdit();
    if (!t || !edit || !(nameChanged || changedFlagChanged))
        return;
    edit->setFileName(t->presetName(), false, t->presetModified());
}

void PreviewPageSidePanel::updateFilterFromControls() {}
