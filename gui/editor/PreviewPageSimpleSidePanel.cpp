/*
 * Shows a filter preset through three sliders, writes them back, and decides when a preset holds
 * more than those sliders can express. A preset fits when the fields without a control equal
 * FilterPreset::Default for the colour space and both chroma amounts agree; simplifying copies
 * those defaults in and averages the two amounts. The test runs before the editor enters mode 0,
 * again after the change, and on a preset change while in mode 0. CopyUncontrolledFields and
 * IsStandardCompatible must cover the same fields, or a simplified preset would fail the test
 * again.
 */
#include "editor/PreviewPageSimpleSidePanel.h"

#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"
#include "widgets/WidgetResources.h"

#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

namespace {

// Fields that Standard mode has no control for and keeps at the defaults.
void CopyUncontrolledFields(FilterPreset& to, const FilterPreset& from)
{
    for (int i : {0, 1, 2})
        to.bandNoiseLevel[i] = from.bandNoiseLevel[i];
    for (int i : {0, 1, 2})
        to.bandReduction[i] = from.bandReduction[i];
    for (int i : {0, 1, 2})
        to.channelNoiseLevel[i] = from.channelNoiseLevel[i];
    // Index 0 is left out here and for channelSharpen below, because the sharpening slider writes
    // both of those.
    to.bandSharpening[1] = from.bandSharpening[1];
    to.bandSharpening[2] = from.bandSharpening[2];
    to.channelSharpen[1] = from.channelSharpen[1];
    to.channelSharpen[2] = from.channelSharpen[2];
    to.smoothEdges = from.smoothEdges;
    to.veryLowFreq = from.veryLowFreq;
    to.highResolution = from.highResolution;
    to.reducedQuality = from.reducedQuality;
    to.sharpenUnlimited = from.sharpenUnlimited;
}

}  // namespace

PreviewPageSimpleSidePanel::PreviewPageSimpleSidePanel(QWidget* parent) : PreviewPageSidePanel(parent)
{
    setupUi(this);
    ApplySmallFont(this, SmallFontLabel | SmallFontCheckBox | SmallFontGroupBox);
    IncreaseTopMargin(filterSettingsGroupBox, 4);
    for (int i = 0; i < nraLayout->count(); ++i) {
        // Spacers and nested layouts have no widget; the cast passes that null on and they are
        // skipped.
        if (auto* label = qobject_cast<QLabel*>(nraLayout->itemAt(i)->widget())) {
            QMargins m = label->contentsMargins();
            m.setBottom(m.bottom() + 1);
            label->setContentsMargins(m);
        }
    }
}

void PreviewPageSimpleSidePanel::connectToEditorForm()
{
    // The base call comes first because it sets `owner`, without which connectPresetButtons does
    // nothing.
    PreviewPageSidePanel::connectToEditorForm();
    pairSliderWithLabel(luminanceNRASlider, luminancePercentNRALabel);
    pairSliderWithLabel(chrominanceNRASlider, chrominancePercentNRALabel);
    pairSliderWithLabel(luminanceSASlider, luminancePercentSALabel);
    connectPresetButtons(presetOpenButton, presetSaveButton, resetButton);
    if (BaseFiltrationTaskEditorForm* form = editorForm()) {
        // Direct: the veto must be decided before setEditorMode goes on.
        connect(form, &BaseFiltrationTaskEditorForm::beforeChangeEditorMode, this,
                &PreviewPageSimpleSidePanel::onBeforeChangeEditorMode, Qt::DirectConnection);
        connect(form, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
                &PreviewPageSimpleSidePanel::onEditorModeChanged);
    }
}

bool PreviewPageSimpleSidePanel::inStandardMode() const
{
    BaseFiltrationTaskEditorForm* form = editorForm();
    // A panel without a form counts as not being in Standard mode, which switches the
    // compatibility handling off.
    return form && form->editorMode == 0;
}

int PreviewPageSimpleSidePanel::colourSpace() const
{
    DVTask* t = task();
    // Falls back to 1 without a task or profile, since 0 means RGB and would be turned down by
    // IsStandardCompatible.
    return t && t->profile() ? t->profile()->colourSpace : 1;
}

bool PreviewPageSimpleSidePanel::IsStandardCompatible(const FilterPreset& s, int space)
{
    if (space == 0)
        return false;
    const FilterPreset d = FilterPreset::Default(space);
    // The comparison is exact, down to the last bit of a float. That works because simplifying
    // copies the defaults instead of computing them.
    for (int i : {0, 1, 2})
        if (s.bandNoiseLevel[i] != d.bandNoiseLevel[i] || s.bandReduction[i] != d.bandReduction[i] ||
            s.channelNoiseLevel[i] != d.channelNoiseLevel[i])
            return false;
    if (s.bandSharpening[1] != d.bandSharpening[1] || s.bandSharpening[2] != d.bandSharpening[2])
        return false;
    if (s.channelSharpen[1] != d.channelSharpen[1] || s.channelSharpen[2] != d.channelSharpen[2] ||
        s.smoothEdges != d.smoothEdges || s.veryLowFreq != d.veryLowFreq || s.highResolution != d.highResolution ||
        s.reducedQuality != d.reducedQuality || s.sharpenUnlimited != d.sharpenUnlimited)
        return false;
    return s.channelReduction[1] == s.channelReduction[2];
}

bool PreviewPageSimpleSidePanel::checkStandardModeCompatibility(bool ask, bool presetBeingLoaded, bool& accepted)
{
    // Stays false when the settings already fit, so a caller can tell "nothing to simplify"
    // (result true, accepted false) from "the user agreed" (both true). No task counts as fitting.
    accepted = false;
    DVTask* t = task();
    if (!t)
        return true;
    const int space = colourSpace();
    const bool compatible = IsStandardCompatible(*t->filterSettings(), space);
    if (!ask || compatible)
        return compatible;
    if (space == 0) {
        ShowInformation(tr("Using the RGB color space is not possible in Standard mode. Dovrin is switching to "
                           "Advanced mode."));
        return false;
    }

    InitWidgetResources();
    QMessageBox box(EffectiveDialogParent(nullptr, false));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(tr("Confirm"));
    box.setText(tr("Confirm"));
    box.setIconPixmap(QPixmap(MessageBoxIconPath()));
    QString first, second;
    if (presetBeingLoaded) {
        box.setInformativeText(
            tr("Dovrin is currently working in Standard mode. The filter controls in Standard mode cannot "
               "accurately represent the filter preset being loaded. To keep working in Standard mode, Dovrin will "
               "have to simplify some of the settings of the loaded preset.\n\nDo you want Dovrin to stay in "
               "Standard mode?"));
        first = tr("Stay in Standard mode");
        second = tr("Switch to Advanced mode");
    } else {
        box.setInformativeText(
            tr("Dovrin is about to switch to Standard mode. The filter controls in Standard mode cannot accurately "
               "represent current filter settings. Dovrin will have to simplify some of the filter settings (noise "
               "levels and noise reduction amounts) to satisfy the restrictions of Standard mode.\n\nDo you want "
               "Dovrin to switch to Standard mode?"));
        first = tr("Switch to Standard mode");
        second = tr("Stay in Advanced mode");
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    const QString pad = QStringLiteral("  ");
    // The button objects exist only once setStandardButtons has created them, so their texts are
    // replaced after it.
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    QAbstractButton* no = box.button(QMessageBox::No);
    yes->setText(pad + first + pad);
    no->setText(pad + second + pad);
    // Measured after the texts are set, because the width has to suit the new wording.
    for (QAbstractButton* b : {yes, no})
        b->setFixedWidth(ButtonContentWidth(b));
    // In both cases the default button keeps the current mode: Yes means staying in Standard mode
    // while a preset loads, No means staying in Advanced mode on a switch.
    box.setDefaultButton(presetBeingLoaded ? QMessageBox::Yes : QMessageBox::No);
    accepted = ModalResponder::current().runMessageBox(box) == QMessageBox::Yes;
    return accepted;
}

void PreviewPageSimpleSidePanel::simplifyToStandardMode()
{
    DVTask* t = task();
    if (!t)
        return;
    // The work is done on a copy and handed over in one call, so the task is not seen with half of
    // the fields simplified.
    FilterPreset s = *t->filterSettings();
    CopyUncontrolledFields(s, FilterPreset::Default(colourSpace()));
    // Both amounts get the very same float, as the equality test in IsStandardCompatible requires.
    // For example 0.4 and 0.7 both become 0.55.
    const float mean = float((double(s.channelReduction[1]) + double(s.channelReduction[2])) * 0.5);
    s.channelReduction[1] = mean;
    s.channelReduction[2] = mean;
    t->SetFilterSettings(s, false);
}

void PreviewPageSimpleSidePanel::onBeforeChangeEditorMode(int newMode, Bool& allow)
{
    // Other target modes need no check, and a change that is already vetoed should not raise a
    // question.
    if (newMode != 0 || !allow)
        return;
    bool accepted = false;
    // This step only asks. The settings are altered in onEditorModeChanged, so a change that is
    // vetoed after this point leaves the preset untouched.
    allow = checkStandardModeCompatibility(true, false, accepted);
}

void PreviewPageSimpleSidePanel::onEditorModeChanged()
{
    if (!inStandardMode() || !task())
        return;
    bool accepted = false;
    // Does not ask, since the question belongs to onBeforeChangeEditorMode; whatever still does
    // not fit by now is simplified.
    if (!checkStandardModeCompatibility(false, false, accepted))
        simplifyToStandardMode();
}

void PreviewPageSimpleSidePanel::updateControlsState()
{
    DVTask* t = task();
    // A single-plane source has no chroma to work on. Without a source that holds pixels the
    // controls stay enabled.
    const bool grey = t && t->source() && t->source()->HoldsPixels() && t->source()->singlePlane;
    for (QWidget* w : std::initializer_list<QWidget*>{chrominanceChannelsNRALabel, chrominanceNRASlider,
                                                      chrominancePercentNRALabel})
        w->setEnabled(!grey);
}

void PreviewPageSimpleSidePanel::onPresetChanged(DVTask* t, Bool dataChanged, Bool nameChanged,
                                                 Bool changedFlagChanged)
{
    if (t && inStandardMode()) {
        bool accepted = false;
        // There are three ways on from here. Settings that fit go straight to the refresh,
        // agreement simplifies them, and a refusal or RGB turns the editor to Advanced mode, after
        // which the refresh goes on with the full settings.
        const bool compatible = checkStandardModeCompatibility(true, true, accepted);
        if (accepted) {
            // The simplification's own settings change refreshes the panel.
            simplifyToStandardMode();
            return;
        }
        if (!compatible) {
            if (BaseFiltrationTaskEditorForm* form = editorForm())
                form->setEditorMode(1);
            // The mode is read again because a mode change can be vetoed; an editor still in
            // Standard mode has to get settings that it can show.
            if (inStandardMode()) {
                simplifyToStandardMode();
                return;
            }
        }
    }
    if (t && dataChanged) {
        const FilterPreset& s = *t->filterSettings();
        // Without the flag, the first slider to move would trigger a write that reads the other
        // two at their old positions.
        updatingControls = true;
        showSliderValue(luminanceNRASlider, AmountToPercent(s.channelReduction[0]));
        // Index 1 stands for both chroma amounts, which are equal in Standard mode.
        showSliderValue(chrominanceNRASlider, AmountToPercent(s.channelReduction[1]));
        // Sharpening that is switched off shows as 0, whatever amount is stored beside the switch.
        showSliderValue(luminanceSASlider,
                        s.channelSharpen[0] ? AmountToPercent(s.bandSharpening[0]) : 0);
        updatingControls = false;
    }
    PreviewPageSidePanel::onPresetChanged(t, dataChanged, nameChanged, changedFlagChanged);
}

void PreviewPageSimpleSidePanel::updateFilterFromControls()
{
    DVTask* t = task();
    if (updatingControls || !t)
        return;
    // Starts from the task's present settings, so that fields without a slider are carried over
    // unchanged.
    FilterPreset s = *t->filterSettings();
    bool changed = false;
    // Each write takes the slider's position, not the stored number: an amount of 0.33 shown at 35
    // becomes 0.35 as soon as any of the sliders is moved.
    WriteFloat(s.channelReduction[0], PercentToAmount(luminanceNRASlider->preciseValue()), changed);
    const int sharpening = luminanceSASlider->preciseValue();
    WriteFloat(s.bandSharpening[0], PercentToAmount(sharpening), changed);
    // The switch follows the amount: 35 stores 0.35 and 1, while 0 stores 0.0 and 0.
    WriteByte(s.channelSharpen[0], sharpening > 0 ? 1 : 0, changed);
    WriteFloat(s.channelReduction[1], PercentToAmount(chrominanceNRASlider->preciseValue()), changed);
    // Follows the first chroma amount and does not raise `changed` by itself.
    s.channelReduction[2] = s.channelReduction[1];
    // Storing only real changes ends the cycle of setting, refresh and write-back, and makes the
    // second call from onLabelValueEdited harmless.
    if (changed)
        t->SetFilterSettings(s, false);
    PreviewPageSidePanel::updateFilterFromControls();
}
