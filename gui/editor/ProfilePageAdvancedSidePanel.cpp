/*
 * Shows three series of gain corrections as an equalizer in percent and keeps them in step with
 * the scale factors in the current task's profile. Edits go from the widget through
 * onEqValueChanged into the task, and profile changes come back through onProfileChanged; the
 * shared updating flag keeps either direction from setting off the other. Channel buttons and
 * clicks on a graph both end in setEqPrimarySeries, which sets the emphasis, the point sizes and
 * the checked button together. For a single-plane source image only series 1 stays visible, drawn
 * in neutral colours.
 */
#include "editor/ProfilePageAdvancedSidePanel.h"

#include <QAction>
#include <QActionGroup>
#include <QToolButton>

#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/ProfilePage.h"
#include "editor/ProfilePageAdvancedSidePanelLowerPart.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "widgets/ApplicationStylist.h"

namespace {

struct SeriesLook {
    QColor emphasized, normal, gradientBottom, light, dark;
};
// Indexed by series number: 0 red, 1 green, 2 blue. The first three colours go to the graph and
// its bars, light and dark to the fill and outline of the points.
const SeriesLook kSeries[3] = {
    {QColor(192, 0, 0), QColor(255, 160, 160), QColor(255, 0, 0), QColor(255, 96, 96), QColor(192, 0, 0)},
    {QColor(0, 128, 0), QColor(160, 192, 160), QColor(0, 255, 0), QColor(64, 220, 64), QColor(0, 96, 0)},
    {QColor(0, 0, 192), QColor(160, 160, 255), QColor(0, 0, 255), QColor(128, 128, 255), QColor(0, 0, 192)},
};

// The value range of the equalizer in percent; an edit beyond it is kept but
// flagged as out of range.
constexpr double kMinValue = -100.0;
constexpr double kMaxValue = 200.0;

} // namespace

ProfilePageAdvancedSidePanel::ProfilePageAdvancedSidePanel(QWidget* parent) : ProfilePageSimpleSidePanel(parent)
{
    setObjectName(QStringLiteral("profilePageAdvancedSidePanel"));
    lowerPart = new ProfilePageAdvancedSidePanelLowerPart(deviceNoiseProfileWidget);
    verticalLayout->addWidget(lowerPart);
    // Remembered so that updateControlsState can put a spacer in front of the lower part and take
    // it out again.
    lowerPartIndex = verticalLayout->indexOf(lowerPart);

    // The order matters: position minus one is the series number, so the RGB button stands for -1
    // (all series) and the blue one for 2.
    channelButtons = {lowerPart->rgbButton, lowerPart->redButton, lowerPart->greenButton, lowerPart->blueButton};
    channelActionGroup = new QActionGroup(this);
    channelActionGroup->setExclusive(true);
    for (int i = 0; i < channelButtons.size(); ++i) {
        QToolButton* b = channelButtons[i];
        auto* a = new QAction(b->icon(), b->toolTip(), this);
        a->setToolTip(b->toolTip());
        a->setCheckable(true);
        channelActionGroup->addAction(a);
        // From here the button takes its icon, tooltip and checked state from the action, which is
        // why the action was first built from the button's own.
        b->setDefaultAction(a);
        channelActions << a;
        const int series = i - 1;
        // triggered fires on user activation but not on setChecked(), so setEqPrimarySeries can
        // move the check mark without calling itself again.
        connect(a, &QAction::triggered, this, [this, series] { setEqPrimarySeries(series); });
    }
    channelActions[0]->setChecked(true);

    EqualizerWidget* eq = equalizer();
    eq->beginUpdate();
    eq->setMinValue(kMinValue);
    eq->setMaxValue(kMaxValue);
    eq->setValueStep(5);
    eq->setClampToMax(false);
    eq->setSeriesCount(3);
    eq->setPointCount(ProfileEqualizer::PointCount);
    applyVisualParams();
    for (int s = 0; s < 3; ++s) {
        EqualizerWidget::SeriesParams p;
        p.emphasizedColor = kSeries[s].emphasized;
        p.normalColor = kSeries[s].normal;
        p.barStartColor = Qt::black;
        p.barEndColor = kSeries[s].gradientBottom;
        eq->setSeriesParams(s, p);
        for (int i = 0; i < ProfileEqualizer::PointCount; ++i)
            updatePointColors(s, i, EqPoint());
    }
    eq->endUpdate();
    connect(eq, &EqualizerWidget::valueChanged, this, &ProfilePageAdvancedSidePanel::onEqValueChanged);
    connect(eq, &EqualizerWidget::seriesGraphClicked, this, &ProfilePageAdvancedSidePanel::setEqPrimarySeries);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this,
                &ProfilePageAdvancedSidePanel::onStylistStyleChanged);
}

EqualizerWidget* ProfilePageAdvancedSidePanel::equalizer() const { return lowerPart->equalizer; }

// Derives colours from the palette's average window colour first, so the graph is usable without a
// stylist; an existing stylist then replaces the grid, marker, label and value text colours.
void ProfilePageAdvancedSidePanel::applyVisualParams()
{
    const QPalette pal = palette();
    const QColor average = ApplicationStylist::AverageWindowColor(pal);
    EqualizerWidget::VisualParams v;
    v.gridStep = 50;
    v.markerValue = 0;
    v.labelStep = 100;
    v.valueFormat = QStringLiteral("%1%");
    v.leftMargin = 2;
    v.topMargin = 4;
    v.rightMargin = 2;
    v.bottomMargin = 4;
    v.gridColor = ApplicationStylist::GridColorOf(average);
    v.labelColor = ApplicationStylist::LabelColorOf(average);
    v.markerColor = v.labelColor;
    v.valueTextColor = Qt::black;
    v.valueHaloColor = average;
    if (ApplicationStylist* stylist = ApplicationStylist::instance()) {
        v.gridColor = stylist->equalizerGridColor(pal);
        v.markerColor = stylist->equalizerMarkerColor(pal);
        v.labelColor = stylist->equalizerLabelColor(pal);
        v.valueTextColor = stylist->equalizerValueTextColor();
        v.valueHaloColor = stylist->equalizerValueHaloColor(pal);
    }
    v.barStartColor = Qt::black;
    v.barEndColor = Qt::white;
    equalizer()->setVisualParams(v);
}

void ProfilePageAdvancedSidePanel::onStylistStyleChanged() { applyVisualParams(); }

void ProfilePageAdvancedSidePanel::connectToEditorForm()
{
    ProfilePageSimpleSidePanel::connectToEditorForm();
    ProfilePage* p = profilePage();
    if (!p)
        return;
    connect(p, &ProfilePage::eqMeasurementsChanged, this, &ProfilePageAdvancedSidePanel::onEqMeasurementsChanged);
    connect(lowerPart->manualFineTuneButton, &QAbstractButton::clicked, p, &ProfilePage::fineTune);
    connect(lowerPart->autoCompleteButton, &QAbstractButton::clicked, p, &ProfilePage::autoComplete);
    connect(lowerPart->undoButton, &QAbstractButton::clicked, p, &ProfilePage::undoLastMeasurement);
    connect(lowerPart->resetButton, &QAbstractButton::clicked, p, &ProfilePage::resetEqualizer);
}

// Without a task, a source or loaded pixels the answer is false, so the panel treats a missing
// image as colour.
bool ProfilePageAdvancedSidePanel::isSrcImageGrayscale() const
{
    DVTask* t = task();
    const Dovrin::ImageIO* src = t ? t->source() : nullptr;
    return src && src->HoldsPixels() && src->singlePlane;
}

// The table index is 2 for the primary series plus 1 for the selected bin: 2 for a plain point, 3
// if either applies, 4 for the selected bin of the primary series. With primary series -1 no
// series matches, so sizes stay at 2 or 3.
int ProfilePageAdvancedSidePanel::pointHalfSize(int series, int index) const
{
    static const int kSizes[4] = {2, 3, 3, 4};
    const ProfilePage* p = profilePage();
    const bool primary = equalizer()->primarySeries() == series;
    const bool selected = p && p->selectedBin(series) == index;
    return kSizes[(primary ? 2 : 0) + (selected ? 1 : 0)];
}

// The first matching state decides: clipped, then suspect, then auto-filled or unmeasured, then
// measured. A clipped point that is also suspect is therefore drawn black with a white outline.
void ProfilePageAdvancedSidePanel::updatePointColors(int series, int index, const EqPoint& point)
{
    EqualizerWidget* eq = equalizer();
    // Only series 1 has a grey variant, because the other two are hidden for a single-plane image.
    const bool grey = isSrcImageGrayscale() && series == 1;
    EqualizerWidget::ValueColorParams c;
    c.size = pointHalfSize(series, index);
    if (point.clipped) {
        c.fillColor = Qt::black;
        c.outlineColor = Qt::white;
    } else if (point.suspect) {
        c.fillColor = eq->visualParams().gridColor;
        c.outlineColor = c.fillColor;
    } else if (point.autoFilled || point.measureCount < 1) {
        c.fillColor = Qt::yellow;
        c.outlineColor = grey ? QColor(Qt::black) : kSeries[series].dark;
    } else {
        c.fillColor = grey ? QColor(96, 96, 96) : kSeries[series].light;
        c.outlineColor = grey ? QColor(Qt::black) : kSeries[series].dark;
    }
    eq->setValueColorParams(series, index, c);
}

// Reads each point's parameters back and changes only the size, so the colours chosen by
// updatePointColors survive. Callers wrap it in beginUpdate and endUpdate.
void ProfilePageAdvancedSidePanel::updateAllHalfSizes()
{
    EqualizerWidget* eq = equalizer();
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < eq->pointCount(); ++i) {
            EqualizerWidget::ValueColorParams c = eq->valueColorParams(s, i);
            c.size = pointHalfSize(s, i);
            eq->setValueColorParams(s, i, c);
        }
}

void ProfilePageAdvancedSidePanel::onEqMeasurementsChanged()
{
    EqualizerWidget* eq = equalizer();
    eq->beginUpdate();
    updateAllHalfSizes();
    eq->endUpdate();
}

// Accepts -1 for all series or 0 to 2 for one; other values are ignored.
void ProfilePageAdvancedSidePanel::setEqPrimarySeries(int seriesIndex)
{
    if (seriesIndex < -1 || seriesIndex > 2)
        return;
    // The exclusive group has already checked the RGB action by now, so the check is moved back.
    // With series 1 shown, that is channelActions[2], the green one.
    if (seriesIndex == -1 && isSrcImageGrayscale()) {
        // The check follows the series actually shown.
        const int shown = equalizer()->primarySeries();
        if (shown + 1 >= 0 && shown + 1 < channelActions.size())
            channelActions[shown + 1]->setChecked(true);
        return;
    }
    EqualizerWidget* eq = equalizer();
    eq->beginUpdate();
    eq->setPrimarySeries(seriesIndex);
    for (int s = 0; s < 3; ++s) {
        EqualizerWidget::SeriesParams p = eq->seriesParams(s);
        p.emphasized = seriesIndex == -1 || s == seriesIndex;
        eq->setSeriesParams(s, p);
    }
    // Must follow setPrimarySeries, since pointHalfSize asks the widget which series is primary.
    updateAllHalfSizes();
    eq->endUpdate();
    // Needed when the change came from a click on the graph or from a new image, where no button
    // was pressed.
    channelActions[seriesIndex + 1]->setChecked(true);
}

// Writes one edited point to the task. For a grayscale image the same value goes to all three
// series, so the hidden ones stay equal to the visible one.
void ProfilePageAdvancedSidePanel::onEqValueChanged(int seriesIndex, int index, double, double newValue,
                                                    bool changeInProgress)
{
    DVTask* t = task();
    if (!t || updating)
        return;
    EqualizerWidget* eq = equalizer();
    updating = true;
    t->BeginProfileUpdate();
    eq->beginUpdate();
    const bool grey = isSrcImageGrayscale();
    const bool outOfRange = newValue < kMinValue || newValue > kMaxValue;
    for (int s = 0; s < 3; ++s) {
        if (!grey && s != seriesIndex)
            continue;
        // Percent becomes a factor around 1: 50 gives 1.5, -100 gives 0 and 200 gives 3.
        EqPoint* point = t->SetEqualizerValue(s, index, float(1.0 + newValue / 100.0), 1, outOfRange ? 1 : 0, 0);
        if (s != seriesIndex)
            eq->setValue(s, index, newValue);
        if (point)
            updatePointColors(s, index, *point);
    }
    eq->endUpdate();
    // A drag announces its change once, when it ends.
    t->EndProfileUpdate(!changeInProgress);
    // Cleared only after EndProfileUpdate, so a profile change announced during that call does not
    // reload the equalizer in the middle of the edit.
    updating = false;
}

void ProfilePageAdvancedSidePanel::onProfileChanged(DVTask* t, Bool dataChanged, Bool nameChanged,
                                                    Bool loadedFromFile, Bool changedFlagChanged,
                                                    Bool deviceNameModeChanged)
{
    ProfilePageSimpleSidePanel::onProfileChanged(t, dataChanged, nameChanged, loadedFromFile, changedFlagChanged,
                                                 deviceNameModeChanged);
    // The base class has already handled the notification; only reloading the points is skipped
    // for another task, unchanged data, an absent profile or an edit made by this panel.
    if (!t || t != task() || !dataChanged || t->profile()->hasProfile == 0 || updating)
        return;
    // Makes onEqValueChanged ignore signals raised by the setValue calls below, which would
    // otherwise be stored as new edits.
    updating = true;
    EqualizerWidget* eq = equalizer();
    eq->beginUpdate();
    const ProfileEqualizer& e = t->profile()->equalizer;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < ProfileEqualizer::PointCount; ++i) {
            // Inverse of the conversion in onEqValueChanged: a scale of 1.5 shows as 50, a scale
            // of 1 as 0.
            eq->setValue(s, i, (double(e.points[s][i].scale) - 1.0) * 100.0);
            updatePointColors(s, i, e.points[s][i]);
        }
    eq->endUpdate();
    updating = false;
}

void ProfilePageAdvancedSidePanel::onSrcImageChanged()
{
    ProfilePageSimpleSidePanel::onSrcImageChanged();
    DVTask* t = task();
    const Dovrin::ImageIO* src = t ? t->source() : nullptr;
    if (!src || !src->HoldsPixels())
        return;
    EqualizerWidget* eq = equalizer();
    const bool grey = src->singlePlane;
    const bool showsColour = eq->seriesParams(0).visible;
    // The visibility of series 0 records the current mode. Grey with series 0 hidden, or colour
    // with it visible, means the display already fits and the user's channel choice is kept.
    if (grey != showsColour)
        return;
    eq->beginUpdate();
    for (int s : {0, 2}) {
        EqualizerWidget::SeriesParams p = eq->seriesParams(s);
        p.visible = !grey;
        eq->setSeriesParams(s, p);
    }
    EqualizerWidget::SeriesParams green = eq->seriesParams(1);
    green.emphasizedColor = grey ? QColor(Qt::black) : kSeries[1].emphasized;
    green.barEndColor = grey ? QColor(Qt::white) : kSeries[1].gradientBottom;
    eq->setSeriesParams(1, green);
    // Comes after the new colours are stored, because it reads the series parameters back and
    // changes only the emphasis. Grey selects series 1; colour returns to all series.
    setEqPrimarySeries(grey ? 1 : -1);
    const ProfileEqualizer& e = t->profile()->equalizer;
    for (int i = 0; i < ProfileEqualizer::PointCount; ++i)
        updatePointColors(1, i, e.points[1][i]);
    eq->endUpdate();
}

void ProfilePageAdvancedSidePanel::updateControlsState()
{
    ProfilePageSimpleSidePanel::updateControlsState();
    DVTask* t = task();
    const bool data = hasProfileData();
    lowerPart->setVisible(data);
    const bool colour = !isSrcImageGrayscale();
    lowerPart->channelButtonsWidget->setVisible(colour);
    lowerPart->line1Widget->setVisible(colour);
    const ProfilePage* p = profilePage();
    lowerPart->manualFineTuneButton->setEnabled(data && p && p->hasSelectionOf(ProfilePage::FineTuneMinSide));
    // The task is dereferenced only when data is true, so hasProfileData() must never be true
    // without a task.
    lowerPart->undoButton->setEnabled(data && t->profile()->equalizer.undoAvailable != 0);
    // Acts only when the state flips. Removing twice would take the lower part's own layout item,
    // and inserting twice would pile up spacers. The stored index holds only while nothing is
    // added or removed ahead of it in the layout.
    if (lowerPartIndex >= 0 && data != lowerPartSpacing) {
        if (data) {
            verticalLayout->insertSpacing(lowerPartIndex, 4);
        } else {
            // The spacer sits at the stored index with the lower part right behind it. takeAt
            // hands over ownership, hence the delete.
            QLayoutItem* item = verticalLayout->takeAt(lowerPartIndex);
            delete item;
        }
        lowerPartSpacing = data;
    }
}
