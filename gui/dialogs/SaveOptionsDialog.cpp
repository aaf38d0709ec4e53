/*
 * Edits the default output folder, format and compression settings held in gOptions. The
 * constructor connects the controls, settles the layout and then loads the options; later changes
 * to the folder or format pass through updateControlsState, which picks the matching parameter
 * page and decides whether OK is available. Nothing is stored until accept, which checks the
 * folder, copies the controls into gOptions and writes them to gUserSettings. Either global may be
 * null: defaults are then shown, or the saving step is skipped.
 */
#include "dialogs/SaveOptionsDialog.h"

#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <algorithm>

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/SettingsStore.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LineEditEx.h"
#include "widgets/MessageBoxes.h"

SaveOptionsDialog::SaveOptionsDialog(QWidget* parent, bool showAutoRemove, bool someDone, bool someNotDone)
    : QDialog(parent)
{
    setupUi(this);
    ApplySmallFont(this, 127);
    IncreaseTopMargin(outputFolderGroupBox, 4);
    IncreaseTopMargin(outputfileFormatGroupBox, 4);

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    outputFolderEdit->caption = tr("Select folder to save filtered images");
    outputFolderEdit->browseButton()->setToolTip(tr("Select folder where Dovrin will save output images"));

    connect(outputToSourceFolderRB, &QRadioButton::clicked, this, &SaveOptionsDialog::updateControlsState);
    connect(outputToSpecifiedFolderRB, &QRadioButton::clicked, this, &SaveOptionsDialog::updateControlsState);
    connect(outputFolderEdit, &DirEdit::dirChanged, this, &SaveOptionsDialog::updateControlsState);
    connect(defOutputFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SaveOptionsDialog::updateControlsState);
    connect(jpegQualitySlider, &PreciseSlider::preciseValueChanged, this, &SaveOptionsDialog::jpegQualitySliderChange);
    connect(pngCompressionSlider, &PreciseSlider::preciseValueChanged, this,
            &SaveOptionsDialog::pngCompressionSliderChange);

    // The queue saves JPEG, TIFF and PNG only.
    defOutputFormatCombo->removeItem(3);
    // A hidden box is still loaded and stored, so the option keeps its value when the caller does
    // not offer it.
    autoRemoveCB->setVisible(showAutoRemove);
    const QString note = noteText(someDone, someNotDone);
    if (note.isEmpty())
        someTasksNotFilteredLabel->hide();
    else
        someTasksNotFilteredLabel->setText(note);

    // The hidden widgets take no room.
    setFixedSize(width(), sizeHint().height());

    // The explicit update afterwards is needed because setChecked emits no clicked signal, and
    // setting the combo to the index it already has emits no change either.
    loadControls();
    updateControlsState();
}

// Pending tasks decide the text: a mix of done and pending says "some of the selected tasks",
// pending alone speaks of them all, and nothing pending gives an empty string, which makes the
// constructor hide the label.
QString SaveOptionsDialog::noteText(bool someDone, bool someNotDone)
{
    if (someDone && someNotDone)
        return tr("Please note, that output images in some of the selected tasks are not ready yet. These output "
                  "images will be saved as soon as they become available.");
    if (someNotDone)
        return tr("Please note, that output images in selected tasks are not ready yet. These output images will "
                  "be saved as soon as they become available.");
    return QString();
}

void SaveOptionsDialog::loadControls()
{
    // A named local, so the reference chosen on the next line stays valid through the whole
    // function.
    const DovrinOptions defaults;
    const DovrinOptions& o = gOptions != nullptr ? *gOptions : defaults;
    outputToSourceFolderRB->setChecked(o.defaultOutputFolderType == 0);
    outputToSpecifiedFolderRB->setChecked(o.defaultOutputFolderType == 1);
    outputFolderEdit->setDir(o.defaultOutputFolder);
    // Stored formats start at 2 for the first row, so 3 selects row 1. Values outside 2 to 4 are
    // clamped: 0 gives -2 and selects row 0, while 7 gives 5 and selects row 2.
    defOutputFormatCombo->setCurrentIndex(std::clamp(o.outputFormat - 2, 0, 2));
    jpegQualitySlider->setPreciseValue(o.jpegQuality);
    pngCompressionSlider->setPreciseValue(o.pngCompression);
    // Called directly so that the labels are filled in whether or not setting the sliders emitted
    // a signal.
    jpegQualitySliderChange();
    pngCompressionSliderChange();
    autoRemoveCB->setChecked(o.defaultAutoRemove);
    // The box is the inverse of the stored flag: checked means the dialog is not to be shown. The
    // same inversion is applied in accept.
    alwaysUseTheseSettingsCB->setChecked(!o.showSaveOptionsDialog);
}

void SaveOptionsDialog::updateControlsState()
{
    outputFolderEdit->setEditEnabled(outputToSpecifiedFolderRB->isChecked());
    switch (defOutputFormatCombo->currentIndex()) {
    case 0:
        outputFormatParamsStackedWidget->setCurrentWidget(jpegQualityPage);
        break;
    case 2:
        outputFormatParamsStackedWidget->setCurrentWidget(pngCompressionPage);
        break;
    default:
        outputFormatParamsStackedWidget->setCurrentWidget(emptyPage);
        break;
    }
    // The source folder needs no path, while a specified folder must not be empty. OK also needs a
    // selected format, since an index of -1 would be stored as 1.
    const bool folderGiven = outputToSourceFolderRB->isChecked() || !outputFolderEdit->dir().isEmpty();
    buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(defOutputFormatCombo->currentIndex() != -1 && folderGiven);
}

void SaveOptionsDialog::jpegQualitySliderChange()
{
    jpegQualityValLabel->setText(QString::number(jpegQualitySlider->preciseValue()));
}

void SaveOptionsDialog::pngCompressionSliderChange()
{
    pngCompressionValLabel->setText(QString::number(pngCompressionSlider->preciseValue()));
}

void SaveOptionsDialog::accept()
{
    // Returning here leaves the dialog open and the options untouched, so the user can correct the
    // folder.
    const QString problem = DirEdit::checkDir(outputFolderEdit);
    if (!problem.isEmpty()) {
        ShowInformation(problem);
        return;
    }
    if (gOptions != nullptr) {
        DovrinOptions& o = *gOptions;
        o.defaultOutputFolderType = outputToSpecifiedFolderRB->isChecked() ? 1 : 0;
        o.defaultOutputFolder = outputFolderEdit->dir();
        // Reverses the offset used in loadControls: row 2 is stored as 4. A stored value that was
        // clamped on loading is thus replaced by the row shown.
        o.outputFormat = defOutputFormatCombo->currentIndex() + 2;
        o.jpegQuality = jpegQualitySlider->preciseValue();
        o.pngCompression = pngCompressionSlider->preciseValue();
        o.defaultAutoRemove = autoRemoveCB->isChecked();
        o.showSaveOptionsDialog = !alwaysUseTheseSettingsCB->isChecked();
        // Without a settings store the new values still apply in memory. The sync writes them out
        // now instead of leaving that for later.
        if (gUserSettings != nullptr) {
            o.save(gUserSettings);
            gUserSettings->sync();
        }
    }
    QDialog::accept();
}
