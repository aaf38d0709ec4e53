/*
 * Replaces, pastes and closes the source image of the editor's task. Each user command first asks
 * the listeners through mayChangeSource, then announces the coming change, releases the old
 * source, and announces the result once the task holds the new one. Loading walks through a list
 * of files until one is usable and hands the rest to the queue. The task is fetched from the
 * editor form on each command, so without a form or a task the commands do nothing.
 */
#include "editor/InputPage.h"

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/DVApplication.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/MainMenu.h"
#include "shell/PathFunctions.h"
#include "widgets/ActionEx.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/EditorTab.h"
#include "editor/InputPageSidePanel.h"
#include "editor/InputPageToolbar.h"
#include "tasks/DVTask.h"
#include "tasks/SourceFiles.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"
#include "widgets/ZoomView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

InputPage::InputPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("inputPage"));
    // With an application object of another class the cast gives null, and the page simply does
    // not react to files handed over by the desktop.
    if (auto* app = qobject_cast<DVApplication*>(QCoreApplication::instance()))
        connect(app, &DVApplication::openedWith, this, &InputPage::onApplicationOpenedWith);
}

DVTask* InputPage::currentTask() const { return editorForm ? editorForm->task : nullptr; }

void InputPage::attachToEditorForm(BaseFiltrationTaskEditorForm* form)
{
    // Going on with a form already set would create a second toolbar and side panel and connect
    // the menu actions twice, so one click would open two dialogs.
    if (editorForm || !form)
        return;
    toolbar = new InputPageToolbar(this);
    sidePanel = new InputPageSidePanel(this);
    CommonEditorPage::attachToEditorForm(form);
    if (mainZoomView) {
        mainZoomView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(mainZoomView, &QWidget::customContextMenuRequested, this, &InputPage::zoomViewContextMenuRequested);
    }
    if (MainMenu* menu = form->mainMenu) {
        connect(menu->openInputImageAction, &QAction::triggered, this, &InputPage::openImage);
        connect(menu->closeInputImageAction, &QAction::triggered, this, &InputPage::closeImage);
    }
}

bool InputPage::mayChangeSource()
{
    // The answer starts as true, so the change goes ahead unless something reached by the signal
    // clears it.
    Bool allow = true;
    editorForm->emitSrcImageChanging(allow);
    return allow;
}

bool InputPage::sourceTooSmall() const
{
    // Callers must have checked the task. A source that is not allocated does not count as too
    // small, so a failed paste brings no second message; 39 x 500 is too small, 40 x 40 is not.
    const Dovrin::ImageIO* src = currentTask()->source();
    return src->allocated && (src->width < MinImageSize || src->height < MinImageSize);
}

void InputPage::openImage()
{
    if (!currentTask() || !mayChangeSource())
        return;
    const QString start =
        DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->imageOpenDir : QString(), true);
    const QString filter = tr("Images (*.jpg *.jpeg *.tif *.tiff *.png)");
    QStringList files;
    if (editorForm->taskMode == 1) {
        // The sender is a widget when a button was clicked and becomes the dialog's parent. A menu
        // action is not a widget, so the cast gives null and the focus goes back to the page
        // instead.
        auto* parent = qobject_cast<QWidget*>(sender());
        const QStringList chosen =
            ModalResponder::current().getOpenFileNames(parent, tr("Select input image(s)"), start, filter);
        RestoreWindowFocus(parent ? parent : this);
        for (const QString& path : chosen) {
            const QString trimmed = path.trimmed();
            if (!trimmed.isEmpty())
                files << trimmed;
        }
    } else {
        const QString path =
            ModalResponder::current().getOpenFileName(this, tr("Open input image file"), start, filter).trimmed();
        RestoreWindowFocus(this);
        if (!path.isEmpty())
            files << path;
    }
    if (files.isEmpty())
        return;
    openImageFiles(files);
}

void InputPage::openImageFiles(QStringList files)
{
    // The listeners are not asked here; openImage and onApplicationOpenedWith do that before they
    // call.
    DVTask* task = currentTask();
    if (!task || files.isEmpty())
        return;
    // The old source goes before any file is tried, so if none can be used the task ends up
    // without a source. The signal after the release lets listeners drop what they show of it.
    editorForm->emitBeforeSrcImageChanged();
    task->ReleaseSrcImage();
    editorForm->emitSrcImageChanged();
    editorForm->updateControlsState();

    // The loop stops at the first usable file and takes it off the list. If a, b and c are chosen
    // and a fails, b becomes the source and a and c go to the queue.
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        const bool single = files.size() == 1;
        editorForm->longBusy();
        const Dovrin::ImageIOResult result = task->LoadSrcImage(path);
        // The cursor is restored before the result is examined, so no message box opens under the
        // busy cursor.
        QApplication::restoreOverrideCursor();
        const QString message = result.code != 0 || result.message != nullptr
                                    ? ToQString(Dovrin::ImageLoadErrorText(
                                          PathToStdString(QDir::toNativeSeparators(path)), result.code, result.message))
                                    : QString();
        if (result.code != 0) {
            // A single file that fails is reported and dropped. Among several, the failure is
            // passed over silently and the file stays in the list for the queue.
            if (single) {
                ShowInformation(message);
                return;
            }
            continue;
        }
        // Loaded, perhaps with a problem in its metadata only.
        if (single && result.message != nullptr)
            ShowInformation(message);
        // The size is known only after loading, so a small image has to be released again. This
        // comes before the change is announced, so this page does not announce an image it is
        // about to reject.
        if (sourceTooSmall()) {
            task->ReleaseSrcImage();
            if (single) {
                ShowImageTooSmall(MinImageSize, MinImageSize);
                return;
            }
            continue;
        }
        editorForm->updateControlsState();
        editorForm->emitSrcImageChanged();
        if (gOpenSaveDirs)
            gOpenSaveDirs->setImageOpenDir(QFileInfo(path).absolutePath());
        // The proposed output name is the image itself (an empty suffix):
        // it is not saved there automatically, and the user hears why.
        const QString refused = task->outputImage()->takeAutoSaveRefusal();
        if (!refused.isEmpty())
            ShowError(SourceFiles::AutoSaveRefusedText({refused}));
        files.removeAt(i);
        break;
    }

    // Every other file, failed, too small or untried, goes to the queue.
    if (files.isEmpty())
        return;
    if (!editorForm->isTaskPanelVisible())
        editorForm->switchToQueueTab();
    if (BaseFiltrationTaskEditorForm::queueAddTasks)
        BaseFiltrationTaskEditorForm::queueAddTasks(files);
}

void InputPage::onApplicationOpenedWith(const QString& file)
{
    if (!currentTask() || file.isEmpty() || !mayChangeSource())
        return;
    openImageFiles(QStringList(file));
}

void InputPage::closeImage()
{
    DVTask* task = currentTask();
    if (!task || !mayChangeSource())
        return;
    editorForm->emitBeforeSrcImageChanged();
    task->ReleaseSrcImage();
    editorForm->updateControlsState();
    editorForm->emitSrcImageChanged();
}

bool InputPage::canPaste()
{
    // The clipboard may have no data object at all, so null is checked before the format.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime != nullptr && mime->hasImage();
}

void InputPage::paste()
{
    DVTask* task = currentTask();
    if (!task || !canPaste())
        return;
    if (!mayChangeSource())
        return;
    // The question may have taken a while: the clipboard may have changed.
    if (!canPaste())
        return;
    editorForm->emitBeforeSrcImageChanged();
    task->ReleaseSrcImage();
    editorForm->emitSrcImageChanged();
    editorForm->updateControlsState();
    // A failed paste does not return early: the controls and listeners still have to be brought up
    // to date with the empty source at the end.
    if (task->PasteSrcImage() != 0)
        ShowInformation(tr("Error while pasting image from the Windows clipboard.\n\nNote: only 24/32-bit RGB images "
                           "are accepted from the Windows clipboard."));
    if (sourceTooSmall()) {
        ShowImageTooSmall(MinImageSize, MinImageSize);
        task->ReleaseSrcImage();
    }
    editorForm->updateControlsState();
    editorForm->emitSrcImageChanged();
}

void InputPage::zoomViewContextMenuRequested(const QPoint& pos)
{
    if (!mainZoomView)
        return;
    QMenu menu(this);
    QAction* pasteAction = menu.addAction(tr("&Paste Input Image"));
    // The clipboard is looked at once, when the menu opens. paste() checks it again, since it may
    // change while the menu is up.
    pasteAction->setEnabled(canPaste());
    connect(pasteAction, &QAction::triggered, this, &InputPage::paste);
    ModalResponder::current().runPopupMenu(menu, mainZoomView->mapToGlobal(pos));
}

void InputPage::updateMenuItemsState()
{
    // The menu hides a command that does not apply.
    DVTask* task = currentTask();
    // The task is tested before its source is read, as the form may hold no task.
    if (MainMenu* menu = editorForm ? editorForm->mainMenu : nullptr)
        menu->setActionEnabled(menu->closeInputImageAction,
                              EditorTabCurrent(editorForm) && task != nullptr && task->source()->allocated);
}
