/*
 * Shows the name, bit depth and EXIF text of the task's source. Two signals drive it: a source
 * change refills the texts, and a change of the controls' state decides whether the EXIF box is
 * visible.
 */
#include "editor/InputPageSidePanel.h"

#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "tasks/DVTask.h"
#include "widgets/GuiHelpers.h"

InputPageSidePanel::InputPageSidePanel(QWidget* parent) : CommonSidePanel(parent)
{
    setupUi(this);
    ApplySmallFont(this, 127);
    SetHeightInLines(exifEdit, 9);
    // A text edit grows by default: with a fixed height its box would take
    // the spare room of the panel and centre the edit in it.
    exifEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    IncreaseTopMargin(inputImageGroupBox, 4);
    IncreaseTopMargin(exifGroupBox, 4);
}

void InputPageSidePanel::connectToEditorForm()
{
    // The base makes the shared connections, including the one that runs updateControlsState;
    // without it the EXIF box would not follow the source.
    CommonSidePanel::connectToEditorForm();
    if (BaseFiltrationTaskEditorForm* form = editorForm())
        connect(form, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &InputPageSidePanel::onSrcImageChanged);
}

QString InputPageSidePanel::BitDepthText(int bitDepth)
{
    switch (bitDepth) {
    case BitDepth8:
        return tr("8 bits per channel");
    case BitDepth16:
        return tr("16 bits per channel");
    case BitDepthFloat:
        return tr("32 bits per channel");
    default:
        return tr("? bits per channel");
    }
}

void InputPageSidePanel::updateControlsState()
{
    DVTask* t = task();
    // The order matters: the task may be null, and the EXIF flag is read only for an allocated
    // source.
    const bool withExif = t && t->source()->allocated && t->source()->exif.present;
    exifGroupBox->setVisible(withExif);
}

void InputPageSidePanel::onSrcImageChanged()
{
    DVTask* t = task();
    if (t && t->source()->allocated) {
        const Dovrin::ImageIO* src = t->source();
        // A source without EXIF leaves the former text in the edit; updateControlsState hides the
        // box in that case.
        if (src->exif.present)
            exifEdit->setPlainText(ToQString(Dovrin::DescribeExif(src->exif, Dovrin::ExifDescribeFull)));
        inputImageBitDepthLabel->setText(BitDepthText(src->bitDepth));
    } else {
        inputImageBitDepthLabel->setText(tr("n/a"));
        exifEdit->clear();
    }
    // This runs for an empty source too, so the task itself supplies the text to show then.
    SetPathLabel(fileNameLabel, t ? t->SrcImageName(true) : QStringLiteral("n/a"), false);
}
