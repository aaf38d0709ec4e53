/*
 * Runs the live filter preview inside a rectangle of the source image and carries out the filter
 * preset commands. Changes of settings, profile, channel or source go to the view's
 * updatePreviewRect, and a changed rectangle restarts the DVPreview. Its readyToStartPreview
 * signal leads to the start of a job, and finishedFilterPreview to a check of the result against
 * the current state before the view gets it. previewPending is set from the request until a result
 * is accepted, so a request that could not run or was stopped can be repeated later.
 */
#include "editor/PreviewPage.h"

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/MainMenu.h"
#include "shell/PathFunctions.h"
#include "widgets/ActionEx.h"
#include "core/imagefiles/ImageIO.h"
#include "core/text/PresetProfileMessages.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/PreviewPageAdvancedSidePanel.h"
#include "editor/PreviewPageSimpleSidePanel.h"
#include "editor/PreviewPageToolbar.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVPreview.h"
#include "tasks/DVTask.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"
#include "widgets/PreviewPageView.h"
#include "widgets/Rounding.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

PreviewPage::PreviewPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("previewPage"));
    previewStopwatch.Start();
    // The timer has no parent object, so the destructor has to delete it.
    progressTimer = new QTimer();
    preview = new DVPreview(this);
    previewImage = new Image;
}

PreviewPage::~PreviewPage()
{
    destroying = true;
    delete previewFreqImage;
    previewFreqImage = nullptr;
    // Deleting the preview ends its job and runs its finish handling, which
    // the destroying flag turns away.
    delete preview;
    preview = nullptr;
    delete previewImage;
    previewImage = nullptr;
    delete progressTimer;
    progressTimer = nullptr;
}

// The order is part of the contract: connectMenuActions pairs these actions with its handlers by
// index.
QList<QAction*> PreviewPage::filterMenuActions() const
{
    MainMenu* menu = editorForm ? editorForm->mainMenu : nullptr;
    if (!menu)
        return {};
    return {menu->resetNoiseAction, menu->resetSharpeningAction, menu->resetAllAction, menu->loadPresetAction,
            menu->savePresetAction};
}

DVTask* PreviewPage::currentTask() const { return editorForm ? editorForm->task : nullptr; }

// Decides both whether a preview job may start and whether the Filter menu items are enabled. Each
// pointer is tested before the next check uses it.
bool PreviewPage::canPreview() const
{
    DVTask* task = currentTask();
    return task && task->source() && task->source()->HoldsPixels() && task->profile() &&
           task->profile()->hasProfile != 0;
}

// Every view gets two size limits, 39 by 39 with a dashed line and 768 by 768 with a solid one.
// The main view draws them in red and blue without a frame, the others in grey with a dark frame.
ZoomView* PreviewPage::createZoomView(char isMain)
{
    auto* view = new PreviewPageView(this);
    const QColor other(192, 192, 192);
    ZoomSelectView::SizeLimit first;
    first.width = 39;
    first.height = 39;
    first.penStyle = Qt::DashLine;
    first.penWidth = 1;
    first.penColor = isMain ? QColor(255, 15, 15) : other;
    first.drawFrame = !isMain;
    first.frameColor = QColor(64, 64, 64);
    view->addSizeLimit(first);
    ZoomSelectView::SizeLimit second;
    second.width = 768;
    second.height = 768;
    second.penStyle = Qt::SolidLine;
    second.penWidth = 2;
    second.penColor = isMain ? QColor(15, 15, 255) : other;
    second.drawFrame = !isMain;
    second.frameColor = QColor(64, 64, 64);
    view->addSizeLimit(second);
    // In the "1+3" layout only the large view takes selections.
    if (!isMain && viewerLayout == 1)
        view->setSelectionEnabled(false);
    return view;
}

// Works once per page: with a form already attached, or with a null form, it returns at once. The
// toolbar and both side panels are created before the base class attaches, and mainZoomView is
// read only after that.
void PreviewPage::attachToEditorForm(BaseFiltrationTaskEditorForm* form)
{
    if (editorForm || !form)
        return;
    toolbar = new PreviewPageToolbar(this);
    sidePanel = new PreviewPageSimpleSidePanel(this);
    advancedSidePanel = new PreviewPageAdvancedSidePanel(this);
    CommonEditorPage::attachToEditorForm(form);
    // The cast gives null if the main view is of another class, which is why the handlers test
    // previewView before they use it.
    previewView = qobject_cast<PreviewPageView*>(mainZoomView);

    if (previewView)
        connect(previewView, &PreviewPageView::previewRectChanged, this, &PreviewPage::onPreviewRectChanged);
    connect(preview, &DVPreview::readyToStartPreview, this, &PreviewPage::onReadyToStartPreview);
    connect(preview, &DVPreview::finishedFilterPreview, this, &PreviewPage::onFinishFilterPreview);
    connect(progressTimer, &QTimer::timeout, this, &PreviewPage::onPreviewProgressTimerTimeout);
    connect(form, &BaseFiltrationTaskEditorForm::currentViewIndexChanged, this,
            &PreviewPage::onCurrentViewIndexChanged);
    connect(form, &BaseFiltrationTaskEditorForm::applyFilterStarted, this, &PreviewPage::onApplyFilterStarted);
    connect(form, &BaseFiltrationTaskEditorForm::applyFilterFinished, this, &PreviewPage::onApplyFilterFinished);
    connectMenuActions();
    // Ticks every 100 ms for the life of the page, also between jobs, when the handler reports
    // that nothing is running.
    progressTimer->start(100);

    // A task the form held before the page was attached gets the same
    // connections a task switch would give it.
    // (The connections are unique, so the form's own task switch that may
    // follow adds none twice.)
    if (DVTask* task = currentTask()) {
        connectTask(task);
        for (CommonSidePanel* panel : {sidePanel, advancedSidePanel}) {
            panel->onTaskChanged(nullptr, task);
            panel->onAfterTaskChanged();
        }
    }
}

// handlers[i] serves actions[i], so this array must match the list in filterMenuActions in order
// and length. loadPreset is overloaded, and the cast picks the version without arguments. Without
// a main menu the list is empty and nothing is connected.
void PreviewPage::connectMenuActions()
{
    const QList<QAction*> actions = filterMenuActions();
    void (PreviewPage::*handlers[])() = {&PreviewPage::resetFilterSettings, &PreviewPage::resetSharpeningSettings,
                                      &PreviewPage::resetFilter,
                                      static_cast<void (PreviewPage::*)()>(&PreviewPage::loadPreset),
                                      &PreviewPage::savePreset};
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i])
            connect(actions[i], &QAction::triggered, this, handlers[i]);
}

void PreviewPage::updatePreviewRect()
{
    if (previewView)
        previewView->updatePreviewRect();
}

// ---- preview ----------------------------------------------------------------

void PreviewPage::onPreviewRectChanged() { preview->restart(); }

void PreviewPage::onReadyToStartPreview()
{
    if (destroying)
        return;
    // Set before the conditions are tested, so that a request turned down here is remembered.
    // onResizeFinished, onCurrentViewIndexChanged and onApplyFilterFinished look at the flag and
    // ask again once the obstacle is gone.
    previewPending = true;
    DVTask* task = currentTask();
    if (!editorForm || editorForm->currentViewIndex() != 2 || !canPreview() || !previewView ||
        !previewView->previewRect().isValid() || resizing)
        return;
    // Restarted with each job, so the time shown in the title counts from the start of the latest
    // one.
    previewStopwatch.Start();
    preview->startPreview(task, previewView->previewRect(), task->freqImageChannel());
}

// Takes over a result only if it still fits what is on screen. A result turned away leaves
// previewPending set, so the request stays open.
void PreviewPage::onFinishFilterPreview(Bool ok)
{
    if (destroying)
        return;
    DVTask* task = currentTask();
    // The fingerprint catches a source whose content changed during the job, the other two
    // comparisons a moved rectangle or a switched channel. A job started for channel 1 is dropped
    // if the task is at channel 2 by now.
    if (!ok || !task || !task->source() || !task->source()->HoldsPixels() ||
        task->source()->contentFingerprint != preview->sourceFingerprint() || !previewView ||
        preview->requestedArea() != previewView->previewRect() ||
        preview->requestedChannel() != task->freqImageChannel() || resizing)
        return;
    const Image* result = preview->result();
    if (!result || !result->HoldsPixels())
        return;
    previewPending = false;
    previewImage->CopyFrom(*result);
    previewImage->UpdateFingerprint();
    // The frequency image is optional. The old one is dropped first, so that a result without one
    // hands the view a null pointer and not the image of an earlier result.
    delete previewFreqImage;
    previewFreqImage = nullptr;
    if (const Image* freq = preview->freqResult(); freq && freq->HoldsPixels()) {
        previewFreqImage = new Image;
        previewFreqImage->CopyFrom(*freq);
    }
    previewView->setPreviewImage(preview->requestedArea(), previewImage, previewFreqImage);
    editorForm->setTitleInfo(tr("Preview"), int(previewStopwatch.ElapsedMs()));
}

void PreviewPage::onPreviewProgressTimerTimeout()
{
    if (resizing || !previewView)
        return;
    // The progress fraction becomes a whole percentage, 0.426 giving 43, and -1 tells the view
    // that no job is running.
    const int percent = preview->isRunning() ? RoundHalfUp(double(preview->progress()) * 100.0) : -1;
    previewView->setPreviewProgress(percent);
}

// Returns when the view is already in the wanted state, so autoPreviewEnabledToggled goes out only
// for a real change. When switching off, the job is stopped before the view leaves its automatic
// mode.
void PreviewPage::setAutoPreviewEnabled(bool on)
{
    if (!previewView || on == previewView->isAutoPreview())
        return;
    if (on) {
        previewView->enableAutoPreview();
    } else {
        preview->stop(false);
        previewView->disableAutoPreview();
    }
    emit autoPreviewEnabledToggled(on);
}

bool PreviewPage::isBGCalculationInProgress()
{
    return CommonEditorPage::isBGCalculationInProgress() || preview->isRunning();
}

// Requests made while resizing was set were turned down and left pending; this repeats them.
void PreviewPage::onResizeFinished()
{
    if (previewPending)
        updatePreviewRect();
}

// Coming to view 2 with an open request repeats it. Any other change stops the job, and as
// previewPending is cleared only by an accepted result, a job cut short here is asked for again on
// return.
void PreviewPage::onCurrentViewIndexChanged()
{
    if (previewPending && editorForm && editorForm->currentViewIndex() == 2)
        updatePreviewRect();
    else
        preview->stop(false);
}

// The preview gives way to the full filter run. previewPending is left alone, so
// onApplyFilterFinished can still see an unanswered request.
void PreviewPage::onApplyFilterStarted() { preview->stop(false); }

// Repeats an open request only after a run that did not succeed, and only if it was for the task
// on screen.
void PreviewPage::onApplyFilterFinished(DVTask* task, Bool ok)
{
    if (!ok && task == currentTask() && previewPending)
        updatePreviewRect();
}

// A new name or changed flag alone does not alter the filtered pixels, so only changed data asks
// for a new preview. The form's controls are refreshed in each case.
void PreviewPage::onPresetChanged(DVTask*, Bool dataChanged, Bool, Bool)
{
    if (dataChanged)
        updatePreviewRect();
    if (editorForm)
        editorForm->updateControlsState();
}

void PreviewPage::onProfileChanged(DVTask*, Bool dataChanged, Bool, Bool, Bool, Bool)
{
    if (dataChanged)
        updatePreviewRect();
}

void PreviewPage::onFreqImageChannelChanged(DVTask* task)
{
    if (task != currentTask() || !previewView)
        return;
    // The null images clear the rectangle first, so that the former channel's preview is not shown
    // as the new channel's while the next job runs.
    previewView->setPreviewImage(previewView->previewRect(), nullptr, nullptr);
    updatePreviewRect();
}

void PreviewPage::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    CommonEditorPage::onTaskChanged(oldTask, newTask);
    if (oldTask) {
        // The job reads the old task's source and settings: it must end first.
        preview->stop(true);
        // The profile and preset handlers don't look at which task called them, so an old task
        // left connected would go on triggering previews for the new one.
        disconnect(oldTask, &DVTask::profileChanged, this, &PreviewPage::onProfileChanged);
        disconnect(oldTask, &DVTask::presetChanged, this, &PreviewPage::onPresetChanged);
        disconnect(oldTask, &DVTask::freqImageChannelChanged, this, &PreviewPage::onFreqImageChannelChanged);
    }
    if (newTask)
        connectTask(newTask);
}

void PreviewPage::connectTask(DVTask* task)
{
    // A direct handler runs in the emitting thread before the emit returns. These handlers touch
    // widgets, so the task has to emit the three signals in the GUI thread. Qt can recognise a
    // duplicate only for member function slots, so a lambda would not work with the unique flag.
    const auto type = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(task, &DVTask::profileChanged, this, &PreviewPage::onProfileChanged, type);
    connect(task, &DVTask::presetChanged, this, &PreviewPage::onPresetChanged, type);
    connect(task, &DVTask::freqImageChannelChanged, this, &PreviewPage::onFreqImageChannelChanged, type);
}

void PreviewPage::onSrcImageChanged()
{
    CommonEditorPage::onSrcImageChanged();
    DVTask* task = currentTask();
    // The default preset is loaded for a new image in the current task, but not during a task
    // switch, where it would overwrite the settings the task brings along.
    if (editorForm && !editorForm->taskChanging && task && task->source() && task->source()->HoldsPixels() &&
        gOptions && gOptions->defaultPresetMethod == 1)
        loadPreset(gOptions->defaultPreset);
    updatePreviewRect();
}

// ---- menu and presets -----------------------------------------------------

void PreviewPage::updateMenuItemsState()
{
    MainMenu* menu = editorForm ? editorForm->mainMenu : nullptr;
    if (!menu)
        return;
    const bool on = canPreview();
    for (QAction* action : filterMenuActions())
        menu->setActionEnabled(action, on);
}

void PreviewPage::resetFilter()
{
    if (DVTask* task = currentTask()) {
        task->ResetNoiseFilterSettings();
        task->ResetSharpeningSettings();
    }
}

void PreviewPage::resetFilterSettings()
{
    if (DVTask* task = currentTask())
        task->ResetNoiseFilterSettings();
}

void PreviewPage::resetSharpeningSettings()
{
    if (DVTask* task = currentTask())
        task->ResetSharpeningSettings();
}

// Asks for a file and passes it to the overload below. Cancelling gives an empty name and changes
// nothing. The folder is remembered before loading, so it is kept even if the load fails.
void PreviewPage::loadPreset()
{
    if (!currentTask())
        return;
    const QString start = gOpenSaveDirs ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->presetOpenDir, true) : QString();
    const QString fileName = ModalResponder::current()
                                 .getOpenFileName(this, tr("Load Filter Preset"), start,
                                                  tr("Dovrin Filter Preset (*.dfp)"))
                                 .trimmed();
    RestoreWindowFocus(this);
    if (fileName.isEmpty())
        return;
    if (gOpenSaveDirs)
        gOpenSaveDirs->setPresetOpenDir(QFileInfo(fileName).absolutePath());
    loadPreset(fileName);
}

// Serves both the dialog and the default preset. Any code other than 0 is shown to the user as a
// message.
void PreviewPage::loadPreset(const QString& fileName)
{
    DVTask* task = currentTask();
    if (!task)
        return;
    const int code = task->LoadPreset(fileName);
    if (code != 0)
        ShowInformation(Dovrin::PresetLoadErrorText(PathToStdString(fileName), code));
}

void PreviewPage::savePreset()
{
    DVTask* task = currentTask();
    if (!task)
        return;
    QString start;
    if (gOpenSaveDirs) {
        // The dialog starts in the last save folder or, if that gives nothing, in the last open
        // folder.
        start = DVOpenSaveDirs::EffDir(gOpenSaveDirs->presetSaveDir, true);
        if (start.isEmpty())
            start = DVOpenSaveDirs::EffDir(gOpenSaveDirs->presetOpenDir, true);
    }
    const QString proposed = EnsurePathSuffix(task->presetName(), QStringLiteral("dfp"));
    // Without a proposed name the dialog gets the folder alone. Otherwise the two are joined, so
    // "/p" and "soft.dfp" give "/p/soft.dfp"; a proposal that is already an absolute path is kept
    // as it is.
    const QString initial = proposed.isEmpty() ? start : QDir(start).absoluteFilePath(proposed);
    QString fileName = ModalResponder::current()
                           .getSaveFileName(this, tr("Save Filter Preset As"), initial,
                                            tr("Dovrin Filter Preset (*.dfp)"))
                           .trimmed();
    RestoreWindowFocus(this);
    if (fileName.isEmpty())
        return;
    fileName = EnsureSuffix(fileName, QStringLiteral("dfp"));
    if (gOpenSaveDirs)
        gOpenSaveDirs->setPresetSaveDir(QFileInfo(fileName).absolutePath());
    const int code = task->SavePreset(fileName);
    if (code != 0)
        ShowInformation(Dovrin::PresetSaveErrorText(PathToStdString(fileName), code));
}
