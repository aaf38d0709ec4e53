/*
 * Keeps the output page's picture, progress and icons in step with the task and requests a new
 * filter run when something the result depends on changes. A request goes to DVAutoApply, whose
 * readyToStartApply signal leads back to onReadyToStartApply, where the run is either dropped or
 * started. The result arrives by another path, the OutputImage's imageChanged signal, on which
 * onDstImageChanged copies it under a read lock into shownResult for the view. The page works only
 * once attached to an editor form, and its connections to the task move along when the form's task
 * changes.
 */
#include "editor/OutputPage.h"

#include "shell/MainMenu.h"
#include "widgets/ActionEx.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/EditorTab.h"
#include "editor/OutputImageSaving.h"
#include "editor/OutputPageSidePanel.h"
#include "editor/OutputPageToolbar.h"
#include "editor/ViewerToolbar.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVAutoApply.h"
#include "tasks/DVTask.h"
#include "tasks/QueueTask.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalResponder.h"
#include "widgets/OutputPageView.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

// Shared by all output pages and registered by the constructor. While it is 0 no event may be
// matched against it, because 0 is also QEvent::None; event() tests for that.
int OutputPage::reapplyEventType = 0;

namespace {

// An 8-bit RGB picture of an engine image: 16-bit samples scaled by 1/257,
// float samples (0 to 255) rounded and clamped; a grey image fills all three.
QImage ToRgbImage(const Image& image)
{
    const int w = int(image.width);
    const int h = int(image.height);
    QImage out(w, h, QImage::Format_RGB888);
    // QImage is null for an empty size or when memory runs out. copy() then leaves the clipboard
    // as it was.
    if (out.isNull())
        return out;
    const auto sample = [&image](int plane, int64_t i) -> uint8_t {
        const uint8_t* base = image.plane[image.singlePlane ? 0 : plane];
        switch (image.bitDepth) {
        case BitDepth8:
            return base[i];
        case BitDepth16:
            // Adding 128, half of 257 rounded down, makes the division round to nearest: 128 gives
            // 0, 129 gives 1 and 65535 gives 255. The sum is computed as int and cannot overflow.
            return uint8_t((reinterpret_cast<const uint16_t*>(base)[i] + 128) / 257);
        default: {
            const float v = reinterpret_cast<const float*>(base)[i];
            // Written as a negated comparison so that NaN also gives 0. With "v <= 0" a NaN would
            // get past the test and on to the conversion below.
            if (!(v > 0.0f))
                return 0;
            return uint8_t(std::min(255.0f, std::floor(v + 0.5f)));
        }
        }
    };
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The product is taken in 64 bits because a large image can have more samples than an
            // int holds. Image rows follow each other without padding, while QImage pads its
            // lines, hence scanLine for the target.
            const int64_t i = int64_t(y) * w + x;
            line[3 * x] = sample(0, i);
            line[3 * x + 1] = sample(1, i);
            line[3 * x + 2] = sample(2, i);
        }
    }
    return out;
}

}  // namespace

OutputPage::OutputPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("outputPage"));
    applyTimer.Start();
    RegisterEventTypeOnce(reapplyEventType);
    autoApply = new DVAutoApply(this);
    closing = false;
}

OutputPage::~OutputPage()
{
    // A finishedApply delivered while the page goes away changes nothing.
    closing = true;
    // The view goes after the page's copy of the result.
    if (outputView)
        outputView->setDstImage(nullptr);
    // No waiting for a running job here: its finish would reach a window
    // that is being destroyed. Closing the window waits (formClosed); the
    // task waits for its own thread when it goes.
}

// Null once the page is being destroyed: the window is then gone already.
DVTask* OutputPage::currentTask() const { return closing || !editorForm ? nullptr : editorForm->task; }

// The argument is ignored: a view of this type is made in either case, and attachToEditorForm
// relies on it when it casts mainZoomView.
ZoomView* OutputPage::createZoomView(char) { return new OutputPageView(this); }

// Has to agree with setViewerMode, which turns mode 3 and above into 0.
int OutputPage::lastViewerMode() { return 2; }

void OutputPage::setViewerMode(int mode, int layout, Bool force)
{
    // The result has no frequency channels to show.
    if (mode >= 3)
        mode = 0;
    CommonEditorPage::setViewerMode(mode, layout, force);
}

void OutputPage::attachToEditorForm(BaseFiltrationTaskEditorForm* form)
{
    // Attaching works once only. A second pass would create another toolbar and side panel and
    // connect the form's signals twice.
    if (editorForm || !form)
        return;
    toolbar = new OutputPageToolbar(this);
    sidePanel = new OutputPageSidePanel(this);
    CommonEditorPage::attachToEditorForm(form);
    outputView = qobject_cast<OutputPageView*>(mainZoomView);
    if (viewerToolbar)
        viewerToolbar->setShowSrcImage(false);
    if (outputView) {
        outputView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(outputView, &QWidget::customContextMenuRequested, this, &OutputPage::zoomViewContextMenuRequested);
    }
    connect(autoApply, &DVAutoApply::readyToStartApply, this, &OutputPage::onReadyToStartApply);
    connect(autoApply, &DVAutoApply::finishedApply, this, &OutputPage::onFinishApply);
    connect(form, &BaseFiltrationTaskEditorForm::srcImageChanging, this, &OutputPage::onSrcImageChanging);
    connect(form, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged, this, &OutputPage::onBeforeSrcImageChanged);
    connect(form, &BaseFiltrationTaskEditorForm::currentViewIndexChanged, this,
            &OutputPage::onCurrentViewIndexChanged);
    connect(form, &BaseFiltrationTaskEditorForm::formClosed, this, &OutputPage::onEditorFormClosed);
    connect(form, &BaseFiltrationTaskEditorForm::taskChangedEmittedByQueue, this, &OutputPage::updateProgressIcon);
    if (form->queueEditorTabs)
        connect(form->queueEditorTabs, &QTabWidget::currentChanged, this,
                &OutputPage::onQueueEditorCurrentTabChanged);
    if (MainMenu* menu = form->mainMenu)
        connect(menu->saveOutputImageAsAction, &QAction::triggered, this, &OutputPage::saveOutputImage);
    // A task the window had before the page was attached.
    if (DVTask* task = form->task) {
        // Does by hand what onTaskChanged and onAfterTaskChanged do for a later task, except that
        // no filter run is requested.
        connectTask(task);
        onTaskProgressUpdated();
        onDstImageChanged();
    }
}

void OutputPage::connectTask(DVTask* task)
{
    // UniqueConnection makes a repeated call for the same task harmless; otherwise each slot would
    // run twice per signal.
    connect(task->outputImage(), &OutputImage::imageChanged, this, &OutputPage::onDstImageChanged,
            Qt::UniqueConnection);
    connect(task, &DVTask::taskProgressUpdated, this, &OutputPage::onTaskProgressUpdated, Qt::UniqueConnection);
    connect(task, &DVTask::profileChanged, this, &OutputPage::onProfileChanged, Qt::UniqueConnection);
    connect(task, &DVTask::presetChanged, this, &OutputPage::onPresetChanged, Qt::UniqueConnection);
}

// Mirrors connectTask. A signal added there must be removed here too, or the old task goes on
// driving the page.
void OutputPage::disconnectTask(DVTask* task)
{
    disconnect(task->outputImage(), &OutputImage::imageChanged, this, &OutputPage::onDstImageChanged);
    disconnect(task, &DVTask::taskProgressUpdated, this, &OutputPage::onTaskProgressUpdated);
    disconnect(task, &DVTask::profileChanged, this, &OutputPage::onProfileChanged);
    disconnect(task, &DVTask::presetChanged, this, &OutputPage::onPresetChanged);
}

// Moves only the connections and the progress display to the new task; the picture and the new run
// wait for onAfterTaskChanged. Either pointer may be null.
void OutputPage::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    CommonEditorPage::onTaskChanged(oldTask, newTask);
    if (oldTask) {
        autoApply->stop(true);
        disconnectTask(oldTask);
    }
    if (newTask) {
        connectTask(newTask);
        onTaskProgressUpdated();
    }
}

void OutputPage::onAfterTaskChanged()
{
    CommonEditorPage::onAfterTaskChanged();
    onDstImageChanged();
    autoApply->requestApply();
}

void OutputPage::onSrcImageChanged()
{
    CommonEditorPage::onSrcImageChanged();
    // Makes up for the update that onDstImageChanged skipped while the source was empty. The base
    // call comes first because that method reads the source image from the view.
    onDstImageChanged();
    autoApply->requestApply();
}

void OutputPage::onReadyToStartApply()
{
    DVTask* task = currentTask();
    // View index 3 is this page, the fourth counted from 0. A request made while another page or
    // tab is showing ends here.
    if (!task || editorForm->currentViewIndex() != 3 || !EditorTabCurrent(editorForm))
        return;
    // A result that still holds ends the request, so the slots can call requestApply without first
    // checking whether a run is needed.
    if (!task->source()->HoldsPixels() || !task->profile() || !task->profile()->hasProfile ||
        task->outputImage()->hasResult())
        return;
    editorForm->emitApplyFilterStarted();
    // The clock and the progress display restart only for an idle task. If a job is already
    // running, its progress stays on view.
    if (task->IsIdle()) {
        applyTimer.Start();
        if (outputView)
            outputView->setProgress(0);
        editorForm->updateControlsState();
    }
    autoApply->startApply(task);
}

void OutputPage::onFinishApply(Bool success, Bool byQueue)
{
    if (closing || !editorForm)
        return;
    if (!byQueue)
        editorForm->updateControlsState();
    editorForm->emitApplyFilterFinished(currentTask(), success);
    // Posted rather than called, so that event() looks at the task only after control has returned
    // to the event loop and the finishedApply signal has been dealt with. Qt owns and deletes the
    // posted event.
    if (!success && !byQueue)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(reapplyEventType)));
}

bool OutputPage::event(QEvent* e)
{
    if (reapplyEventType != 0 && e->type() == QEvent::Type(reapplyEventType)) {
        // The interactive run failed or was stopped because the queue took
        // the task over: wait for the queue's run and show its result. An
        // idle task is not retried (a failing filter would loop).
        DVTask* task = currentTask();
        if (!closing && task && !task->IsIdle() && task->HasThread() && task->ThreadFunc() == DNThread::FilterAll)
            autoApply->requestApply();
        return true;
    }
    return CommonEditorPage::event(e);
}

void OutputPage::onDstImageChanged()
{
    DVTask* task = currentTask();
    if (!task || !editorForm)
        return;
    OutputImage* out = task->outputImage();
    // A source being replaced is empty until the views hear of it: the view
    // is brought up to date when they do (onSrcImageChanged).
    const Image* viewSource = outputView ? outputView->srcImage() : nullptr;
    // A null source does not count as gone: it passes on to the branch that clears the view. Only
    // an image without width or height puts the update off.
    const bool sourceGone = viewSource != nullptr && (viewSource->width < 1 || viewSource->height < 1);
    if (outputView && !sourceGone) {
        const bool showResult = out->hasResult() && outputView->srcImage() != nullptr;
        if (!showResult) {
            // The view lets go of the copy before its pixels are freed; the other order would
            // leave it pointing at an emptied image.
            outputView->setDstImage(nullptr);
            if (shownResult)
                shownResult->Free();
        } else if (out->tryLockForRead()) {
            const Image* result = out->image();
            // Asked again because the first hasResult() was made without the lock, and the result
            // may have been dropped or replaced before the lock was obtained.
            const bool current = out->hasResult() && result != nullptr && result->HoldsPixels();
            if (current) {
                if (!shownResult)
                    shownResult = std::make_unique<Image>();
                shownResult->CopyFrom(*result);
            }
            // The lock covers only the copying. It is released before the view is told, so drawing
            // never holds up the thread that installs results.
            out->unlockRead();
            outputView->setDstImage(current ? shownResult.get() : nullptr);
            if (!current && shownResult)
                shownResult->Free();
        }
        // A busy lock: a new result is being put in place and announces
        // itself when it is; the view keeps the page's copy until then.
    }
    // Only for a Filter job, whose time runs from applyTimer's start in onReadyToStartApply. The
    // 64-bit milliseconds are capped because the title takes an int, which is reached after about
    // 24 days.
    if (!task->IsIdle() && task->HasThread() && task->ThreadFunc() == DNThread::Filter)
        editorForm->setTitleInfo(tr("Filter"), int(std::min<int64_t>(applyTimer.ElapsedMs(), INT32_MAX)));
    editorForm->updateControlsState();
}

void OutputPage::onTaskProgressUpdated()
{
    DVTask* task = currentTask();
    // Stays at -1 when there is no filtering to show, which includes the time while the output is
    // being saved.
    int percent = -1;
    if (task && !task->outputImage()->isSaving() && !task->IsIdle() && task->HasThread() &&
        (task->ThreadFunc() == DNThread::FilterAll || task->ThreadFunc() == DNThread::Filter)) {
        const double p = double(task->Progress()) * 100.0;
        // Rounds halves away from zero: a progress of 0.375 gives 37.5 and is shown as 38.
        percent = int(p < 0 ? std::ceil(p - 0.5) : std::floor(p + 0.5));
    }
    if (outputView)
        outputView->setProgress(percent);
    // The toolbar's icons follow the job too, also for a task that is not
    // the queue's.
    updateProgressIcon();
}

void OutputPage::updateProgressIcon()
{
    DVTask* task = currentTask();
    if (!task || !toolbar)
        return;
    float profileFraction = 0;
    float filterFraction = 0;
    QString profileText;
    QString filterText;
    task->GetProgressStatus(profileFraction, filterFraction, profileText, filterText);
    // Icon 0 shows the filtering and icon 1, set below, the saving. The profile values are fetched
    // only because the call fills in all four.
    toolbar->setProgressIcon(ProgressIconPath(QStringLiteral("y"), filterFraction), filterText, 0);

    // A task that is not a QueueTask gives null here. It then never counts as saved and its icon
    // stays at animation phase 0.
    auto* queued = qobject_cast<QueueTask*>(task);
    const bool saved = queued && queued->State() == DoneAndSaved;
    const bool hasSource = task->source()->allocated || task->source()->swappedOut;
    OutputImage* out = task->outputImage();
    QString icon;
    QString tip;
    SaveStatusIconAndText(saved, hasSource, out->autoSaveOn(), out->isSaving(), queued ? queued->animationPhase() : 0,
                          icon, tip);
    toolbar->setProgressIcon(icon, tip, 1);
}

void OutputPage::setDstBD(ImageBitDepth depth)
{
    DVTask* task = currentTask();
    if (!task || depth == task->dstBitDepth())
        return;
    // Any job is ended before the depth is written, so that the setting does not change under a
    // working thread. Choosing the depth already set returns above and leaves both job and result
    // alone.
    if (task->HasThread())
        task->TerminateThread(true);
    task->SetDstBitDepth(depth);
    editorForm->updateControlsState();
    autoApply->requestApply();
}

void OutputPage::onBeforeSrcImageChanged()
{
    // Two kinds of run can be reading the source: the page's own, stopped through autoApply, and a
    // FilterAll job, which is ended on the task itself. Both must be dealt with before the pixels
    // are replaced.
    autoApply->stop(true);
    DVTask* task = currentTask();
    if (task && !task->IsIdle() && task->HasThread() && task->ThreadFunc() == DNThread::FilterAll)
        task->TerminateThread(true);
}

void OutputPage::onSrcImageChanging(Bool& allow) { AskToSaveOutputImage(currentTask(), allow, editorForm); }

void OutputPage::onProfileChanged(DVTask*, Bool dataChanged, Bool, Bool, Bool, Bool)
{
    // A new name or description does not alter the filtered pixels, so only changed data leads to
    // a run.
    if (dataChanged)
        autoApply->requestApply();
}

void OutputPage::onPresetChanged(DVTask*, Bool dataChanged, Bool, Bool)
{
    if (dataChanged)
        autoApply->requestApply();
}

void OutputPage::onEditorFormClosed() { autoApply->stop(true); }

void OutputPage::onCurrentViewIndexChanged()
{
    // Returning to the page requests a run each time, but onReadyToStartApply drops it if the
    // result still holds, so paging back and forth does not filter again.
    if (editorForm && editorForm->currentViewIndex() == 3)
        autoApply->requestApply();
    else
        autoApply->stop(false);
}

void OutputPage::onQueueEditorCurrentTabChanged(int index)
{
    if (index == 1)
        autoApply->requestApply();
    else
        autoApply->stop(false);
}

void OutputPage::zoomViewContextMenuRequested(const QPoint& pos)
{
    if (!mainZoomView)
        return;
    // The menu lives on the stack, so runPopupMenu must be done with it by the time it returns.
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy Output Image"));
    copyAction->setEnabled(canCopy());
    connect(copyAction, &QAction::triggered, this, &OutputPage::copy);
    ModalResponder::current().runPopupMenu(menu, mainZoomView->mapToGlobal(pos));
}

bool OutputPage::canCopy()
{
    DVTask* task = currentTask();
    return task && task->outputImage()->hasResult() && !autoApply->isRunning();
}

void OutputPage::copy()
{
    DVTask* task = currentTask();
    if (!task || !canCopy())
        return;
    OutputImage* out = task->outputImage();
    // A busy lock means a result is being installed: nothing to copy yet.
    if (!out->tryLockForRead())
        return;
    QImage picture;
    // Tested again under the lock, since canCopy() asked without it. The picture is a separate
    // copy, so the clipboard can be set after the lock is released.
    if (out->hasResult() && out->image() && out->image()->HoldsPixels())
        picture = ToRgbImage(*out->image());
    out->unlockRead();
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

// Needs no check for a missing task, which SaveOutputImageAs answers with false. The return value
// is dropped because a failed save has already been reported to the user.
void OutputPage::saveOutputImage() { SaveOutputImageAs(currentTask(), editorForm); }

void OutputPage::updateMenuItemsState()
{
    // The menu hides a command that does not apply.
    DVTask* task = currentTask();
    // Runs without a task too, so that the command is switched off then; the null test stands
    // before the task is used.
    if (MainMenu* menu = editorForm ? editorForm->mainMenu : nullptr)
        menu->setActionEnabled(menu->saveOutputImageAsAction, EditorTabCurrent(editorForm) && task != nullptr &&
                                                                  task->outputImage()->hasResult());
}
