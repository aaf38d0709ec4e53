/*
 * Moves the program's preferences between the global options object and the controls of a tabbed
 * dialog. Each show loads the controls from gOptions and then sets which of them are enabled; the
 * slots keep labels, file names and enabled states in step while the user edits. OK first runs
 * checkControls, and only if it passes are the controls stored into gOptions, applied and saved;
 * cancelling stores nothing. The chosen profile and preset files live in defaultProfileFile and
 * defaultPresetFile, not in the edits that show them, so a change goes through selectProfile or
 * selectPreset.
 */
#include "dialogs/OptionsDialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "shell/PreferencesPlaces.h"
#include "shell/SystemSetup.h"
#include "core/settings/PreferenceRules.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DVBenchmark.h"
#include "noise/match/MatchingPriority.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LineEditEx.h"
#include "widgets/LinkLook.h"
#include "widgets/MessageBoxes.h"

namespace {

const char* const DefaultTempFolder = "/var/tmp/";

// Help topics in tab order.
const int PageHelpTopics[] = {1310, 1320, 1330, 1340, 1350, 1370, 1360, 1380};

// Turns a matching slider's value into its translated name. The texts are looked up in the context
// "MatchingPriority", so translations must be filed under that name and not under this dialog's.
QString PriorityName(int value)
{
    return QCoreApplication::translate("MatchingPriority", MatchingPriorityName(value));
}

// Both columns get the larger minimum width and the same stretch, so they
// share the width equally.
void EqualColumns(QGridLayout* grid)
{
    // Minimum widths of 120 and 180, for example, make both columns 180 wide at least.
    const int width = std::max(grid->columnMinimumWidth(0), grid->columnMinimumWidth(1));
    for (int c = 0; c < 2; ++c) {
        grid->setColumnMinimumWidth(c, width);
        grid->setColumnStretch(c, 1);
    }
}

} // namespace

// Slider positions are consecutive while the option values are not: 0, 2 and 3 map to positions 0,
// 1 and 2. Any other value, 1 included, lands on position 0 and is therefore stored as 0 at the
// next OK.
int PriorityPosition(int priority)
{
    return priority == 2 ? 1 : priority == 3 ? 2 : 0;
}

// The inverse of PriorityPosition for the positions 0 to 2; anything else gives 0. Change both
// functions together, or a preference will shift each time the dialog is accepted.
int PriorityFromPosition(int position)
{
    return position == 1 ? 2 : position == 2 ? 3 : 0;
}

bool TemporaryFolderUsable(const QString& folder)
{
    // A fixed name such as "test" would truncate and then delete a user's
    // file of that name; a unique name created exclusively cannot.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("dovrin-check-XXXXXX")));
    // Covers the early returns: whatever way the function is left, the destructor removes a file
    // that still exists.
    probe.setAutoRemove(true);
    if (!probe.open())
        return false;
    probe.close();
    // The removal is part of the answer: a folder in which files can be created but not deleted
    // does not count as usable.
    return probe.remove();
}

OptionsDialog::OptionsDialog(QWidget* parent, Benchmark* testBenchmark)
    : BaseOptionsDialog(parent)
{
    // setupUi creates the tabs and controls, so it comes before everything that touches them,
    // including the performance page built below.
    setupUi(this);
    benchmark = testBenchmark ? testBenchmark : new DVBenchmark(1, processorCount);
    buildPerformanceControls(performanceTab, performanceTabLayout);

    ApplySmallFont(this, SmallFontLineEdit);
    jpegQualityLabel->setText(QLatin1Char(' ') + jpegQualityLabel->text());
    pngCompressionLabel->setText(QLatin1Char(' ') + pngCompressionLabel->text());

    // Item texts of the bit depths: index i is the option value i, as the
    // command-line program reads it (8, 16 bits, as the input, 32 bits).
    outputImageTypeCombo->clear();
    outputImageTypeCombo->addItem(tr("8 bits per channel"));
    outputImageTypeCombo->addItem(tr("16 bits per channel"));
    outputImageTypeCombo->addItem(tr("Match input"));
    outputImageTypeCombo->addItem(tr("32 bits per channel"));

    profileNameEdit->extension = QStringLiteral("dnp");
    profileNameEdit->noFilesMessage = NoProfilesInFolderText();
    presetNameEdit->extension = QStringLiteral("dfp");
    presetNameEdit->noFilesMessage = NoPresetsInFolderText();
    // Without a stylist, as when the dialog runs outside the full program, the buttons keep the
    // icons they have.
    if (gStylist) {
        profileNameEdit->setNavigateButtonIcon(gStylist->profilePopupButtonIcon());
        presetNameEdit->setNavigateButtonIcon(gStylist->presetPopupButtonIcon());
    }
    profileNameEdit->setContentsMargins(6, 0, 0, 0);
    presetNameEdit->setContentsMargins(6, 0, 0, 0);

    EqualColumns(filtrationGridLayout);
    EqualColumns(outputGridLayout);
    EqualColumns(outputFileFormatGridLayout);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &OptionsDialog::okButtonClick);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    connect(profileLoadBtn, &QToolButton::clicked, this, &OptionsDialog::profileLoadBtnClick);
    connect(presetLoadBtn, &QToolButton::clicked, this, &OptionsDialog::presetLoadBtnClick);
    connect(profileNameEdit, &FileNameEditWithPopup::fileSelected, this, &OptionsDialog::selectProfile);
    connect(presetNameEdit, &FileNameEditWithPopup::fileSelected, this, &OptionsDialog::selectPreset);
    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &OptionsDialog::profileEditBeforeShowMenu);
    connect(presetNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &OptionsDialog::presetEditBeforeShowMenu);
    // clicked is sent for the user's clicks only, not for setChecked. Code that switches one of
    // these buttons must therefore call setControlsActive itself, as showEvent does after loading.
    for (QRadioButton* rb : {doNotLoadProfileRB, autoBuildProfileRB, autoMatchProfileRB, smartProfileRB,
                             useSpecifiedProfileRB, doNotLoadPresetRB, useSpecifiedPresetRB, profileMatchFldSpecificRB,
                             profileMatchFldImageRB, outputToSourceFolderRB, outputToSpecifiedFolderRB})
        connect(rb, &QRadioButton::clicked, this, &OptionsDialog::setControlsActive);
    SetLinkPalette(smartProfileSettingsLabel);
    // The cast gives the list one element type; LinkLabel and QLabel pointers side by side would
    // not let the compiler deduce it.
    for (QLabel* l : {static_cast<QLabel*>(smartProfileSettingsLabel), leftParLabel, rightParLabel})
        l->setContentsMargins(0, 1, 0, 0);
    connect(smartProfileSettingsLabel, &LinkLabel::linkActivated, this,
            &OptionsDialog::smartProfileSettingsLinkActivated);
    connect(resetMatchingProfilesDir, &QToolButton::clicked, this, &OptionsDialog::resetMatchingProfilesDirClick);
    connect(matchingDevNameTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingDevNameTrBarChange);
    connect(matchingISOTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingISOTrBarChange);
    connect(matchingCompressionTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingCompressionTrBarChange);
    connect(matchingResolutionTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingResolutionTrBarChange);
    connect(matchingSharpnessTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingSharpnessTrBarChange);
    connect(matchingExposureTrBar, &QSlider::valueChanged, this, &OptionsDialog::matchingExposureTrBarChange);
    connect(resetProfileDirButton, &QToolButton::clicked, this, &OptionsDialog::resetProfileDirButtonClick);
    connect(resetPresetDirButton, &QToolButton::clicked, this, &OptionsDialog::resetPresetDirButtonClick);
    connect(resetTempButton, &QToolButton::clicked, this, &OptionsDialog::resetTempButtonClick);
    connect(autoSaveOutputChBx, &QCheckBox::stateChanged, this, &OptionsDialog::autoSaveOutputChBxStateChanged);
    connect(jpegQualitySlider, &PreciseSlider::preciseValueChanged, this, &OptionsDialog::jpegQualitySliderChange);
    connect(pngCompressionSlider, &PreciseSlider::preciseValueChanged, this,
            &OptionsDialog::pngCompressionSliderChange);
    // The output format decides which parameter page is visible, so a new choice goes through
    // setControlsActive as well.
    connect(defOutputFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OptionsDialog::setControlsActive);
    connect(alwaysUseTheseSettingsChBox, &QCheckBox::stateChanged, this,
            &OptionsDialog::alwaysUseTheseSettingsChBxStateChanged);

    // Gives one folder field its texts. The tool tip is set on the composite widget and on its
    // inner edit, so that it appears over both; the browse button has its own, and the caption is
    // kept in the field.
    auto folderField = [](DirEdit* edit, const QString& toolTip, const QString& browseToolTip, const char* caption) {
        edit->setToolTip(toolTip);
        edit->edit()->setToolTip(toolTip);
        edit->browseButton()->setToolTip(browseToolTip);
        edit->caption = QString::fromUtf8(caption);
    };
    folderField(profileMatchingDirEdit, tr("Folder where Dovrin looks for matching device noise profiles"),
                tr("Select folder to look for matching profiles"), "Select folder with device noise profiles");
    folderField(profileEdit, tr("Folder used by Dovrin to store device noise profiles"), tr("Select profile folder"),
                "Select folder with device noise profiles");
    folderField(presetEdit, tr("Folder used by Dovrin to store noise filter presets"), tr("Select preset folder"),
                "Select folder with filter presets");
    folderField(tempEdit, tr("Folder used by Dovrin to store temporary files"), tr("Select temporary folder"),
                "Select folder to store temporary files");
    folderField(outputFolderEdit, tr("Folder where Dovrin will save filtered images"),
                tr("Select folder where Dovrin will save filtered images"), "Select folder to save output images");

    // Taken only now, because the fonts, texts and column widths set above change the hint. With a
    // hint of 600 x 500 and a current width of 640 the dialog is fixed at 740 x 550.
    const QSize hint = sizeHint();
    setFixedSize(std::max(hint.width(), width()) + 100, hint.height() + 50);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    // Centres the dialog on its own screen, or on the primary one if it has none. The available
    // geometry leaves out task bars and docks, and move() places the frame's corner, so the frame
    // rectangle is what gets centred.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

OptionsDialog::~OptionsDialog() = default;

// Loading on each show discards what was edited before a cancel, since the dialog object may be
// shown again. The first page is always selected, and the CPU group is pointless with a single
// processor.
void OptionsDialog::showEvent(QShowEvent* event)
{
    if (gOptions)
        loadControls(*gOptions);
    optionsPageControl->setCurrentIndex(0);
    cpuGroupBox->setVisible(processorCount > 1);
    // Must follow loadControls: checking radio buttons from code does not send clicked, so nothing
    // else is sure to refresh the enabled states.
    setControlsActive();
    BaseOptionsDialog::showEvent(event);
}

// The table goes by page position and is not sorted: page 5 has topic 1370 and page 6 has 1360. A
// page moved or added needs the same change in the table and in the limit of 8. An index outside
// the table, such as -1 for no page, gives the first topic.
int OptionsDialog::currentHelpTopic() const
{
    const int index = optionsPageControl->currentIndex();
    return index >= 0 && index < 8 ? PageHelpTopics[index] : PageHelpTopics[0];
}

void OptionsDialog::onHelpShortcutActivated()
{
    const int topic = currentHelpTopic();
    emit helpRequested(topic);
    OpenHelpFile(topic);
}

// --- Loading and storing ---

void OptionsDialog::loadControls(const BaseOptions& options)
{
    // The base class loads its share first; the rest is loaded only if the object really is a
    // DovrinOptions, so other option types pass through without harm to these controls.
    BaseOptionsDialog::loadControls(options);
    if (const auto* dv = dynamic_cast<const DovrinOptions*>(&options))
        loadOptions(*dv);
}

// Copies the options into the controls. Several setters fire change slots on the way, so slots can
// run while only part of the controls is loaded; showEvent settles the enabled states afterwards.
// Each option handled here has its counterpart in storeOptions.
void OptionsDialog::loadOptions(const DovrinOptions& o)
{
    autoZoomToFitChBx->setChecked(o.autoZoomToFit);
    showHintsChBx->setChecked(o.showToolHints);
    splashScreenChBx->setChecked(o.showSplashScreen);

    // The members are set first, because setControlsActive reads defaultProfileFile and can run
    // during the loading.
    defaultProfileFile = o.defaultProfile;
    defaultPresetFile = o.defaultPreset;
    profileNameEdit->setFileName(defaultProfileFile, defaultProfileFile.isEmpty(), false);
    presetNameEdit->setFileName(defaultPresetFile, defaultPresetFile.isEmpty(), false);
    // The numbers are the stored option values and must match those in storeOptions. A value
    // without a case, such as 4, selects no profile and is written back as 0.
    switch (o.defaultProfileMethod) {
    case 1: autoBuildProfileRB->setChecked(true); break;
    case 2: autoMatchProfileRB->setChecked(true); break;
    case 3: useSpecifiedProfileRB->setChecked(true); break;
    case 5: smartProfileRB->setChecked(true); break;
    default: doNotLoadProfileRB->setChecked(true); break;
    }
    autoFineTuneChBx->setChecked(o.defaultAutoFineTune);
    (o.defaultPresetMethod == 1 ? useSpecifiedPresetRB : doNotLoadPresetRB)->setChecked(true);

    putImage2ProfileChBx->setChecked(o.storeModelImage);
    showWarningsChBx->setChecked(o.showProfilingWarnings);
    (o.smartProfileKind == 1 ? smartPreferAPRB : o.smartProfileKind == 2 ? smartPreferAMRB : smartAutoRB)
        ->setChecked(true);

    (o.matchFromImageFolder ? profileMatchFldImageRB : profileMatchFldSpecificRB)->setChecked(true);
    profileMatchingDirEdit->setDir(o.matchingFolder);
    matchingDevNameTrBar->setValue(o.devicePriority);
    matchingISOTrBar->setValue(o.isoPriority);
    matchingCompressionTrBar->setValue(o.compressionPriority);
    matchingResolutionTrBar->setValue(o.resolutionPriority);
    matchingSharpnessTrBar->setValue(o.sharpnessPriority);
    matchingExposureTrBar->setValue(o.exposurePriority);
    // A slider that kept its value sends no change: refresh every label.
    matchingDevNameTrBarChange();
    matchingISOTrBarChange();
    matchingCompressionTrBarChange();
    matchingResolutionTrBarChange();
    matchingSharpnessTrBarChange();
    matchingExposureTrBarChange();

    autoRstQueueChBox->setChecked(o.autoRestoreQueueWindow);
    priorityTrack->setValue(PriorityPosition(o.priority));

    profileEdit->setDir(o.profileFolder);
    presetEdit->setDir(o.presetFolder);
    tempEdit->setDir(o.tempFolder);

    overwriteFilesChkBx->setChecked(o.allowOverwritingFiles);
    keepExifChBx->setChecked(o.preserveExif);
    preserveTimestampChkBx->setChecked(o.preserveFileTimestamp);
    // An index outside the list falls back to entry 0, 8 bits, instead of leaving the box without
    // a selection, which would be stored as -1.
    outputImageTypeCombo->setCurrentIndex(
        o.outputBitDepth >= 0 && o.outputBitDepth < outputImageTypeCombo->count() ? o.outputBitDepth : 0);
    filteredImageSuffixEdit->setText(o.suffix);
    autoSaveOutputChBx->setChecked(o.defaultAutoSave);
    (o.defaultOutputFolderType == 1 ? outputToSpecifiedFolderRB : outputToSourceFolderRB)->setChecked(true);
    outputFolderEdit->setDir(o.defaultOutputFolder);
    // The stored formats 2, 3 and 4 are entries 0, 1 and 2 of the box. Values beyond them are
    // pulled to the nearest end: 7 gives 5, clamped to 2, and is stored as 4 on OK.
    defOutputFormatCombo->setCurrentIndex(std::clamp(o.outputFormat - 2, 0, 2));
    jpegQualitySlider->setPreciseValue(o.jpegQuality);
    pngCompressionSlider->setPreciseValue(o.pngCompression);
    // Called directly for the same reason as the matching labels: a slider that already had the
    // value reports no change.
    jpegQualitySliderChange();
    pngCompressionSliderChange();
    // Set before the next box, whose slot clears it when that box becomes ticked while automatic
    // saving is off. In the other order a setting that the dialog does not allow would be put
    // back.
    autoRemoveTaskChBx->setChecked(o.defaultAutoRemove);
    alwaysUseTheseSettingsChBox->setChecked(!o.showSaveOptionsDialog);
}

void OptionsDialog::storeControls(BaseOptions& options)
{
    BaseOptionsDialog::storeControls(options);
    if (auto* dv = dynamic_cast<DovrinOptions*>(&options))
        storeOptions(*dv);
}

// The reverse of loadOptions, writing straight into the object it is given. It checks nothing, so
// checkControls has to pass first; okButtonClick keeps that order.
void OptionsDialog::storeOptions(DovrinOptions& o)
{
    o.autoZoomToFit = autoZoomToFitChBx->isChecked();
    o.showToolHints = showHintsChBx->isChecked();
    o.showSplashScreen = splashScreenChBx->isChecked();

    o.defaultProfile = defaultProfileFile;
    o.defaultPreset = defaultPresetFile;
    // If none of the five buttons is checked, the method keeps its earlier value.
    if (useSpecifiedProfileRB->isChecked())
        o.defaultProfileMethod = 3;
    else if (autoBuildProfileRB->isChecked())
        o.defaultProfileMethod = 1;
    else if (autoMatchProfileRB->isChecked())
        o.defaultProfileMethod = 2;
    else if (doNotLoadProfileRB->isChecked())
        o.defaultProfileMethod = 0;
    else if (smartProfileRB->isChecked())
        o.defaultProfileMethod = 5;
    o.defaultAutoFineTune = autoFineTuneChBx->isChecked();
    o.defaultPresetMethod = useSpecifiedPresetRB->isChecked() ? 1 : 0;

    o.storeModelImage = putImage2ProfileChBx->isChecked();
    o.showProfilingWarnings = showWarningsChBx->isChecked();
    // 1 and 2 stand for the two preferences, and 0 for the automatic choice.
    o.smartProfileKind = smartPreferAPRB->isChecked() ? 1 : smartPreferAMRB->isChecked() ? 2 : 0;

    o.matchFromImageFolder = profileMatchFldImageRB->isChecked();
    o.matchingFolder = profileMatchingDirEdit->dir();
    o.devicePriority = matchingDevNameTrBar->value();
    o.isoPriority = matchingISOTrBar->value();
    o.compressionPriority = matchingCompressionTrBar->value();
    o.resolutionPriority = matchingResolutionTrBar->value();
    o.sharpnessPriority = matchingSharpnessTrBar->value();
    o.exposurePriority = matchingExposureTrBar->value();

    o.autoRestoreQueueWindow = autoRstQueueChBox->isChecked();
    o.priority = PriorityFromPosition(priorityTrack->value());

    o.profileFolder = profileEdit->dir();
    o.presetFolder = presetEdit->dir();
    o.tempFolder = tempEdit->dir();

    o.allowOverwritingFiles = overwriteFilesChkBx->isChecked();
    o.preserveExif = keepExifChBx->isChecked();
    o.preserveFileTimestamp = preserveTimestampChkBx->isChecked();
    o.outputBitDepth = outputImageTypeCombo->currentIndex();
    o.suffix = filteredImageSuffixEdit->text();
    o.defaultAutoSave = autoSaveOutputChBx->isChecked();
    o.defaultOutputFolderType = outputToSpecifiedFolderRB->isChecked() ? 1 : 0;
    o.defaultOutputFolder = outputFolderEdit->dir();
    // Undoes the shift of loadOptions: entry 0 is stored as 2 and entry 2 as 4.
    o.outputFormat = defOutputFormatCombo->currentIndex() + 2;
    o.jpegQuality = jpegQualitySlider->preciseValue();
    o.pngCompression = pngCompressionSlider->preciseValue();
    o.defaultAutoRemove = autoRemoveTaskChBx->isChecked();
    o.showSaveOptionsDialog = !alwaysUseTheseSettingsChBox->isChecked();
}

// --- Enabling ---

void OptionsDialog::setControlsActive()
{
    BaseOptionsDialog::setControlsActive();

    // Fine tuning is offered when a profile will be looked up or loaded: with auto match, or with
    // a specified profile once a file is chosen. A specified profile with an empty
    // defaultProfileFile leaves it disabled, so selectProfile has to call this method again.
    const bool fineTune = !autoBuildProfileRB->isChecked() && !smartProfileRB->isChecked()
        && (autoMatchProfileRB->isChecked() || (!doNotLoadProfileRB->isChecked() && !defaultProfileFile.isEmpty()));
    autoFineTuneChBx->setEnabled(fineTune);

    const bool specifiedProfile = useSpecifiedProfileRB->isChecked();
    profileLoadBtn->setEnabled(specifiedProfile);
    profileNameEdit->setEnabled(specifiedProfile);
    const bool specifiedPreset = useSpecifiedPresetRB->isChecked();
    presetLoadBtn->setEnabled(specifiedPreset);
    presetNameEdit->setEnabled(specifiedPreset);

    const bool smart = smartProfileRB->isChecked();
    smartProfileSettingsLabel->setEnabled(smart);
    leftParLabel->setEnabled(smart);
    rightParLabel->setEnabled(smart);

    const bool specificFolder = profileMatchFldSpecificRB->isChecked();
    profileMatchingDirEdit->setEditEnabled(specificFolder);
    resetMatchingProfilesDir->setEnabled(specificFolder);
    outputFolderEdit->setEditEnabled(outputToSpecifiedFolderRB->isChecked());

    // Entry 0 shows the JPEG quality and entry 2 the PNG compression; the format between them has
    // no parameters and gets the empty page. The cases follow the order of the format box.
    switch (defOutputFormatCombo->currentIndex()) {
    case 0: outputFormatParamsStackedWidget->setCurrentWidget(jpegQualityPage); break;
    case 2: outputFormatParamsStackedWidget->setCurrentWidget(pngCompressionPage); break;
    default: outputFormatParamsStackedWidget->setCurrentWidget(emptyPage); break;
    }

    // Off only when output is not saved automatically and the save options are not asked for
    // either, for then no setting would lead to a saved file after which the task could go.
    autoRemoveTaskChBx->setEnabled(autoSaveOutputChBx->isChecked() || !alwaysUseTheseSettingsChBox->isChecked());
}

void OptionsDialog::autoSaveOutputChBxStateChanged()
{
    // Clears the removal in the very state in which setControlsActive disables it, so that no tick
    // stays behind in a box the user cannot reach.
    if (!autoSaveOutputChBx->isChecked() && alwaysUseTheseSettingsChBox->isChecked())
        autoRemoveTaskChBx->setChecked(false);
    setControlsActive();
}

void OptionsDialog::alwaysUseTheseSettingsChBxStateChanged()
{
    // Both boxes enter the same condition, so one slot serves both changes.
    autoSaveOutputChBxStateChanged();
}

// --- Accepting ---

void OptionsDialog::showSuffixProblem(const QString& message)
{
    ShowInformation(message);
    // The page has to be in front before the edit can take the focus. The message comes first, so
    // the focus is not lost to its window.
    if (optionsPageControl->currentWidget() != outputTab)
        optionsPageControl->setCurrentWidget(outputTab);
    filteredImageSuffixEdit->setFocus();
}

// Returns false after reporting a problem, which keeps the dialog open. An empty suffix is
// accepted only when overwriting is allowed, because the output could then take the input's name.
bool OptionsDialog::checkSuffix()
{
    const QString suffix = filteredImageSuffixEdit->text();
    if (suffix.isEmpty() && !overwriteFilesChkBx->isChecked()) {
        // The default is filled in, yet the check still fails: the user sees the new suffix and
        // confirms it with a second OK.
        filteredImageSuffixEdit->setText(QStringLiteral("_filtered"));
        showSuffixProblem(tr("Filtered image suffix is empty.\n\nDovrin is resetting the suffix to its default value "
                             "to avoid\npotential data loss due to unintended overwriting of input image files."));
        return false;
    }
    // The same rule as on loading the preferences and in DovrinCL.
    if (Dovrin::SuffixHasForbiddenCharacters(suffix.toStdString())) {
        showSuffixProblem(tr("Filtered image suffix contains symbol(s) that should not be used in file "
                             "names.\n\nPlease make sure the suffix contains no symbols from this list: < > : \" "
                             "* / \\ | ?"));
        return false;
    }
    return true;
}

// Checks the pages one after another and stops at the first problem, bringing up the page
// concerned for most of them. True means that the controls may be stored. The first two steps
// correct instead of reporting: "use the specified file" without a file becomes "none".
bool OptionsDialog::checkControls()
{
    if (useSpecifiedProfileRB->isChecked() && defaultProfileFile.isEmpty())
        doNotLoadProfileRB->setChecked(true);
    if (useSpecifiedPresetRB->isChecked() && defaultPresetFile.isEmpty())
        doNotLoadPresetRB->setChecked(true);

    // An empty text means that the folder is in order. The page is switched before the message
    // appears, so that the user sees the field it is about.
    QString problem = DirEdit::checkDir(profileMatchingDirEdit);
    if (!problem.isEmpty()) {
        optionsPageControl->setCurrentWidget(matchingTab);
        ShowInformation(problem);
        return false;
    }

    // The question is asked only for a folder that differs from the stored one and holds no
    // profiles; someone who has accepted an empty folder before is not asked at every OK. Without
    // gOptions the stored folder counts as empty, so any named folder is a new one.
    if (profileMatchFldSpecificRB->isChecked()) {
        const QString folder = profileMatchingDirEdit->dir();
        const QString current = gOptions ? gOptions->matchingFolder : QString();
        if (folder != current && !FolderHasProfiles(folder)) {
            const QString question = tr("Dovrin found no noise profiles in the folder used for matching:\n ")
                + QDir::toNativeSeparators(folder) + QStringLiteral("\n\n") + tr("Auto Match ")
                + tr("(itself and as a part of Smart Profile) ")
                + tr("will not be able to find any profiles because of that.\n\nDo you want to continue?");
            // Every answer but Yes, closing the box included, goes back to the folder field.
            if (AskYesNo(question) != QMessageBox::Yes) {
                optionsPageControl->setCurrentWidget(matchingTab);
                profileMatchingDirEdit->setEditFocus();
                return false;
            }
        }
    }

    // One call covers the three fields of the folders page, so a single message serves whichever
    // of them is wrong.
    problem = DirEdit::checkDirs({profileEdit, presetEdit, tempEdit});
    if (!problem.isEmpty()) {
        optionsPageControl->setCurrentWidget(foldersTab);
        ShowInformation(problem);
        return false;
    }

    problem = DirEdit::checkDir(outputFolderEdit);
    if (!problem.isEmpty()) {
        optionsPageControl->setCurrentWidget(outputTab);
        ShowInformation(problem);
        return false;
    }

    // checkSuffix has already shown its message and moved the focus, so nothing is added here.
    if (!checkSuffix())
        return false;

    // Comes last because it writes a probe file, which makes sense only once the folder itself has
    // passed checkDirs.
    if (!TemporaryFolderUsable(tempEdit->dir())) {
        ShowInformation(tr("Dovrin cannot use the temporary folder specified in Preferences.\n\nPlease select another "
                           "folder."));
        return false;
    }
    return true;
}

// Nothing is changed before the checks pass. Afterwards the order matters: the options are stored,
// then applied to the running program, then saved, and sync writes them out at once instead of at
// some later time. Without gOptions the dialog just closes as accepted.
void OptionsDialog::okButtonClick()
{
    if (!checkControls())
        return;
    // A benchmark run puts back, when it ends, the thread count and GPU
    // settings it found; end it before the new ones are applied so that they
    // stay in force.
    if (benchmarkRunner && benchmarkRunner->isRunning())
        benchmarkRunner->stop(true);
    if (gOptions) {
        storeControls(*gOptions);
        gOptions->apply();
        if (gUserSettings) {
            gOptions->save(gUserSettings);
            gUserSettings->sync();
        }
    }
    accept();
}

// --- Slots of the controls ---

void OptionsDialog::profileLoadBtnClick()
{
    const QString start = DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->profileOpenDir : QString(), true);
    // A cancelled file dialog returns an empty path, and the profile chosen earlier then stays.
    const QString path = GetOpenFileName(this, tr("Load Device Noise Profile"), start,
                                         tr("Dovrin Device Noise Profile (*.dnp)"), nullptr, FileDialogFlags);
    if (!path.isEmpty())
        selectProfile(path);
}

void OptionsDialog::presetLoadBtnClick()
{
    const QString start = DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->presetOpenDir : QString(), true);
    const QString path = GetOpenFileName(this, tr("Load Filter Preset"), start, tr("Dovrin Filter Preset (*.dfp)"),
                                         nullptr, FileDialogFlags);
    if (!path.isEmpty())
        selectPreset(path);
}

// The one way to change the default profile while editing, used by the load button and the popup
// menu alike. Member and edit are set together, and the enabled states follow because fine tuning
// depends on whether a file is chosen.
void OptionsDialog::selectProfile(const QString& path)
{
    defaultProfileFile = path;
    profileNameEdit->setFileName(path, path.isEmpty(), false);
    setControlsActive();
}

// Works like selectProfile for the preset; the file reaches the options only when OK stores
// defaultPresetFile.
void OptionsDialog::selectPreset(const QString& path)
{
    defaultPresetFile = path;
    presetNameEdit->setFileName(path, path.isEmpty(), false);
    setControlsActive();
}

// Answers through the reference, so the connection must be direct: the sender reads the folder as
// soon as the signal returns. The menu thus follows the folder now in the dialog, even before it
// is accepted.
void OptionsDialog::profileEditBeforeShowMenu(QString& folder)
{
    folder = profileEdit->dir();
}

void OptionsDialog::presetEditBeforeShowMenu(QString& folder)
{
    folder = presetEdit->dir();
}

void OptionsDialog::smartProfileSettingsLinkActivated()
{
    optionsPageControl->setCurrentWidget(profilingTab);
}

void OptionsDialog::resetMatchingProfilesDirClick()
{
    // Takes the profile folder as it stands in its field, which may be an edit not yet stored.
    profileMatchingDirEdit->setDir(profileEdit->dir());
}

void OptionsDialog::resetProfileDirButtonClick()
{
    // Only the field changes; the folder comes into force with OK. Without the system data the
    // field is emptied.
    profileEdit->setDir(gSystemData ? gSystemData->profilesFolder : QString());
}

void OptionsDialog::resetPresetDirButtonClick()
{
    presetEdit->setDir(gSystemData ? gSystemData->presetsFolder : QString());
}

void OptionsDialog::resetTempButtonClick()
{
    // Like the other resets this fills in the field only, so the folder is still probed by
    // checkControls on OK.
    tempEdit->setDir(QString::fromLatin1(DefaultTempFolder));
}

// Serves as the slider's slot and is also called by loadOptions; the same holds for the five
// methods after it. Each reads the slider afresh instead of taking the value as an argument, which
// is what allows the direct call.
void OptionsDialog::matchingDevNameTrBarChange()
{
    matchingDevNameLabel->setText(PriorityName(matchingDevNameTrBar->value()));
}

void OptionsDialog::matchingISOTrBarChange()
{
    matchingISOLabel->setText(PriorityName(matchingISOTrBar->value()));
}

void OptionsDialog::matchingCompressionTrBarChange()
{
    matchingCompressionLabel->setText(PriorityName(matchingCompressionTrBar->value()));
}

void OptionsDialog::matchingResolutionTrBarChange()
{
    matchingResolutionLabel->setText(PriorityName(matchingResolutionTrBar->value()));
}

void OptionsDialog::matchingSharpnessTrBarChange()
{
    matchingSharpnessLabel->setText(PriorityName(matchingSharpnessTrBar->value()));
}

void OptionsDialog::matchingExposureTrBarChange()
{
    matchingExposureLabel->setText(PriorityName(matchingExposureTrBar->value()));
}

void OptionsDialog::jpegQualitySliderChange()
{
    // Shows the precise value, the same one that storeOptions saves, not the slider's whole-number
    // position.
    jpegQualityValLabel->setText(QString::number(jpegQualitySlider->preciseValue()));
}

void OptionsDialog::pngCompressionSliderChange()
{
    pngCompressionValLabel->setText(QString::number(pngCompressionSlider->preciseValue()));
}
