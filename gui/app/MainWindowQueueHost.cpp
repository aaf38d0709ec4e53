#include "app/MainWindowQueueHost.h"

#include "app/AppGlobals.h"
#include "app/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "app/PathFunctions.h"
#include "core/ImageIOMessages.h"
#include "tasks/QueueTask.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

MainWindowQueueHost::MainWindowQueueHost(FiltrationTaskEditorForm* window) : form(window) {}

QueueTask* MainWindowQueueHost::currentTask() { return dynamic_cast<QueueTask*>(form->task); }

bool MainWindowQueueHost::setTask(QueueTask* task)
{
    form->setTask(task);
    return form->task == task;
}

int MainWindowQueueHost::taskMode() { return form->taskMode; }
void MainWindowQueueHost::setTaskMode(int mode) { form->setTaskMode(mode, false); }

bool MainWindowQueueHost::isTaskTabCurrent()
{
    return form->queueEditorTabs != nullptr && form->queueEditorTabs->currentIndex() == 1;
}

void MainWindowQueueHost::showTaskTab() { form->switchToEditorTab(); }
void MainWindowQueueHost::showAllTasksTab() { form->switchToQueueTab(); }
bool MainWindowQueueHost::taskPanelVisible() { return form->isTaskPanelVisible(); }
void MainWindowQueueHost::emitBeforeSrcImageChanged() { form->emitBeforeSrcImageChanged(); }
void MainWindowQueueHost::emitSrcImageChanged() { form->emitSrcImageChanged(); }
void MainWindowQueueHost::updateControlsState() { form->updateControlsState(); }
bool MainWindowQueueHost::isActiveWindow() { return form->isActiveWindow(); }

void MainWindowQueueHost::restoreAndRaise()
{
    if (form->isMinimized())
        form->showNormal();
    form->raise();
    form->activateWindow();
}

QWidget* MainWindowQueueHost::window() { return form; }

bool MainWindowQueueHost::askToSaveOutputImage(QueueTask* task) { return AskToSaveOutputImage(task, form); }

bool AskToSaveOutputImage(QueueTask* task, QWidget* parent)
{
    if (task == nullptr)
        return true;
    OutputImage* out = task->outputImage();
    if (!out->hasResult() || !out->isNotSaved())
        return true;
    const int answer = AskSaveDiscardCancel(
        QT_TRANSLATE_NOOP("FiltrationTaskEditorForm", "Output image is not saved. Do you want to save it?"));
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    const bool keepExif = gOptions != nullptr && gOptions->preserveExif;
    QString name = out->fileName();
    int quality = out->jpegQuality();
    if (!ModalResponder::current().askOutputImageFileName(
            parent, QCoreApplication::translate("FiltrationTaskEditorForm", "Specify file name to save output image"),
            name, quality, keepExif))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Dovrin::ImageIOResult result = out->saveToFile(name, quality, keepExif, true,
                                                         gOptions != nullptr && gOptions->preserveFileTimestamp);
    QApplication::restoreOverrideCursor();
    if (result.code != 0) {
        ShowError(QString::fromStdString(
            Dovrin::ImageSaveErrorText(PathToStdString(name), result.code, result.message)));
        return false;
    }
    return !out->isNotSaved();
}
