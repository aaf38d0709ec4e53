/*
 * Takes a task's output image from the choice of a file to the written file. SaveOutputImageAs
 * puts the file question through the ModalResponder, which settles name, type and quality before
 * anything is written, and then has the OutputImage save itself. AskToSaveOutputImage stands in
 * front of this for a caller about to lose the result and reports back through its allow flag.
 */
#include "editor/OutputImageSaving.h"

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "tasks/DVTask.h"
#include "tasks/JobOptions.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("OutputPage", text); }

const DovrinOptions& Options() { return JobOptions(); }

}  // namespace

bool AskOutputImageFileName(QWidget* parent, DVTask* task, const QString& caption, QString& fileName, int& quality,
                            bool* preserveExif)
{
    // Set before the first return, so each false return leaves an empty name and quality 0. The
    // name is filled in only at the very end, after the checks have passed.
    quality = 0;
    fileName.clear();
    if (preserveExif)
        *preserveExif = Options().preserveExif;
    if (!task)
        return false;

    // The save folder is tried first and the folder for opening images second. Both can come out
    // empty, which the code for the initial name below allows for.
    QString start = DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->imageSaveDir : QString(), true);
    if (start.isEmpty())
        start = DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->imageOpenDir : QString(), true);

    QString selected = Tr("JPEG (*.jpg *.jpeg *.jpe)");
    QStringList filters = {Tr("TIFF (*.tif *.tiff)"), selected, Tr("PNG (*.png)")};
    // Moves the preselected filter to the front: TIFF, JPEG, PNG becomes JPEG, TIFF, PNG.
    filters.removeAll(selected);
    filters.prepend(selected);

    const QString current = task->outputImage()->fileName();
    QString initial = start;
    // Only the name part of the current file is kept. With start "/out" and the file "/in/a.jpg"
    // the dialog gets "/out/a.jpg", and with an empty start just "a.jpg".
    if (!current.isEmpty()) {
        const QString name = QFileInfo(current).fileName();
        initial = start.isEmpty() ? name : QDir(start).filePath(name);
    }

    // The dialog asks itself before an existing file is replaced.
    const QString chosen = ModalResponder::current().getSaveFileName(parent, caption, initial,
                                                                     filters.join(QStringLiteral(";;")), &selected,
                                                                     FileDialogFlags);
    if (chosen.isEmpty())
        return false;
    // The folder is remembered as soon as a file is chosen, even if the user then declines the
    // conversion or the type is refused.
    if (gOpenSaveDirs)
        gOpenSaveDirs->setImageSaveDir(QFileInfo(chosen).absolutePath());

    // The type follows from the chosen path, not from the filter picked in the dialog: "selected"
    // is not read again after the call.
    const Dovrin::ImageFileType type = Dovrin::GetImageFileType(PathToStdString(chosen));
    const ImageBitDepth depth = task->dstBitDepth();
    // Float output prompts the question for PNG and JPEG, 16-bit output only for JPEG, and TIFF
    // takes each depth without one. Nothing is converted here; Yes merely lets the function go on.
    if (depth == BitDepthFloat && type == Dovrin::FileTypePng) {
        if (AskYesNo(Tr("Selected output file format does not support images with bitdepth higher than 16 bits per "
                        "channel.\nDovrin can convert output image(s) to 16 bits per channel bitdepth before "
                        "saving.\n\nDo you want it to do so?")) != QMessageBox::Yes)
            return false;
    } else if ((depth == BitDepthFloat || depth == BitDepth16) && type == Dovrin::FileTypeJpeg) {
        if (AskYesNo(Tr("Selected output file format does not support images with bitdepth higher than 8 bits per "
                        "channel.\nDovrin can convert output image(s) to 8 bits per channel bitdepth before "
                        "saving.\n\nDo you want it to do so?")) != QMessageBox::Yes)
            return false;
    }

    switch (type) {
    case Dovrin::FileTypeJpeg:
        quality = Options().jpegQuality;
        break;
    case Dovrin::FileTypePng:
        quality = Options().pngCompression;
        break;
    case Dovrin::FileTypeTiff:
        quality = 0;
        break;
    default:
        ShowInformation(Tr("Specified file type is not recognized. The file should be a JPEG, TIFF or PNG."));
        return false;
    }
    fileName = chosen;
    return true;
}

bool SaveOutputImageAs(DVTask* task, QWidget* parent)
{
    if (!task)
        return false;
    QString name;
    int quality = 0;
    bool keepMetadata = Options().preserveExif;
    // Through the responder, whose own answer is AskOutputImageFileName.
    if (!ModalResponder::current().askOutputImageFileName(EffectiveDialogParent(parent), task,
                                                          Tr("Save Output Image As"), name, quality, keepMetadata))
        return false;
    const DovrinOptions& o = Options();
    // Override cursors form a stack in Qt, so this call needs its matching restore. That comes
    // before the error box, which would otherwise appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Dovrin::ImageIOResult result =
        task->outputImage()->saveToFile(name, quality, keepMetadata, true, o.preserveFileTimestamp);
    QApplication::restoreOverrideCursor();
    // Either sign alone means failure: a nonzero code, or a message with code 0.
    if (result.code != 0 || result.message != nullptr) {
        ShowError(ToQString(Dovrin::ImageSaveErrorText(PathToStdString(QDir::toNativeSeparators(name)), result.code,
                                                       result.message)));
        return false;
    }
    return true;
}

void AskToSaveOutputImage(DVTask* task, Bool& allow, QWidget* parent)
{
    // If allow is already cleared, the change has been refused and the user is not asked about it.
    if (!task || !allow)
        return;
    OutputImage* out = task->outputImage();
    // Only a current result can be lost (a stale one is never saved).
    if (!out->isNotSaved() || !out->hasResult())
        return;
    const int answer = AskSaveDiscardCancel("Output image is not saved. Do you want to save it?");
    if (answer == QMessageBox::Discard)
        return;
    if (answer == QMessageBox::Save) {
        SaveOutputImageAs(task, parent);
        // Judged by the image's state, not by the return value: after a cancelled dialog or a
        // failed write it is still unsaved, so allow becomes false.
        allow = !out->isNotSaved();
        return;
    }
    allow = false;
}
