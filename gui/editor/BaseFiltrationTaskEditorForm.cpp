/*
 * Carries changes of the edited task, the editor mode and the options to the rest of the window.
 * State is stored here and then announced by signals, whose order receivers can rely on; changes
 * that may be refused first send a signal with an allow flag. The emit... methods let other
 * objects raise the window's signals.
 */
#include "editor/BaseFiltrationTaskEditorForm.h"

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "tasks/DVTask.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/QForceToolTipEvent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

bool (*BaseFiltrationTaskEditorForm::queueCanClose)() = nullptr;
void (*BaseFiltrationTaskEditorForm::queueAddTasks)(const QStringList& files) = nullptr;

BaseFiltrationTaskEditorForm::BaseFiltrationTaskEditorForm(QWidget* parent, DVTask* initialTask)
    : QMainWindow(parent, Qt::WindowFlags()), task(initialTask)
{
}

// The native style is restored only if a stylist exists at that moment.
BaseFiltrationTaskEditorForm::~BaseFiltrationTaskEditorForm()
{
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        stylist->restoreNativeStyle();
}

// Stores the new task before taskChanged goes out, so receivers already see it in task; a null
// task is accepted. taskChanging stays true until afterTaskChanged has been delivered. With
// editorPage 2, restoringViewIndex is true while the image and control signals run, then view 2 is
// selected and the flag cleared.
void BaseFiltrationTaskEditorForm::setTask(DVTask* newTask)
{
    DVTask* oldTask = task;
    taskChanging = true;
    task = newTask;
    emit taskChanged(oldTask, newTask);
    // The task's remembered page; -1 names none.
    restoringViewIndex = newTask != nullptr && newTask->editorPage != -1;
    emitSrcImageChanged();
    setTitleInfo(QString(), -1);
    updateControlsState();
    if (restoringViewIndex) {
        setCurrentViewIndex(newTask->editorPage);
        restoringViewIndex = false;
    }
    emit afterTaskChanged();
    taskChanging = false;
}

// Setting the current mode again sends no signal. During beforeChangeEditorMode, editorMode still
// holds the old value, and a veto leaves it unchanged.
void BaseFiltrationTaskEditorForm::setEditorMode(int mode)
{
    if (mode == editorMode)
        return;
    Bool allow = true;
    emit beforeChangeEditorMode(mode, allow);
    if (!allow)
        return;
    editorMode = mode;
    emit editorModeChanged();
}

void BaseFiltrationTaskEditorForm::setTaskMode(int mode, bool switchTab)
{
    Q_UNUSED(switchTab);
    taskMode = mode;
}

void BaseFiltrationTaskEditorForm::longBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void BaseFiltrationTaskEditorForm::updateControlsState()
{
    // Receivers update their actions first, as separators can be judged only once it is settled
    // which menu entries are visible.
    emit controlsStateChanged();
    if (QMenuBar* bar = menuBar()) {
        for (QMenu* menu : bar->findChildren<QMenu*>())
            HideRedundantSeparators(menu);
    }
}

void BaseFiltrationTaskEditorForm::emitSrcImageChanging(Bool& allow) { emit srcImageChanging(allow); }
void BaseFiltrationTaskEditorForm::emitBeforeSrcImageChanged() { emit beforeSrcImageChanged(); }
void BaseFiltrationTaskEditorForm::emitSrcImageChanged() { emit srcImageChanged(); }
void BaseFiltrationTaskEditorForm::emitApplyFilterStarted() { emit applyFilterStarted(); }

void BaseFiltrationTaskEditorForm::emitApplyFilterFinished(DVTask* finishedTask, Bool ok)
{
    emit applyFilterFinished(finishedTask, ok);
}

void BaseFiltrationTaskEditorForm::emitOptionsChanged()
{
    setTitleInfo(QString(), -1);
    emit optionsChanged();
}

void BaseFiltrationTaskEditorForm::emitTaskChangedEmittedByQueue() { emit taskChangedEmittedByQueue(); }

// The queue is tab 0 and the editor tab 1. Without a tab widget both switches do nothing.
void BaseFiltrationTaskEditorForm::switchToQueueTab()
{
    if (queueEditorTabs)
        queueEditorTabs->setCurrentIndex(0);
}

void BaseFiltrationTaskEditorForm::switchToEditorTab()
{
    if (queueEditorTabs)
        queueEditorTabs->setCurrentIndex(1);
}

bool BaseFiltrationTaskEditorForm::eventFilter(QObject* watched, QEvent* event)
{
    // With tool hints switched off no ordinary tool tip is shown anywhere;
    // forced ones (asked for by a click) still are.
    if (event->type() == QEvent::ToolTip && gOptions && !gOptions->showToolHints &&
        dynamic_cast<QForceToolTipEvent*>(event) == nullptr)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void BaseFiltrationTaskEditorForm::closeEvent(QCloseEvent* event)
{
    Bool allow = true;
    emit formClosing(allow);
    // Ignored up front, so both early returns keep the window open.
    event->ignore();
    if (!allow)
        return;
    if (queueCanClose && !queueCanClose())
        return;
    // exit() only tells the event loop to stop and then returns, so the event is still accepted
    // and formClosed still sent.
    QCoreApplication::exit(0);
    event->accept();
    emit formClosed();
}
