/*
 * Ties the sliders and check boxes of the advanced panel to the task's filter settings in both
 * directions. onPresetChanged turns settings into control positions, and updateFilterFromControls
 * turns the positions back and hands the task new settings if something differs. The
 * updatingControls flag keeps the first direction from setting off the second. Which controls are
 * enabled is decided apart from this, by the channel sharpening boxes and by whether the source
 * has a single plane.
 */
#include "editor/PreviewPageAdvancedSidePanel.h"

#include "core/imagefiles/ImageIO.h"
#include "noise/preset/FilterPreset.h"
#include "tasks/DVTask.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"

PreviewPageAdvancedSidePanel::PreviewPageAdvancedSidePanel(QWidget* parent) : PreviewPageSidePanel(parent)
{
    setupUi(this);
    IncreaseTopMargin(filterSettingsGroupBox, 4);
    adjustPresetArea();
    ApplySmallFont(this, SmallFontLabel | SmallFontCheckBox | SmallFontGroupBox);
    for (QCheckBox* box : {ch1SACheckBox, ch2SACheckBox, ch3SACheckBox})
        connect(box, &QCheckBox::stateChanged, this, &PreviewPageAdvancedSidePanel::updateSharpeningControlsState);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this,
                &PreviewPageAdvancedSidePanel::onStylistStyleChanged);
    // The boxes signal only a change of state, so the starting state has to be applied once by
    // hand.
    updateSharpeningControlsState();
}

// Runs at construction and after each style change. The height is always computed from the saved
// base, since setFixedHeight also overwrites the minimum height: a base of 300 with 12 extra stays
// at 312 however often this runs, where adding to the current height would let the box grow each
// time.
void PreviewPageAdvancedSidePanel::adjustPresetArea()
{
    // Zero means the base height has not been saved yet.
    if (groupBoxBaseHeight == 0)
        groupBoxBaseHeight = filterSettingsGroupBox->minimumHeight();
    ApplicationStylist* stylist = ApplicationStylist::instance();
    const int extra = stylist ? stylist->presetEditExtraHeight() : 0;
    if (extra != 0)
        filterSettingsGroupBox->setFixedHeight(groupBoxBaseHeight + extra);
}

void PreviewPageAdvancedSidePanel::onStylistStyleChanged() { adjustPresetArea(); }

void PreviewPageAdvancedSidePanel::connectToEditorForm()
{
    PreviewPageSidePanel::connectToEditorForm();
    const std::pair<PreciseSlider*, EditableLabel*> pairs[] = {
        {highNLSlider, highPercentNLLabel},   {midNLSlider, midPercentNLLabel},
        {lowNLSlider, lowPercentNLLabel},     {ch1NLSlider, ch1PercentNLLabel},
        {ch2NLSlider, ch2PercentNLLabel},     {ch3NLSlider, ch3PercentNLLabel},
        {highNRASlider, highPercentNRALabel}, {midNRASlider, midPercentNRALabel},
        {lowNRASlider, lowPercentNRALabel},   {ch1NRASlider, ch1PercentNRALabel},
        {ch2NRASlider, ch2PercentNRALabel},   {ch3NRASlider, ch3PercentNRALabel},
        {highSASlider, highPercentSALabel},   {midSASlider, midPercentSALabel},
        {lowSASlider, lowPercentSALabel}};
    for (const auto& pair : pairs)
        pairSliderWithLabel(pair.first, pair.second);
    // The three channel boxes get a second connection here: the one from the constructor enables
    // the sharpening controls, this one writes the settings.
    for (QCheckBox* box : {ch1SACheckBox, ch2SACheckBox, ch3SACheckBox, conservativeSACheckBox, smoothEdgesCheckBox,
                           veryLowFreqCheckBox, highResolutionCheckBox, highQualityCheckBox})
        connect(box, &QCheckBox::stateChanged, this, &PreviewPageAdvancedSidePanel::updateFilterFromControls);
    connectPresetButtons(presetOpenButton, presetSaveButton, resetButton);
}

// One ticked channel is enough to enable the sharpening controls; with none ticked there is no
// channel for them to act on. Disabled sliders keep their values, and updateFilterFromControls
// goes on storing them.
void PreviewPageAdvancedSidePanel::updateSharpeningControlsState()
{
    const bool on = ch1SACheckBox->isChecked() || ch2SACheckBox->isChecked() || ch3SACheckBox->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             conservativeSACheckBox, highSALabel, highSAPicLabel, highSASlider, highPercentSALabel, midSALabel,
             midSAPicLabel, midSASlider, midPercentSALabel, lowSALabel, lowSAPicLabel, lowSASlider,
             lowPercentSALabel})
        w->setEnabled(on);
}

// Everything that belongs to the second and third channel: noise level, reduction and sharpening.
QList<QWidget*> PreviewPageAdvancedSidePanel::chromaRowWidgets() const
{
    return {ch2NLLabel,  ch2NLPicLabel,  ch2NLSlider,  ch2PercentNLLabel,  ch3NLLabel,  ch3NLPicLabel,
            ch3NLSlider, ch3PercentNLLabel, ch2NRALabel, ch2NRAPicLabel, ch2NRASlider, ch2PercentNRALabel,
            ch3NRALabel, ch3NRAPicLabel, ch3NRASlider, ch3PercentNRALabel, ch2SACheckBox, ch3SACheckBox};
}

// A single-plane source has no second and third channel, so their rows are disabled. With no task
// or no pixels they stay enabled.
void PreviewPageAdvancedSidePanel::updateControlsState()
{
    DVTask* t = task();
    const bool grey = t && t->source() && t->source()->HoldsPixels() && t->source()->singlePlane;
    for (QWidget* w : chromaRowWidgets())
        w->setEnabled(!grey);
}

// Changes of the name or the changed flag alone leave the controls untouched. The base class is
// told in each case, and only after updatingControls is cleared again.
void PreviewPageAdvancedSidePanel::onPresetChanged(DVTask* t, Bool dataChanged, Bool nameChanged,
                                                   Bool changedFlagChanged)
{
    if (t && dataChanged) {
        const FilterPreset& s = *t->filterSettings();
        // Setting a box emits stateChanged, which calls updateFilterFromControls. Without the flag
        // that call would read a mix of new and old positions and write it back to the task, so it
        // has to cover all the setters below.
        updatingControls = true;
        // Sliders and values are matched by position: bands 0 to 2 are high, mid and low, followed
        // by channels 0 to 2. A change to one array needs the same change in the other, and the
        // same holds for the amounts below.
        PreciseSlider* levels[6] = {highNLSlider, midNLSlider, lowNLSlider, ch1NLSlider, ch2NLSlider, ch3NLSlider};
        const float levelValues[6] = {s.bandNoiseLevel[0],    s.bandNoiseLevel[1],    s.bandNoiseLevel[2],
                                      s.channelNoiseLevel[0], s.channelNoiseLevel[1], s.channelNoiseLevel[2]};
        PreciseSlider* amounts[9] = {highNRASlider, midNRASlider, lowNRASlider, ch1NRASlider, ch2NRASlider,
                                     ch3NRASlider,  highSASlider, midSASlider,  lowSASlider};
        const float amountValues[9] = {s.bandReduction[0],    s.bandReduction[1],    s.bandReduction[2],
                                       s.channelReduction[0], s.channelReduction[1], s.channelReduction[2],
                                       s.bandSharpening[0],   s.bandSharpening[1],   s.bandSharpening[2]};
        // Noise levels and amounts have separate percentage scales, so each slider needs the
        // conversion that matches the one used for it in updateFilterFromControls.
        for (int i = 0; i < 6; ++i)
            showSliderValue(levels[i], LevelToPercent(levelValues[i]));
        for (int i = 0; i < 9; ++i)
            showSliderValue(amounts[i], AmountToPercent(amountValues[i]));
        ch1SACheckBox->setChecked(s.channelSharpen[0] != 0);
        ch2SACheckBox->setChecked(s.channelSharpen[1] != 0);
        ch3SACheckBox->setChecked(s.channelSharpen[2] != 0);
        // This setting is stored the other way round from its box: sharpenUnlimited at 0 ticks the
        // conservative box. The same goes for reducedQuality and the high quality box.
        conservativeSACheckBox->setChecked(s.sharpenUnlimited == 0);
        smoothEdgesCheckBox->setChecked(s.smoothEdges != 0);
        veryLowFreqCheckBox->setChecked(s.veryLowFreq != 0);
        highResolutionCheckBox->setChecked(s.highResolution != 0);
        highQualityCheckBox->setChecked(s.reducedQuality == 0);
        updatingControls = false;
    }
    PreviewPageSidePanel::onPresetChanged(t, dataChanged, nameChanged, changedFlagChanged);
}

void PreviewPageAdvancedSidePanel::updateFilterFromControls()
{
    DVTask* t = task();
    if (updatingControls || !t)
        return;
    // Starts from a copy of the task's settings, so fields without a control here keep their
    // values. The writes below share one changed flag, which decides at the end whether the task
    // is touched at all.
    FilterPreset s = *t->filterSettings();
    bool changed = false;
    WriteFloat(s.bandNoiseLevel[0], PercentToLevel(highNLSlider->preciseValue()), changed);
    WriteFloat(s.bandNoiseLevel[1], PercentToLevel(midNLSlider->preciseValue()), changed);
    WriteFloat(s.bandNoiseLevel[2], PercentToLevel(lowNLSlider->preciseValue()), changed);
    WriteFloat(s.bandReduction[0], PercentToAmount(highNRASlider->preciseValue()), changed);
    WriteFloat(s.bandReduction[1], PercentToAmount(midNRASlider->preciseValue()), changed);
    WriteFloat(s.bandReduction[2], PercentToAmount(lowNRASlider->preciseValue()), changed);
    WriteFloat(s.channelNoiseLevel[0], PercentToLevel(ch1NLSlider->preciseValue()), changed);
    WriteFloat(s.channelNoiseLevel[1], PercentToLevel(ch2NLSlider->preciseValue()), changed);
    WriteFloat(s.channelNoiseLevel[2], PercentToLevel(ch3NLSlider->preciseValue()), changed);
    WriteFloat(s.channelReduction[0], PercentToAmount(ch1NRASlider->preciseValue()), changed);
    WriteFloat(s.channelReduction[1], PercentToAmount(ch2NRASlider->preciseValue()), changed);
    WriteFloat(s.channelReduction[2], PercentToAmount(ch3NRASlider->preciseValue()), changed);
    WriteFloat(s.bandSharpening[0], PercentToAmount(highSASlider->preciseValue()), changed);
    WriteFloat(s.bandSharpening[1], PercentToAmount(midSASlider->preciseValue()), changed);
    WriteFloat(s.bandSharpening[2], PercentToAmount(lowSASlider->preciseValue()), changed);
    WriteByte(s.channelSharpen[0], ch1SACheckBox->isChecked() ? 1 : 0, changed);
    WriteByte(s.channelSharpen[1], ch2SACheckBox->isChecked() ? 1 : 0, changed);
    WriteByte(s.channelSharpen[2], ch3SACheckBox->isChecked() ? 1 : 0, changed);
    // Inverted to match onPresetChanged: a ticked box stores 0, a cleared one 1.
    WriteByte(s.sharpenUnlimited, conservativeSACheckBox->isChecked() ? 0 : 1, changed);
    WriteByte(s.smoothEdges, smoothEdgesCheckBox->isChecked() ? 1 : 0, changed);
    WriteByte(s.veryLowFreq, veryLowFreqCheckBox->isChecked() ? 1 : 0, changed);
    WriteByte(s.highResolution, highResolutionCheckBox->isChecked() ? 1 : 0, changed);
    WriteByte(s.reducedQuality, highQualityCheckBox->isChecked() ? 0 : 1, changed);
    // Skipping equal settings spares the task an update when a control ends up where it was.
    if (changed)
        t->SetFilterSettings(s, false);
    // The base class runs even if nothing changed, but not when the guard at the top returned
    // early.
    PreviewPageSidePanel::updateFilterFromControls();
}
