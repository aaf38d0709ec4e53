/*
 * Lets the user check images and folders in a tree and choose how the tasks made from them get
 * their profile, preset and output. The constructor wires the widgets, loads the last choices and
 * posts an event that selects the last folder later. Changes to the choices run through
 * updateControlsState, which derives the enabled states and the OK button from the widgets afresh.
 * A separate path follows the current tree item and shows its thumbnail, built one file at a time.
 * accept collects the checked files into fileList, getInitTaskParams hands out the choices, and
 * the destructor stores them.
 */
#include "dialogs/AddTasksDialog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSizeGrip>
#include <QStyle>
#include <QUrl>

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "shell/PreferencesPlaces.h"
#include "shell/SettingsStore.h"
#include "shell/SystemSetup.h"
#include "core/image/Image.h"
#include "dialogs/DialogSettings.h"
#include "dialogs/SmartProfileOptionsDialog.h"
#include "queue/GetFileListProgressDialog.h"
#include "queue/ImageDirModel.h"
#include "queue/ImageDirSortProxyModel.h"
#include "tasks/FileThumbBuilder.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LinkLook.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

namespace {

// The two event types are shared by all instances of the dialog. They start at 0, which is
// QEvent::None, so the constructor has to register them before the first event is posted or
// compared.
int updateControlsEventType = 0;
int selectLastFolderEventType = 0;

// Used for saving in the destructor and for restoring in showEvent. A changed key would lose the
// stored geometry.
const char* const GeometryKey = "AddTasksDialog";

// The task defaults of the preferences, or the built-in ones without them.
const DovrinOptions& Defaults()
{
    // Static, because the function returns a reference that must outlive the call. It is built on
    // the first call and then reused.
    static const DovrinOptions builtIn;
    return gOptions != nullptr ? *gOptions : builtIn;
}

} // namespace

// The position in this list is the value itself: it is stored in the settings and passed on as
// outputBitDepth, so "Match input" is 2. Inserting or reordering entries would change the meaning
// of stored values.
QStringList AddTasksDialog::outputBitDepthNames()
{
    return {tr("8 bits per channel"), tr("16 bits per channel"), tr("Match input"), tr("32 bits per channel")};
}

// The order matters in a few places: the event types come before any event, the models before the
// connections to the selection model, and the signal connections before loadSettings, whose
// changes therefore already run through updateControlsState.
AddTasksDialog::AddTasksDialog(QWidget* parent, const QString& volumesFolder) : QDialog(parent)
{
    setupUi(this);
    ApplySmallFont(this, 127);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    RegisterEventTypeOnce(updateControlsEventType);
    RegisterEventTypeOnce(selectLastFolderEventType);

    for (QGroupBox* box : {inputImagesGroupBox, thumbnailGroupBox, profileGroupBox, presetGroupBox, outputGroupBox}) {
        if (QLayout* l = box->layout())
            l->setContentsMargins(6, 6, 6, 6);
        IncreaseTopMargin(box, 4);
    }
    QMargins buttonMargins = buttonBoxLayout->contentsMargins();
    buttonMargins.setBottom(buttonMargins.bottom() + 6);
    buttonBoxLayout->setContentsMargins(buttonMargins);
    auto* gripLayout = new QGridLayout(rightBottomCornerWidget);
    gripLayout->setContentsMargins(0, 0, 0, 0);
    gripLayout->addWidget(new QSizeGrip(rightBottomCornerWidget), 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // The browser.
    model = new ImageDirModel(this, volumesFolder);
    proxyModel = new ImageDirSortProxyModel(this);
    proxyModel->setSourceModel(model);
    inputImagesTreeView->setModel(proxyModel);
    inputImagesTreeView->sortByColumn(0, Qt::AscendingOrder);
    QHeaderView* header = inputImagesTreeView->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    inputImagesTreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = inputImagesTreeView->palette();
    const QColor base = palette.color(QPalette::Base);
    // Alternate rows are five percent darker than the base colour in each channel: 255 becomes
    // int(242.25), which is 242.
    palette.setColor(QPalette::AlternateBase,
                     QColor(int(base.red() * 0.95), int(base.green() * 0.95), int(base.blue() * 0.95)));
    inputImagesTreeView->setPalette(palette);
    QFont viewFont = inputImagesTreeView->font();
    viewFont.setPixelSize(11);
    inputImagesTreeView->setFont(viewFont);
    inputImagesTreeView->setIndentation(12);
    inputImagesTreeView->setMinimumWidth(inputImagesTreeView->minimumWidth() + 50);
    // The same signal goes to two slots with different timing. inputImagesChanged merges a burst
    // of changes into one later update of the controls, while onDataChanged looks at once whether
    // the current item is affected.
    connect(model, &QAbstractItemModel::dataChanged, this, &AddTasksDialog::inputImagesChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &AddTasksDialog::onDataChanged);
    connect(inputImagesTreeView, &ImageTreeView::viewportResized, this, &AddTasksDialog::inputImagesViewportResized);
    connect(header, &QHeaderView::sectionResized, this, &AddTasksDialog::inputImagesColumnResized);

    // Remembers the normal text colour before the first updateControlsState, which paints the
    // label red while nothing is checked. Read later, it could pick up that red.
    countLabelColor = checkedCountLabel->palette().color(QPalette::WindowText);

    // Profile choices.
    ApplicationStylist* stylist = ApplicationStylist::instance();
    profileNameEdit->extension = QStringLiteral("dnp");
    profileNameEdit->setNavigateButtonIcon(stylist != nullptr ? stylist->profilePopupButtonIcon()
                                                              : QStringLiteral("ProfilePopupButton.png"));
    profileNameEdit->noFilesMessage = NoProfilesInFolderText();
    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &AddTasksDialog::profileEditBeforeShowMenu);
    connect(profileNameEdit, &FileNameEditWithPopup::fileSelected, this, &AddTasksDialog::selectProfile);
    connect(profileLoadBtn, &QToolButton::clicked, this, &AddTasksDialog::profileLoadBtnClick);
    // Switching from one radio button to another makes both send toggled, so the slot runs twice.
    // That does no harm, since it works out everything from the current state.
    for (QRadioButton* b :
         {doNotLoadProfileRB, autoBuildProfileRB, autoMatchProfileRB, smartProfileRB, useSpecifiedProfileRB})
        connect(b, &QRadioButton::toggled, this, &AddTasksDialog::updateControlsState);
    SetLinkPalette(smartProfileSettingsLinkLabel);
    connect(smartProfileSettingsLinkLabel, &LinkLabel::linkActivated, this,
            &AddTasksDialog::onSmartProfileSettingsLinkActivated);

    // Preset choices.
    presetNameEdit->extension = QStringLiteral("dfp");
    presetNameEdit->setNavigateButtonIcon(stylist != nullptr ? stylist->presetPopupButtonIcon()
                                                             : QStringLiteral("PresetPopupButton.png"));
    presetNameEdit->noFilesMessage = NoPresetsInFolderText();
    connect(presetNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &AddTasksDialog::presetEditBeforeShowMenu);
    connect(presetNameEdit, &FileNameEditWithPopup::fileSelected, this, &AddTasksDialog::selectPreset);
    connect(presetLoadBtn, &QToolButton::clicked, this, &AddTasksDialog::presetLoadBtnClick);
    for (QRadioButton* b : {doNotLoadPresetRB, useSpecifiedPresetRB})
        connect(b, &QRadioButton::toggled, this, &AddTasksDialog::updateControlsState);

    // Output choices.
    outputFolderEdit->caption = tr("Select folder to save filtered images");
    outputFolderEdit->browseButton()->setToolTip(tr("Select folder where Dovrin will save output images"));
    outputFolderEdit->setEmptyText(tr("Please specify output folder"));
    outputFolderEdit->defaultDir = gOpenSaveDirs != nullptr ? gOpenSaveDirs->imageSaveDir : QString();
    connect(outputFolderEdit, &DirEdit::dirChanged, this, &AddTasksDialog::updateControlsState);
    outputImageTypeCombo->addItems(outputBitDepthNames());
    outputImageTypeCombo->setCurrentIndex(0);
    // Leaves the three entries with the indexes 0 to 2 that getInitTaskParams translates into
    // formats.
    defOutputFormatCombo->removeItem(3);
    for (QRadioButton* b : {dontAutoSaveRB, outputToSourceFolderRB, outputToSpecifiedFolderRB})
        connect(b, &QRadioButton::toggled, this, &AddTasksDialog::updateControlsState);
    connect(defOutputFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AddTasksDialog::updateControlsState);
    connect(jpegQualitySlider, &PreciseSlider::preciseValueChanged, this, &AddTasksDialog::jpegQualitySliderChange);
    connect(pngCompressionSlider, &PreciseSlider::preciseValueChanged, this,
            &AddTasksDialog::pngCompressionSliderChange);

    // Thumbnails: the frame's inside, from its minimum size (it is not laid
    // out yet).
    thumbImage = new Image;
    // Takes off the frame on both sides and two more pixels: a frame width of 1 gives an inset of
    // 4, so a frame 160 wide gets thumbnails at most 156 wide.
    const int inset = 2 * thumbFrame->frameWidth() + 2;
    thumbBuilder = new FileThumbBuilder(this, thumbFrame->width() - inset, thumbFrame->height() - inset);
    connect(thumbBuilder, &FileThumbBuilder::readyToCalculateThumb, this, &AddTasksDialog::onReadyToCalculateThumb);
    connect(thumbBuilder, &FileThumbBuilder::thumbCalculated, this, &AddTasksDialog::onThumbCalculated);
    // The view creates its selection model in setModel, so this connection is possible after that
    // call and would be lost if another model were set.
    connect(inputImagesTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AddTasksDialog::currentImageChanged);

    const QMargins boxMargins = thumbnailGroupBox->contentsMargins();
    const QMargins layoutMargins = thumbnailLayout->contentsMargins();
    thumbnailGroupBox->setFixedWidth(thumbFrame->minimumWidth() + boxMargins.left() + boxMargins.right() +
                                     layoutMargins.left() + layoutMargins.right());
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Add tasks"));

    loadSettings();
    updateControlsState();
    // Resizes of the viewport are ignored until the first fit has given the columns their widths;
    // the handler of the event posted next turns this on.
    viewportFitEnabled = false;
    // Posted rather than done here, so that the folder is selected when control is back in the
    // event loop and the constructor has finished. Qt deletes the event after delivery.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(selectLastFolderEventType)));
    updateThumbnail();
    setAcceptDrops(true);
    if (gHelpFilePresent) {
        helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
        helpShortcut->setContext(Qt::WindowShortcut);
        connect(helpShortcut, &QShortcut::activated, this, &AddTasksDialog::onHelpShortcutActivated);
    }
}

// The choices and the window geometry are stored however the dialog was closed, with Cancel too.
// Both are read from the widgets, so this has to come first, while the children still exist.
AddTasksDialog::~AddTasksDialog()
{
    saveSettings();
    WithUserSettings([this](QSettings* store) { SaveWindowGeometry(store, GeometryKey, this); });
    // The frame was given a pointer to thumbImage, so it has to let go of it before the image is
    // deleted.
    thumbFrame->setImage(nullptr);
    delete thumbBuilder;
    thumbBuilder = nullptr;
    delete thumbImage;
    thumbImage = nullptr;
    // The view goes before the models it shows.
    inputImagesTreeView->setModel(nullptr);
}

// Each value falls back to the task defaults of the preferences when the store has none. Setting
// the radio buttons already triggers updateControlsState with half the values loaded, so the
// constructor calls it once more afterwards.
void AddTasksDialog::loadSettings()
{
    const DovrinOptions& d = Defaults();
    WithUserSettings([&](QSettings* store) {
        // These numbers are the ones saveSettings writes. A number without a case, such as 4 or
        // the 255 written when no button is checked, ends in the choice without a profile.
        switch (ReadSettingInt(store, "ATDProfileMethod", d.defaultProfileMethod)) {
        case 1: autoBuildProfileRB->setChecked(true); break;
        case 2: autoMatchProfileRB->setChecked(true); break;
        case 3: useSpecifiedProfileRB->setChecked(true); break;
        case 5: smartProfileRB->setChecked(true); break;
        default: doNotLoadProfileRB->setChecked(true); break;
        }
        // Read for every method, so that a remembered profile is there again when the user
        // switches back to it.
        profileFile = ReadSettingPath(store, "ATDProfileFileName", d.defaultProfile);
        const bool fineTune = ReadSettingBool(store, "ATDAutoFineTine", d.defaultAutoFineTune);
        // Depends on the profile buttons set above: a stored fine-tune choice counts just with a
        // matched or a specified profile.
        autoFineTuneChBx->setChecked(fineTune &&
                                     (autoMatchProfileRB->isChecked() || useSpecifiedProfileRB->isChecked()));
        if (ReadSettingInt(store, "ATDPresetMethod", d.defaultPresetMethod) == 1)
            useSpecifiedPresetRB->setChecked(true);
        else
            doNotLoadPresetRB->setChecked(true);
        presetFile = ReadSettingPath(store, "ATDPresetFileName", d.defaultPreset);
        // The folder is read whatever the save choice, so that a run without
        // auto-save does not forget it.
        outputFolderEdit->setDir(ReadSettingPath(store, "ADTOutputDir", d.defaultOutputFolder));
        if (ReadSettingBool(store, "ATDAutoSave", d.defaultAutoSave)) {
            if (ReadSettingInt(store, "ATDOutputFolderType", d.defaultOutputFolderType) == 1)
                outputToSpecifiedFolderRB->setChecked(true);
            else
                outputToSourceFolderRB->setChecked(true);
            // Set after the folder choice, because updateControlsState clears this box as long as
            // dontAutoSaveRB is checked.
            autoRemoveTaskChBx->setChecked(ReadSettingBool(store, "ADTAutoRemove", d.defaultAutoRemove));
        } else {
            dontAutoSaveRB->setChecked(true);
            autoRemoveTaskChBx->setChecked(false);
        }
        const int depth = ReadSettingInt(store, "ATDOutputBitDepth", d.outputBitDepth);
        // An index outside the list falls back to the first entry: with four entries, a stored 4
        // or -1 gives 0.
        outputImageTypeCombo->setCurrentIndex(depth >= 0 && depth < outputImageTypeCombo->count() ? depth : 0);
    });
    profileNameEdit->setFileName(profileFile, profileFile.isEmpty(), false);
    presetNameEdit->setFileName(presetFile, presetFile.isEmpty(), false);
}

// The key names are spelled exactly as in loadSettings, including their irregular prefixes. A key
// changed on one side alone would make the stored value unreachable.
void AddTasksDialog::saveSettings()
{
    // 255 stands for no button checked and is read back as the choice without a profile. The
    // preset method below works the same way.
    int profileMethod = 255;
    if (doNotLoadProfileRB->isChecked())
        profileMethod = 0;
    else if (autoBuildProfileRB->isChecked())
        profileMethod = 1;
    else if (autoMatchProfileRB->isChecked())
        profileMethod = 2;
    else if (useSpecifiedProfileRB->isChecked())
        profileMethod = 3;
    else if (smartProfileRB->isChecked())
        profileMethod = 5;
    int presetMethod = 255;
    if (doNotLoadPresetRB->isChecked())
        presetMethod = 0;
    else if (useSpecifiedPresetRB->isChecked())
        presetMethod = 1;
    WithUserSettings([&](QSettings* store) {
        WriteSettingInt(store, "ATDProfileMethod", profileMethod);
        WriteSettingPath(store, "ATDProfileFileName", profileFile);
        WriteSettingBool(store, "ATDAutoFineTine", autoFineTuneChBx->isChecked());
        WriteSettingInt(store, "ATDPresetMethod", presetMethod);
        WriteSettingPath(store, "ATDPresetFileName", presetFile);
        WriteSettingBool(store, "ATDAutoSave", !dontAutoSaveRB->isChecked());
        WriteSettingInt(store, "ATDOutputFolderType", outputToSpecifiedFolderRB->isChecked() ? 1 : 0);
        WriteSettingPath(store, "ADTOutputDir", outputFolderEdit->dir());
        WriteSettingBool(store, "ADTAutoRemove", autoRemoveTaskChBx->isChecked());
        WriteSettingInt(store, "ATDOutputBitDepth", outputImageTypeCombo->currentIndex());
    });
}

// Writes just the fields that belong to the current choices and leaves the others as the caller
// passed them. The profile file, for example, is filled in for method 3 alone, so params should
// arrive with sensible initial values.
void AddTasksDialog::getInitTaskParams(InitTaskParams& params) const
{
    if (doNotLoadProfileRB->isChecked()) {
        params.profileMethod = 0;
        params.withAutoFineTune = false;
    } else if (autoBuildProfileRB->isChecked()) {
        params.profileMethod = 1;
        params.withAutoFineTune = false;
    } else if (autoMatchProfileRB->isChecked()) {
        params.profileMethod = 2;
        params.withAutoFineTune = autoFineTuneChBx->isChecked();
    } else if (smartProfileRB->isChecked()) {
        params.profileMethod = 5;
        params.withAutoFineTune = false;
    } else if (useSpecifiedProfileRB->isChecked()) {
        params.profileMethod = 3;
        params.profileFile = profileFile;
        params.withAutoFineTune = autoFineTuneChBx->isChecked();
    }
    if (doNotLoadPresetRB->isChecked()) {
        params.presetMethod = 0;
    } else if (useSpecifiedPresetRB->isChecked()) {
        params.presetMethod = 1;
        params.presetFile = presetFile;
    }
    params.outputBitDepth = outputImageTypeCombo->currentIndex();
    // Without automatic saving, or without a profile, the format becomes 0 and the function ends
    // here. Folder, quality and autoRemove then keep the values the caller gave them.
    if (dontAutoSaveRB->isChecked() || doNotLoadProfileRB->isChecked()) {
        params.outputFormat = 0;
        return;
    }
    if (outputToSourceFolderRB->isChecked()) {
        params.outputFolderType = 0;
    } else if (outputToSpecifiedFolderRB->isChecked()) {
        params.outputFolderType = 1;
        params.outputFolder = outputFolderEdit->dir();
    }
    // The formats are numbered from 2 in the order of the combo box: index 0 gives 2, index 1
    // gives 3 and index 2 gives 4. Quality or compression is passed along with the one format it
    // belongs to.
    switch (defOutputFormatCombo->currentIndex()) {
    case 0:
        params.outputFormat = 2;
        params.jpegQuality = jpegQualitySlider->preciseValue();
        break;
    case 1:
        params.outputFormat = 3;
        break;
    case 2:
        params.outputFormat = 4;
        params.pngLevel = pngCompressionSlider->preciseValue();
        break;
    default:
        break;
    }
    params.autoRemove = autoRemoveTaskChBx->isChecked();
}

// Recomputes the whole state from the widgets, the model and the two stored file names, so it can
// be called at any time and any number of times. Later steps use the results of earlier ones, so
// the order of the blocks should be kept.
void AddTasksDialog::updateControlsState()
{
    const int n = model->checkedItemCount();
    checkedCountLabel->setText(tr("%n item(s) selected", nullptr, n));
    QPalette p = checkedCountLabel->palette();
    p.setColor(QPalette::WindowText, n > 0 ? countLabelColor : QColor(Qt::red));
    checkedCountLabel->setPalette(p);

    // True when a profile can be expected: for the choices that build or match one at once, for a
    // specified profile as soon as a file is named. With that choice and an empty profileFile it
    // is false, and the output group is disabled too.
    const bool profileReady =
        !doNotLoadProfileRB->isChecked() && (!useSpecifiedProfileRB->isChecked() || !profileFile.isEmpty());
    autoFineTuneChBx->setEnabled(profileReady && !autoBuildProfileRB->isChecked() && !smartProfileRB->isChecked());
    const bool specifiedProfile = useSpecifiedProfileRB->isChecked();
    profileLoadBtn->setEnabled(specifiedProfile);
    profileNameEdit->setEnabled(specifiedProfile);
    profileNameEdit->setEmptyText(specifiedProfile ? tr("Please specify profile") : QString());
    for (QWidget* w : {static_cast<QWidget*>(leftParLabel), static_cast<QWidget*>(smartProfileSettingsLinkLabel),
                       static_cast<QWidget*>(rightParLabel)})
        w->setEnabled(smartProfileRB->isChecked());
    const bool specifiedPreset = useSpecifiedPresetRB->isChecked();
    presetLoadBtn->setEnabled(specifiedPreset);
    presetNameEdit->setEnabled(specifiedPreset);
    presetNameEdit->setEmptyText(specifiedPreset ? tr("Please specify preset") : QString());

    outputGroupBox->setEnabled(profileReady);
    // Only a folder that will be used is checked (and created) on OK.
    outputFolderEdit->setEditEnabled(outputToSpecifiedFolderRB->isChecked() && profileReady);

    const bool autoSave = !dontAutoSaveRB->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{formatLabel, defOutputFormatCombo, jpegQualityLabel,
                                                      jpegQualitySlider, jpegQualityValLabel, pngCompressionLabel,
                                                      pngCompressionSlider, pngCompressionValLabel})
        w->setEnabled(autoSave);
    QWidget* page = emptyPage;
    // isEnabled also returns false when a parent widget is disabled, so a disabled group around
    // the combo box leads to the empty page as well. Index 1 has no parameters and shows that page
    // too.
    if (defOutputFormatCombo->isEnabled()) {
        if (defOutputFormatCombo->currentIndex() == 0)
            page = jpegQualityPage;
        else if (defOutputFormatCombo->currentIndex() == 2)
            page = pngCompressionPage;
    }
    outputFormatParamsStackedWidget->setCurrentWidget(page);
    autoRemoveTaskChBx->setEnabled(profileReady && autoSave);
    // The box is cleared and not just disabled, so that a task is not marked for removal when its
    // result is not saved.
    if (dontAutoSaveRB->isChecked())
        autoRemoveTaskChBx->setChecked(false);

    // A partly checked root is enough here; it just must not be unchecked. A specified profile or
    // preset needs its file, and a specified output folder must not be empty, but that last rule
    // is waived while profileReady is false.
    const bool okEnabled = model->root()->checkState != Qt::Unchecked &&
                           (!specifiedProfile || !profileFile.isEmpty()) &&
                           (!specifiedPreset || !presetFile.isEmpty()) &&
                           !(profileReady && outputToSpecifiedFolderRB->isChecked() && outputFolderEdit->dir().isEmpty());
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(okEnabled);
}

void AddTasksDialog::profileEditBeforeShowMenu(QString& folder) { folder = Defaults().profileFolder; }

void AddTasksDialog::presetEditBeforeShowMenu(QString& folder) { folder = Defaults().presetFolder; }

// The file dialog opens in the last profile folder, or with an empty start path when the
// directories object does not exist. Cancelling returns an empty path and keeps the earlier
// profile.
void AddTasksDialog::profileLoadBtnClick()
{
    const QString start = gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->profileOpenDir, true)
                                                    : QString();
    const QString path = ModalResponder::current().getOpenFileName(
        this, tr("Load Device Noise Profile"), start, tr("Dovrin Device Noise Profile (*.dnp)"));
    RestoreWindowFocus(this);
    if (!path.isEmpty())
        selectProfile(path);
}

void AddTasksDialog::presetLoadBtnClick()
{
    const QString start = gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->presetOpenDir, true)
                                                    : QString();
    const QString path = ModalResponder::current().getOpenFileName(this, tr("Load Filter Preset"), start,
                                                                   tr("Dovrin Filter Preset (*.dfp)"));
    RestoreWindowFocus(this);
    if (!path.isEmpty())
        selectPreset(path);
}

// Common end of the popup menu and the file dialog. profileFile is set before updateControlsState,
// which tests it to decide about the fine-tune box and the OK button.
void AddTasksDialog::selectProfile(const QString& path)
{
    profileFile = path;
    profileNameEdit->setFileName(path, false, false);
    updateControlsState();
}

void AddTasksDialog::selectPreset(const QString& path)
{
    presetFile = path;
    presetNameEdit->setFileName(path, false, false);
    updateControlsState();
}

void AddTasksDialog::jpegQualitySliderChange()
{
    jpegQualityValLabel->setText(QString::number(jpegQualitySlider->preciseValue()));
}

void AddTasksDialog::pngCompressionSliderChange()
{
    pngCompressionValLabel->setText(QString::number(pngCompressionSlider->preciseValue()));
}

// Checking a folder can change many items and send many signals. The first one posts an event and
// sets updatePending; the others return at once until event has handled it, so 500 signals in a
// row cost one update.
void AddTasksDialog::inputImagesChanged()
{
    if (updatePending)
        return;
    updatePending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(updateControlsEventType)));
}

bool AddTasksDialog::event(QEvent* e)
{
    if (e->type() == QEvent::Type(updateControlsEventType)) {
        // Cleared before the update, so that a change arriving during it can post a new event
        // instead of being swallowed.
        updatePending = false;
        updateControlsState();
        return true;
    }
    if (e->type() == QEvent::Type(selectLastFolderEventType)) {
        const QString folder =
            gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->imageOpenDir, true) : QString();
        // Selects the folder first, then gives the columns their first widths, and from then on
        // lets viewport resizes refit them.
        inputImagesTreeView->selectPath(folder);
        fitColumns(-2, -1, -1);
        viewportFitEnabled = true;
        return true;
    }
    return QDialog::event(e);
}

void AddTasksDialog::showEvent(QShowEvent* event)
{
    // Done once, on the first show, and in this order: the minimum widths are derived from the
    // margins, the dialog takes its smallest suitable size, and the stored geometry then replaces
    // that size if there is one. Later shows keep what the user has set.
    if (firstShow) {
        const QMargins box = inputImagesGroupBox->contentsMargins();
        const QMargins layout = inputImagesLayout->contentsMargins();
        inputImagesGroupBox->setMinimumWidth(inputImagesTreeView->minimumWidth() + box.left() + box.right() +
                                             layout.left() + layout.right());
        leftWidget->setMinimumWidth(inputImagesGroupBox->minimumWidth() + thumbnailGroupBox->minimumWidth() +
                                    leftLayout->spacing());
        resize(minimumSizeHint());
        WithUserSettings([this](QSettings* store) { RestoreWindowGeometry(store, GeometryKey, this, IsCleanStart()); });
        firstShow = false;
    }
    QDialog::showEvent(event);
}

void AddTasksDialog::inputImagesViewportResized()
{
    if (viewportFitEnabled)
        fitColumns(-1, -1, -1);
}

void AddTasksDialog::inputImagesColumnResized(int section, int oldSize, int newSize)
{
    fitColumns(section, oldSize, newSize);
}

// section -2: the first fit, which gives the metadata columns their widths.
void AddTasksDialog::fitColumns(int section, int oldSize, int newSize)
{
    // Changing a section width makes the header send sectionResized, which leads back here. The
    // flag stops that recursion.
    if (fittingColumns)
        return;
    fittingColumns = true;
    // Added to each width below for the focus margins on both sides plus six pixels: a margin of 2
    // gives 10, so column 1 gets 70.
    const int m = 2 * inputImagesTreeView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 6;
    const QFontMetrics fm(inputImagesTreeView->font());
    QMap<int, int> widths;
    widths[1] = 60 + m;
    // The sample texts stand for wide values of their columns and are measured in the font of the
    // view, so the widths follow a change of font.
    widths[2] = fm.horizontalAdvance(QStringLiteral("88888x88888")) + m;
    widths[3] = fm.horizontalAdvance(QStringLiteral("32-bit, Grayscale")) + m;
    widths[4] = fm.horizontalAdvance(QStringLiteral("8888  ")) + m;
    HeaderResize resize;
    // From 0 upwards the section was resized by the header and its old and new widths are passed
    // on. With -1 or -2 no single column is the cause, and resize keeps its defaults.
    if (section >= 0) {
        resize.section = section;
        resize.oldWidth = oldSize;
        resize.newWidth = newSize;
    }
    FitHeaderSections(inputImagesTreeView, inputImagesTreeView->header(), section == -2, widths, QMap<int, int>(), 0,
                      resize);
    fittingColumns = false;
}

// Shows one of four states: a build is running, the finished thumbnail belongs to the current
// file, that file gave no thumbnail, or there is nothing to show. A running build comes first,
// even if it is still for the file selected before.
void AddTasksDialog::updateThumbnail()
{
    const QString path = inputImagesTreeView->filePath();
    if (!thumbBuilder->currentFileName().isEmpty()) {
        thumbFrame->setImage(nullptr);
        thumbStatusLabel->setText(tr("Loading..."));
        thumbStatusLabel->show();
    } else if (!path.isEmpty() && path == thumbFile) {
        // An empty thumbImage with a matching thumbFile is how onThumbCalculated records a
        // failure.
        if (thumbImage->HoldsPixels()) {
            thumbFrame->setImage(thumbImage);
            thumbStatusLabel->hide();
        } else {
            thumbFrame->setImage(nullptr);
            thumbStatusLabel->setText(tr("Could not load thumbnail"));
            thumbStatusLabel->show();
        }
    } else {
        thumbFrame->setImage(nullptr);
        thumbStatusLabel->hide();
    }
    const QModelIndex current = inputImagesTreeView->currentIndex();
    // The text belongs to column 0, while the current index may lie in any column of the row, so
    // it is fetched through the sibling.
    exifEdit->setPlainText(current.isValid() ? current.sibling(current.row(), 0).data(Qt::UserRole + 1).toString()
                                             : QString());
}

// At most one thumbnail is built at a time. An idle builder starts at once, unless the item is a
// folder or its thumbnail is already held in thumbImage. A builder busy with another file is just
// told to cancel, and onReadyToCalculateThumb goes on from there.
void AddTasksDialog::currentImageChanged(const QModelIndex& current, const QModelIndex&)
{
    const QString path = inputImagesTreeView->filePath(current);
    const QString building = thumbBuilder->currentFileName();
    if (!building.isEmpty()) {
        // The builder announces when it has stopped; the next build starts
        // then.
        if (building != path)
            thumbBuilder->cancel(building, false);
    } else if (current.isValid() && inputImagesTreeView->isFileIndex(current) && path != thumbFile) {
        thumbBuilder->start(path);
    }
    updateThumbnail();
}

void AddTasksDialog::onReadyToCalculateThumb()
{
    // Asks for the current item again instead of remembering the one that caused the cancelling.
    // If the user moved from A over B to C meanwhile, C is built and B is skipped.
    const QString path = inputImagesTreeView->filePath();
    if (thumbBuilder->currentFileName().isEmpty() && inputImagesTreeView->currentIndex().isValid() &&
        inputImagesTreeView->isFileIndex() && path != thumbFile) {
        thumbBuilder->start(path);
        updateThumbnail();
    }
}

void AddTasksDialog::onThumbCalculated(const QString& path, bool success)
{
    // Recorded on failure too. Otherwise the current file would still differ from thumbFile, and
    // onReadyToCalculateThumb would start the same failing build again.
    thumbFile = path;
    const Image* result = thumbBuilder->resultImage();
    // The pixels are copied into the dialog's own image, so the display does not depend on how
    // long the builder keeps its result.
    if (success && result != nullptr && result->HoldsPixels())
        thumbImage->CopyFrom(*result);
    else
        thumbImage->Free();
    updateThumbnail();
}

void AddTasksDialog::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const QModelIndex current = inputImagesTreeView->currentIndex();
    if (!current.isValid())
        return;
    // The signal comes from the source model, while the view works with proxy indexes whose rows
    // are sorted differently, so the current index has to be mapped before rows are compared.
    const QModelIndex source = proxyModel->mapToSource(current);
    // Rows count within their parent, hence the comparison of parents first. A change of rows 3 to
    // 5 concerns the current item if it is row 4 of the same folder, but not if it is row 4 of
    // another one.
    if (source.parent() == topLeft.parent() && source.row() >= topLeft.row() && source.row() <= bottomRight.row())
        updateThumbnail();
}

void AddTasksDialog::onSmartProfileSettingsLinkActivated()
{
    SmartProfileOptionsDialog dialog(this);
    ModalResponder::current().runDialog(dialog);
}

void AddTasksDialog::onHelpShortcutActivated() { OpenHelpFile(1220); }

// All or nothing: a single entry that is not local, does not exist or is a file of an unsupported
// type makes the whole list empty. Folders are taken whatever their name. An empty result
// therefore means that the drop is refused.
QStringList AddTasksDialog::droppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return QStringList();
        const QFileInfo info(url.toLocalFile());
        if (!info.exists())
            return QStringList();
        if (!info.isDir() && !QDir::match(ImageDirModel::nameFilters, info.fileName()))
            return QStringList();
        paths << info.absoluteFilePath();
    }
    return paths;
}

void AddTasksDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Selects the path in the tree and checks its node, and returns false if the tree could not reach
// it. The selection stays moved even then.
bool AddTasksDialog::checkPath(const QString& path)
{
    // Resolves symbolic links and returns an empty string for a path that does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    inputImagesTreeView->selectPath(canonical);
    ImageDirModelNode* node = inputImagesTreeView->nodeOf();
    // The current node may be another one than asked for, for instance when the path is not in the
    // tree. Comparing its full path keeps a wrong folder from being checked.
    if (node == nullptr || node->toolTip() != canonical)
        return false;
    model->setNodesChecked({node}, true);
    return true;
}

void AddTasksDialog::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    bool any = false;
    // checkPath stands on the left so that it runs for each path. The other way round, the first
    // success would skip the rest.
    for (const QString& p : paths)
        any = checkPath(p) || any;
    if (any)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Runs the checks that need the user or the disk before it collects the files. Each early return
// leaves the dialog open with its choices intact; the base class is called at the very end, when
// fileList is complete.
void AddTasksDialog::accept()
{
    const DovrinOptions& d = Defaults();
    // Just matching and Smart Profile search a folder. When matching uses the folder of the image
    // itself, there is no fixed folder to test in advance.
    if ((autoMatchProfileRB->isChecked() || smartProfileRB->isChecked()) && !d.matchFromImageFolder &&
        !FolderHasProfiles(d.matchingFolder)) {
        const QString message = tr("Dovrin found no noise profiles in the folder used for matching:\n ") +
                                QDir::toNativeSeparators(d.matchingFolder) + QStringLiteral("\n\n") +
                                tr("Auto Match ") +
                                (smartProfileRB->isChecked() ? tr("as a part of Smart Profile ") : QString()) +
                                tr("will not be able to find any profiles because of that.\n\nDo you want to "
                                   "continue?");
        if (AskYesNo(message) != QMessageBox::Yes)
            return;
    }
    const QString folderProblem = DirEdit::checkDir(outputFolderEdit);
    if (!folderProblem.isEmpty()) {
        ShowInformation(folderProblem);
        return;
    }
    GetFileListProgressDialog progress(this);
    progress.setWindowModality(Qt::ApplicationModal);
    // A new dialog has the result 0, which is also what a cancelled one returns. Setting Accepted
    // first makes 0 after the collecting mean that the user cancelled.
    progress.setResult(QDialog::Accepted);
    progress.show();
    model->collectCheckedFiles(fileList, &progress);
    if (progress.result() == 0) {
        // Cancelled: nothing of the partial list is added.
        fileList.clear();
        return;
    }
    progress.hide();
    // Remembers the folder that contains the current item, which is where the next dialog starts.
    // For an item directly below the root there is no such folder, and the old value stays.
    if (ImageDirModelNode* current = inputImagesTreeView->nodeOf()) {
        ImageDirModelNode* parent = current->parentNode;
        if (parent != nullptr && parent->kind != ImageDirModelNode::Root && gOpenSaveDirs != nullptr)
            gOpenSaveDirs->setImageOpenDir(parent->toolTip());
    }
    QDialog::accept();
}
