/*
 * Builds and runs the main window: four editor pages behind mode tabs, a menu, a navigator panel,
 * and outer tabs that hold the task list and the editor. The window edits one task at a time;
 * setTask moves the signal connections to it, and updateControlsState and refreshMenus work out
 * from it what is enabled. Pages and mode tabs are numbered separately, so lookups go through
 * pageOfTab and tabOfPage. Work that has to wait is posted as private events to the window itself
 * and done in its event method.
 */
#include "app/FiltrationTaskEditorForm.h"

#include "app/MainWindowQueueHost.h"
#include "app/QueueEditorTabWidget.h"
#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/SettingsStore.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIO.h"
#include "core/threads/ProcessorCount.h"
#include "editor/CommonEditorPage.h"
#include "editor/CommonToolbar.h"
#include "editor/NavigatorSidePanel.h"
#include "gpu/GPUSettings.h"
#include "noise/profile/NoiseProfile.h"
#include "queue/FiltrationQueueForm.h"
#include "queue/QueueManager.h"
#include "queue/TaskPanel.h"
#include "tasks/DVTask.h"
#include "tasks/QueueTask.h"
#include "widgets/ActionEx.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ZoomView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>

FiltrationTaskEditorForm* gMainWindow = nullptr;

namespace {

// The private event types are 0 until the constructor registers them. Since 0 is also the type of
// an empty QEvent, the event method tests for a non-zero type as well.
int gMenuSetupEvent = 0;
int gPageShownEvent = 0;
int gZoomToFitEvent = 0;
int gLoadFailedEvent = 0;

// The keys that the "&Task" menu and the "&Profile" menu share.
const QList<QKeySequence>& SharedKeys()
{
    static const QList<QKeySequence> keys = {QKeySequence(QStringLiteral("Ctrl+M")),
                                             QKeySequence(QStringLiteral("Ctrl+F")), QKeySequence(Qt::Key_F2),
                                             QKeySequence(Qt::Key_F5)};
    return keys;
}

bool TaskHasImage(DVTask* task)
{
    // No task counts as no image. A queue task answers for itself, and any other task needs a
    // source that holds pixels.
    if (task == nullptr)
        return false;
    if (auto* queueTask = dynamic_cast<QueueTask*>(task))
        return queueTask->HasSrcImage();
    return task->source() != nullptr && task->source()->HoldsPixels();
}

bool CloseAsking()
{
    // Installed as the queueCanClose callback while the window lives. Without a queue nothing can
    // object, so closing is allowed.
    return gQueueManager == nullptr || gQueueManager->canClose();
}

}  // namespace

int FiltrationTaskEditorForm::menuSetupEventType() { return gMenuSetupEvent; }
int FiltrationTaskEditorForm::pageShownEventType() { return gPageShownEvent; }
int FiltrationTaskEditorForm::zoomToFitEventType() { return gZoomToFitEvent; }
int FiltrationTaskEditorForm::loadFailedEventType() { return gLoadFailedEvent; }

// Picks the usable image files from a drop, in the order they were dropped. Remote addresses,
// folders and other file types are skipped silently, so the result may be empty.
QStringList DroppedImageFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile())
            continue;
        // Only the bare file name is passed, so the file need not be opened. The test below relies
        // on the accepted types lying without a gap between FileTypeBmp and FileTypePng.
        const int type = Dovrin::GetImageFileType(info.fileName().toStdString());
        if (type >= Dovrin::FileTypeBmp && type <= Dovrin::FileTypePng)
            files << info.absoluteFilePath();
    }
    return files;
}

FiltrationTaskEditorForm::FiltrationTaskEditorForm(QWidget* parent, DVTask* initialTask)
    : BaseFiltrationTaskEditorForm(parent, initialTask)
{
    // 2. The form, the event types, room for the menu bar.
    ui.setupUi(this);
    // The types have to be registered before anything is posted, which happens further down and
    // possibly in setTask.
    RegisterEventTypeOnce(gMenuSetupEvent);
    RegisterEventTypeOnce(gPageShownEvent);
    RegisterEventTypeOnce(gZoomToFitEvent);
    RegisterEventTypeOnce(gLoadFailedEvent);
    ui.centralwidget->setMinimumHeight(ui.centralwidget->minimumHeight() + 22);

    // 3. The menu.
    mainMenu = ui.mainMenu;
    mainMenu->fillActions();

    // 4. Tab look.
    {
        QMargins margins = ui.tabsWidgetLayout->contentsMargins();
        margins.setTop(4);
        ui.tabsWidgetLayout->setContentsMargins(margins);
        const QSize icons = ui.modeTabs->iconSize();
        ui.modeTabs->setIconSize(QSize(icons.width(), icons.height() + 2));
    }

    // 5. Pages and their tabs.
    pages[0] = ui.inputPage;
    pages[1] = ui.profilePage;
    pages[2] = ui.previewPage;
    pages[3] = ui.outputPage;
    // Both indexes start at the selected tab, so that the first tab change finds a valid page to
    // leave.
    previousTabIndex = currentTabIndex = ui.modeTabs->currentIndex();

    // 6. Connections.
    connect(mainMenu->editMenu, &QMenu::aboutToShow, this, &FiltrationTaskEditorForm::editMenuAboutToShow);
    connect(mainMenu->copyAction, &QAction::triggered, this, &FiltrationTaskEditorForm::copyActionTriggered);
    connect(mainMenu->pasteAction, &QAction::triggered, this, &FiltrationTaskEditorForm::pasteActionTriggered);
    connect(mainMenu->taskThumbsAction, &QAction::triggered, this, &FiltrationTaskEditorForm::toggleTaskPanel);
    connect(mainMenu->topLeftAction, &QAction::triggered, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu);
    connect(mainMenu->bottomLeftAction, &QAction::triggered, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu);
    connect(mainMenu->showNavigatorAction, &QAction::triggered, this, &FiltrationTaskEditorForm::toggleNavigator);
    connect(ui.modeTabs, &QTabWidget::currentChanged, this, &FiltrationTaskEditorForm::onModeTabsCurrentChanged);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &FiltrationTaskEditorForm::onStylistStyleChanged);
    // The steps that follow need the pages and menu connected above; the queue tabs come next
    // because refreshMenus does nothing without them.
    ui.actionSetupButton->hide();

    // 7. and 8. The queue-editor tabs.
    setUpQueueEditor();

    // 9. Navigator and pages.
    navigatorSidePanel = new NavigatorSidePanel(this);
    // Every page is attached to the window, but only the first one gets the focus and the
    // navigator here. Later tab changes move both to the new page's view.
    for (int i = 0; i < 4; ++i) {
        pages[i]->attachToEditorForm(this);
        if (i == 0 && pages[0]->mainZoomView != nullptr) {
            pages[0]->mainZoomView->setFocus();
            navigatorSidePanel->attachToZoomView(pages[0]->mainZoomView);
        }
    }
    // Two passes are needed: the first finds the widest button over all toolbars, the second
    // applies that width to each, so the buttons keep their size when the page changes.
    int buttonWidth = 0;
    for (CommonEditorPage* page : pages)
        if (page->toolbar != nullptr)
            MaxPushButtonWidth(page->toolbar->buttonsParentWidget(), buttonWidth);
    connect(navigatorSidePanel, &NavigatorSidePanel::unfoldStateChanged, this,
            &FiltrationTaskEditorForm::onNavigatorUnfoldStateChanged);
    connect(navigatorSidePanel, &NavigatorSidePanel::positionChanged, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromNavigator);
    mainMenu->showNavigatorAction->setChecked(navigatorSidePanel->unfolded);
    // Called by hand to set the menu marks from the stored option, since no signal has announced
    // the position yet.
    onNavigatorPositionChangedFromNavigator();
    for (CommonEditorPage* page : pages)
        if (page->toolbar != nullptr)
            ArrangePushButtonsInRow(page->toolbar->buttonsParentWidget(), buttonWidth);

    // 10. The first page, the menu set-up, the task.
    connectPage(pages[pageOfTab[previousTabIndex]]);
    // Posted and not called, so the unused menu entries are hidden only when the event loop
    // delivers it, after the constructor has finished.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gMenuSetupEvent)));
    qApp->installEventFilter(this);
    // The field is cleared first so that setTask treats this task as new. Otherwise it would take
    // it for an old task to be stopped and disconnected.
    DVTask* first = task;
    task = nullptr;
    setTask(first);
    if (CommonEditorPage* page = currentPage())
        page->restoreViewerModeSettings();

    // 11. The task mode: a single task opens as the settings say.
    if (gQueueManager != nullptr && gQueueManager->taskList()->tasks.size() == 1)
        setTaskMode(ReadSettingInt(gUserSettings, QStringLiteral("TaskMode"), 1), false);
    else
        switchToQueueTab();

    // 12. The queue follows the window from here on.
    if (gQueueManager != nullptr)
        connect(gQueueManager, &QueueManager::queueStatusUpdated, this, &FiltrationTaskEditorForm::onQueueStatusUpdated);
    gMainWindow = this;
    // The window owns the host, and the global pointer only borrows it, so the destructor has to
    // clear that pointer.
    queueHost = std::make_unique<MainWindowQueueHost>(this);
    gQueueEditorHost = queueHost.get();
    queueCanClose = &CloseAsking;
    setEditorMode(ReadSettingInt(gUserSettings, QStringLiteral("AdvancedControlsMode"), 0));
    setAcceptDrops(true);
    setTitleIfChanged();
}

FiltrationTaskEditorForm::~FiltrationTaskEditorForm()
{
    // The application-wide filter goes first, so that no event is passed to it while the window is
    // being taken apart.
    qApp->removeEventFilter(this);
    // Each global is cleared only if it still refers to this window. If another window has
    // registered itself meanwhile, its entry stays.
    if (gQueueEditorHost == queueHost.get())
        gQueueEditorHost = nullptr;
    if (gMainWindow == this)
        gMainWindow = nullptr;
    if (queueCanClose == &CloseAsking)
        queueCanClose = nullptr;
    // The settings are written while the pages and panels still exist, because some of the values
    // are read from those widgets.
    WriteSettingInt(gUserSettings, QStringLiteral("AdvancedControlsMode"), editorMode);
    WriteSettingInt(gUserSettings, QStringLiteral("TaskMode"), taskMode);
    pages[0]->saveViewerModeSettings();
    WriteSettingBool(gUserSettings, QStringLiteral("TaskPanelVisible"), isTaskPanelVisible());
    // Deleting a child early is allowed: Qt takes it out of its parent's list, so it is not
    // deleted a second time with the window.
    delete navigatorSidePanel;
    navigatorSidePanel = nullptr;
    SaveWindowGeometry(gUserSettings, QStringLiteral("JobWin"), this);
    // The pages stop following a task that the queue deletes after the window.
    for (CommonEditorPage* page : pages)
        disconnectPage(page);
}

void FiltrationTaskEditorForm::setUpQueueEditor()
{
    // The side margins move from the inner tab layout to the central layout further down, so that
    // the outer tabs span the space and the margin is not applied twice.
    const QMargins old = ui.tabsWidgetLayout->contentsMargins();
    ui.tabsWidgetLayout->setContentsMargins(0, old.top(), 0, 0);
    ui.bottomWidget->hide();

    // These widgets are created without a parent. The tab widget and the layout take ownership
    // when they are inserted.
    queueForm = new FiltrationQueueForm(nullptr);
    taskPanel = new TaskPanel(nullptr);
    taskPanel->setEditMode(false);

    taskContainer = new QWidget();
    taskContainer->setObjectName(QStringLiteral("taskContainer"));
    taskContainer->setAutoFillBackground(true);
    taskContainerLayout = new QHBoxLayout(taskContainer);
    taskContainerLayout->setContentsMargins(0, 0, 0, 0);
    taskContainerLayout->setSpacing(1);
    taskContainerLayout->addWidget(taskPanel);
    taskContainerLayout->addWidget(ui.editorWidget);
    // The panel starts hidden unless the setting says otherwise, and the menu mark has to be
    // cleared along with it.
    if (!ReadSettingBool(gUserSettings, QStringLiteral("TaskPanelVisible"), false)) {
        taskPanel->hide();
        mainMenu->taskThumbsAction->setChecked(false);
    }
    {
        QMargins margins = ui.editorWidgetLayout->contentsMargins();
        margins.setLeft(margins.left() + 2);
        ui.editorWidgetLayout->setContentsMargins(margins);
    }

    queueTabs = new QueueEditorTabWidget(ui.centralwidget, taskPanel->minimumWidth() + taskContainerLayout->spacing());
    queueTabs->setObjectName(QStringLiteral("queueEditorTabs"));
    queueEditorTabs = queueTabs;
    queueTabs->setTabPosition(QTabWidget::South);
    queueTabs->addTab(queueForm, tr("All tasks"));
    queueTabs->addTab(taskContainer, tr("Task"));
    connect(queueTabs, &QTabWidget::currentChanged, this, &FiltrationTaskEditorForm::onQueueEditorCurrentTabChanged);
    // The slot is already connected, so signals are blocked while the editor tab is chosen.
    // Otherwise the slot would refresh the menus and the title of a half-built window.
    queueTabs->blockSignals(true);
    queueTabs->setCurrentIndex(1);
    queueTabs->blockSignals(false);
    ui.centralHorizontalLayout->setContentsMargins(old.left(), 4, old.right(), 8);
    ui.centralHorizontalLayout->addWidget(queueTabs);

    // 8. Heights: the editor, the margins and the tabs.
    ui.editorWidget->setMinimumHeight(ui.editorWidget->minimumHeight() - 11);
    const QMargins central = ui.centralHorizontalLayout->contentsMargins();
    // An editor minimum of 600 has become 589 above; with the margins 4 and 8 this gives 601, plus
    // the height the tabs need.
    ui.centralwidget->setMinimumHeight(ui.editorWidget->minimumHeight() + central.top() + central.bottom() +
                                       queueTabs->additionalHeight());
}

// ---- overrides of the editor base ----------------------------------------

void FiltrationTaskEditorForm::setTask(DVTask* newTask)
{
    // The old task is stopped and disconnected before the base class takes the new one, so none of
    // its thread signals can update the controls for the wrong task.
    DVTask* oldTask = task;
    if (oldTask != nullptr) {
        // Leaving a task ends its running thread, except for FilterAll, which goes on after the
        // editor has moved to another task.
        if (!oldTask->IsIdle() && oldTask->ThreadFunc() != DNThread::FilterAll)
            oldTask->TerminateThread(true);
        // A null slot removes every connection of that signal to this window. The thread signals
        // are connected to lambdas, which could not be named here.
        disconnect(oldTask, &DVTask::threadCreated, this, nullptr);
        disconnect(oldTask, &DVTask::threadDestroyed, this, nullptr);
        disconnect(oldTask, &DVTask::freqImageAllocateFailed, this, nullptr);
    }
    BaseFiltrationTaskEditorForm::setTask(newTask);
    if (newTask != nullptr) {
        connect(newTask, &DVTask::threadCreated, this, [this](DVTask*) { updateControlsState(); });
        connect(newTask, &DVTask::threadDestroyed, this, [this](DVTask*) { updateControlsState(); });
        // The slot asks a question in a modal box. The queued connection opens it from the event
        // loop and not inside the call that emitted the signal.
        connect(newTask, &DVTask::freqImageAllocateFailed, this, &FiltrationTaskEditorForm::onFreqImageAllocateFailed,
                Qt::QueuedConnection);
        // The new task takes over the channel that the first page's viewer mode shows. It is set
        // to 0 in any case, and the second call follows only for another channel.
        const int channel = CommonEditorPage::FreqChannelOfViewerMode(pages[0]->viewerMode);
        newTask->SetFreqImageChannel(0);
        if (channel != 0)
            newTask->SetFreqImageChannel(channel);
        // The message is posted and not shown here, so that the task change is complete before a
        // box opens.
        if (auto* queueTask = dynamic_cast<QueueTask*>(newTask); queueTask != nullptr && queueTask->couldNotLoad())
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gLoadFailedEvent)));
    }
}

// Builds the title from its arguments alone. Untranslated, 8 threads, 1 GPU, onlyGpu false,
// progress 0.426 and the name a.jpg give "43% - a.jpg - Dovrin (64-bit; using 8 CPU core(s) and 1
// GPU(s))".
QString FiltrationTaskEditorForm::composeTitle(int threads, int gpus, bool onlyGpu, double progress,
                                               const QString& imageName)
{
    QString title;
    // Exactly 0 and 1 show no percentage, nor does the -1 used for an idle queue. Rounding can
    // still show 100% before the end, as for 0.996.
    if (progress > 0.0 && progress < 1.0)
        title += QStringLiteral("%1% - ").arg(static_cast<int>(std::lround(progress * 100.0)));
    if (!imageName.isEmpty())
        title += imageName + QStringLiteral(" - ");
    title += QStringLiteral("Dovrin");
    title += QStringLiteral(" (") + QStringLiteral("64") + tr("-bit") + QStringLiteral("; ");
    // At least one thread always works, whatever a caller passes.
    const QString gpuText = tr("%n GPU(s)", nullptr, gpus);
    QString threadText = tr("%n CPU core(s)", nullptr, std::max(1, threads));
    // The onlyGpu flag counts only with at least one GPU. With none, the title names the processor
    // cores even if the flag is set.
    if (gpus > 0) {
        if (onlyGpu)
            threadText = gpuText;
        else
            threadText += tr(" and ") + gpuText;
    }
    title += tr("using ") + threadText + QStringLiteral(")");
    return title;
}

QString FiltrationTaskEditorForm::windowTitleText()
{
    // Stays negative unless the queue is busy, and composeTitle then leaves the percentage out.
    double progress = -1.0;
    if (gQueueManager != nullptr) {
        const QueueStatus status = gQueueManager->getQueueStatus();
        if (status.busy)
            progress = status.progress;
    }
    // The image is named only while the editor tab is in front, since the task list stands for no
    // single image.
    QString name;
    if (taskTabCurrent() && TaskHasImage(task))
        name = task->SrcImageName(false);
    const GPUSettings& gpu = ActiveGPUSettings;
    // No usable device, no GPU text, whatever the settings name.
    const int gpus = gpu.enabled && gpu.deviceCount > 0 ? std::min<int>(gpu.devicesInUse, gpu.deviceCount) : 0;
    // What the engine really uses (the setting bounded to the processors
    // when it was applied), not the raw "NumThreads" value.
    const int threads = int(std::clamp<std::int64_t>(WorkerThreadCount.load(), 1, MaxWorkerThreads));
    QString title = composeTitle(threads, gpus, gpu.useOnlyGPU != 0, progress, name);
    // The extra text appears only with a negative value; a value of 0 or more keeps it out of the
    // title.
    if (!titleInfo.isEmpty() && titleValue < 0)
        title += QStringLiteral(" - ") + titleInfo;
    return title;
}

void FiltrationTaskEditorForm::setTitleIfChanged()
{
    const QString title = windowTitleText();
    if (title != windowTitle())
        setWindowTitle(title);
}

void FiltrationTaskEditorForm::setTitleInfo(const QString& text, int value)
{
    // An empty text with -1 clears the extra text; the image and tab handlers use it that way,
    // which also rebuilds the title.
    titleInfo = text;
    titleValue = value;
    setTitleIfChanged();
}

int FiltrationTaskEditorForm::currentViewIndex() { return pageOfTab[currentTabIndex]; }

void FiltrationTaskEditorForm::setCurrentViewIndex(int index)
{
    // Indexes outside 0 to 3 and pages without a tab are ignored. A real change goes on through
    // onModeTabsCurrentChanged, which does the rest of the switch.
    if (index < 0 || index > 3 || tabOfPage[index] < 0)
        return;
    ui.modeTabs->setCurrentIndex(tabOfPage[index]);
}

bool FiltrationTaskEditorForm::isCurrentPage(QWidget* widget) const
{
    return widget != nullptr && widget == pages[pageOfTab[currentTabIndex]];
}

// Follows currentTabIndex, which onModeTabsCurrentChanged updates near its end. Until then this
// still gives the page being left.
CommonEditorPage* FiltrationTaskEditorForm::currentPage() const { return pages[pageOfTab[currentTabIndex]]; }

ZoomView* FiltrationTaskEditorForm::currentZoomView() { return currentPage()->mainZoomView; }

void FiltrationTaskEditorForm::setEditorMode(int mode)
{
    // The base class runs first because the menu marks below are read from editorMode.
    BaseFiltrationTaskEditorForm::setEditorMode(mode);
    mainMenu->standardModeAction->setChecked(editorMode == 0);
    mainMenu->advancedModeAction->setChecked(editorMode == 1);
    if (task != nullptr)
        updateControlsState();
}

bool FiltrationTaskEditorForm::taskTabCurrent() const { return queueTabs != nullptr && queueTabs->currentIndex() == 1; }

void FiltrationTaskEditorForm::setTaskMode(int mode, bool switchTab)
{
    // Mode 0 is the single image and mode 1 the task list. Without a queue the window counts as
    // holding one task, so mode 0 stays possible.
    const int queued = gQueueManager != nullptr ? int(gQueueManager->taskList()->tasks.size()) : 1;
    if (mode == 0 && queued > 1) {
        ShowInformation(tr("Dovrin cannot switch to Single-Image mode,\nas there are more than one task in the task "
                           "list.\n\nPlease remove all but one task and try again."));
    } else if (mode != taskMode || (mode == 1 && taskTabCurrent())) {
        // This branch also runs when the mode is 1 already and the editor tab is in front, so
        // choosing the list mode again can lead back to the list. Painting is held until the
        // widgets have moved.
        setUpdatesEnabled(false);
        if (mode == 1) {
            // Here taskMode still holds the old mode, since the base class is called only below.
            // The test stops repeated calls from adding up: 600 becomes 631 on entering the list
            // mode and 600 again on leaving it.
            if (taskMode == 0)
                ui.centralwidget->setMinimumHeight(ui.centralwidget->minimumHeight() + 31);
            // Adding the editor to this layout also moves it under the task container, so the
            // single editor widget serves both modes.
            taskContainerLayout->addWidget(ui.editorWidget);
            ui.centralHorizontalLayout->addWidget(queueTabs);
            queueTabs->show();
            if (switchTab)
                switchToQueueTab();
        } else {
            if (taskMode == 1)
                ui.centralwidget->setMinimumHeight(ui.centralwidget->minimumHeight() - 31);
            if (switchTab)
                switchToEditorTab();
            // The tabs are only taken out of the layout and hidden. They are kept for the next
            // change to the list mode.
            ui.centralHorizontalLayout->removeWidget(queueTabs);
            queueTabs->hide();
            ui.centralHorizontalLayout->addWidget(ui.editorWidget);
            ui.editorWidget->show();
        }
        // Comes after the widget moves, because the height tests above compare with the old
        // taskMode.
        BaseFiltrationTaskEditorForm::setTaskMode(mode, switchTab);
        updateControlsState();
        setUpdatesEnabled(true);
    }
    // Set even when the change was refused, because a click may already have moved the mark in the
    // menu.
    mainMenu->singleImageModeAction->setChecked(taskMode == 0);
    mainMenu->multiImageModeAction->setChecked(taskMode == 1);
    refreshMenus();
}

// Asks for the panel's own hidden flag, not for real visibility. The answer therefore stays right
// while another tab covers the panel, and the destructor can store it.
bool FiltrationTaskEditorForm::isTaskPanelVisible() const { return taskPanel != nullptr && !taskPanel->isHidden(); }

void FiltrationTaskEditorForm::setPageEnabled(int page, bool enabled)
{
    const int tab = tabOfPage[page];
    if (tab < 0)
        return;
    // Before the current tab is disabled, the nearest enabled tab to its left is chosen: on tab 2
    // with tab 1 disabled, tab 0 opens. If there is none, the current tab stays selected.
    if (!enabled && tab == ui.modeTabs->currentIndex()) {
        for (int left = tab - 1; left >= 0; --left) {
            if (ui.modeTabs->isTabEnabled(left)) {
                ui.modeTabs->setCurrentIndex(left);
                break;
            }
        }
    }
    ui.modeTabs->setTabEnabled(tab, enabled);
}

void FiltrationTaskEditorForm::updateControlsState()
{
    const bool hasImage = TaskHasImage(task);
    const bool hasProfile = task != nullptr && task->profile() != nullptr && task->profile()->hasProfile;
    const bool outputValid = task != nullptr && task->outputImage()->hasResult();
    // Filter and FilterAll threads leave the editor usable. While any other thread of a busy task
    // runs, the tabs, the menu and the cancel button are locked.
    const bool editable = task == nullptr || task->IsIdle() || !task->HasThread() ||
                          task->ThreadFunc() == DNThread::FilterAll || task->ThreadFunc() == DNThread::Filter;

    for (CommonEditorPage* page : pages)
        page->setPartsEnabled(4, hasImage);

    if (!editable) {
        // Disables the tab widget as a whole and leaves the state of the single tabs alone, so the
        // current page is not changed.
        ui.modeTabs->setEnabled(false);
    } else {
        // Disabling took the keyboard focus away, so the view gets it back. This is done only on
        // the change from locked to usable, so that ordinary updates do not steal the focus.
        if (!ui.modeTabs->isEnabled()) {
            ui.modeTabs->setEnabled(true);
            if (ZoomView* view = currentZoomView())
                view->setFocus();
        }
        // An image without a profile opens pages 0 and 1 only. Going upwards matters when tabs
        // follow the page order: a page that is disabled while shown falls back to a left
        // neighbour whose state is already up to date.
        setPageEnabled(0, true);
        setPageEnabled(1, hasImage);
        setPageEnabled(2, hasImage && hasProfile);
        setPageEnabled(3, hasImage && hasProfile);
    }
    mainMenu->setEnabled(editable);
    // A valid result switches the button off, since applying needs an image, a profile and an
    // output that is still missing.
    ui.applyButton->setEnabled(hasImage && editable && hasProfile && !outputValid);
    ui.cancelButton->setEnabled(editable);

    BaseFiltrationTaskEditorForm::updateControlsState();
    mainMenu->updateActionsState();
}

void FiltrationTaskEditorForm::emitSrcImageChanged()
{
    BaseFiltrationTaskEditorForm::emitSrcImageChanged();
    setTitleInfo(QString(), -1);
    if (TaskHasImage(task) && gOptions != nullptr && gOptions->autoZoomToFit) {
        // While the view index is being restored, the current page may still change. The posted
        // event fits whichever page is current when it arrives.
        if (restoringViewIndex)
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gZoomToFitEvent)));
        else if (ZoomView* view = currentZoomView())
            view->zoomFit(true);
    }
    const QString name = TaskHasImage(task) ? task->SrcImageName(false) : tr("(no image)");
    if (queueTabs != nullptr)
        queueTabs->setTabText(1, tr("Editor") + QStringLiteral(": ") + name);
    refreshMenus();
}

void FiltrationTaskEditorForm::toggleTaskPanel()
{
    taskPanel->setVisible(taskPanel->isHidden());
    mainMenu->taskThumbsAction->setChecked(!taskPanel->isHidden());
}

void FiltrationTaskEditorForm::toggleNavigator()
{
    // The menu mark is not touched here; it follows through onNavigatorUnfoldStateChanged.
    navigatorSidePanel->setUnfolded(!navigatorSidePanel->unfolded);
}

void FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu()
{
    if (gOptions != nullptr)
        gOptions->navigatorPosition =
            !mainMenu->topLeftAction->isChecked() && mainMenu->bottomLeftAction->isChecked() ? 1 : 0;
    // The option is stored first, so that the panel is placed with the new position already in
    // force.
    navigatorSidePanel->resizeAndPosition();
    if (!navigatorSidePanel->unfolded) {
        if (CommonEditorPage* page = currentPage()) {
            page->hide();
            page->show();
        }
    }
}

void FiltrationTaskEditorForm::onNavigatorPositionChangedFromNavigator()
{
    // Setting a mark emits no triggered signal, so this does not run the menu slot and cannot
    // start a loop. Without options the top left is marked.
    if (gOptions != nullptr && gOptions->navigatorPosition == 1)
        mainMenu->bottomLeftAction->setChecked(true);
    else
        mainMenu->topLeftAction->setChecked(true);
}

void FiltrationTaskEditorForm::onNavigatorUnfoldStateChanged()
{
    mainMenu->showNavigatorAction->setChecked(navigatorSidePanel->unfolded);
    CommonEditorPage* page = currentPage();
    // An unfolded navigator replaces the scroll bars, but only in viewer mode 0; in other modes
    // they are left as they are.
    if (page != nullptr && page->viewerMode == 0 && page->mainZoomView != nullptr) {
        page->mainZoomView->scrollBarsHidden = navigatorSidePanel->unfolded;
        page->mainZoomView->updateScrollBars();
    }
}

// ---- own slots -------------------------------------------------------------

void FiltrationTaskEditorForm::connectPage(CommonEditorPage* page)
{
    // The unique connections make it harmless to connect a page again, as a slot would otherwise
    // run twice for one signal. Only the current page is meant to stay connected, so changes
    // copied to the other pages do not come back here.
    connect(page, &CommonEditorPage::viewerModeChanged, this, &FiltrationTaskEditorForm::onViewerModeChanged,
            Qt::UniqueConnection);
    if (page->mainZoomView != nullptr)
        connect(page->mainZoomView, &ZoomView::zoomIndexChanged, this, &FiltrationTaskEditorForm::onZoomIndexChanged,
                Qt::UniqueConnection);
}

void FiltrationTaskEditorForm::disconnectPage(CommonEditorPage* page)
{
    // The slots are named, so any other connection between the page and the window stays in place.
    disconnect(page, &CommonEditorPage::viewerModeChanged, this, &FiltrationTaskEditorForm::onViewerModeChanged);
    if (page->mainZoomView != nullptr)
        disconnect(page->mainZoomView, &ZoomView::zoomIndexChanged, this,
                   &FiltrationTaskEditorForm::onZoomIndexChanged);
}

void FiltrationTaskEditorForm::onModeTabsCurrentChanged(int newIndex)
{
    // The tab widget has already moved on when this runs, so the page being left has to come from
    // previousTabIndex.
    CommonEditorPage* oldPage = pages[pageOfTab[previousTabIndex]];
    CommonEditorPage* newPage = pages[pageOfTab[ui.modeTabs->currentIndex()]];
    previousZoomView = oldPage->mainZoomView;
    ZoomView* view = newPage->mainZoomView;

    // Painting stays off until the posted page-shown event arrives, so that the page does not
    // appear before its levels and scroll position have been taken over.
    newPage->setUpdatesEnabled(false);
    disconnectPage(oldPage);
    connectPage(newPage);
    newPage->setLevelAdjustment(oldPage->levelAdjustment);
    // Without an image or without both views there is no common position to take over.
    if (TaskHasImage(task) && view != nullptr && previousZoomView != nullptr) {
        view->syncScrollPositionWith(previousZoomView, true);
        view->postSyncDependentViews();
    }
    if (view != nullptr) {
        navigatorSidePanel->attachToZoomView(view);
        if (newPage->viewerMode == 0) {
            view->scrollBarsHidden = navigatorSidePanel->unfolded;
            view->updateScrollBars();
        }
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gPageShownEvent)));
    previousTabIndex = newIndex;
    if (view != nullptr)
        view->setFocus(Qt::OtherFocusReason);
    // From here on currentPage gives the new page. This has to come before the signal, so that its
    // receivers see the new index.
    currentTabIndex = ui.modeTabs->currentIndex();
    emit currentViewIndexChanged();
}

void FiltrationTaskEditorForm::onZoomIndexChanged()
{
    // Hands the current zoom to the other pages at once, so that a later page change shows the
    // same zoom.
    ZoomView* current = currentZoomView();
    for (CommonEditorPage* page : pages)
        if (page != currentPage() && page->mainZoomView != nullptr && current != nullptr)
            page->mainZoomView->takeZoomFrom(current);
}

void FiltrationTaskEditorForm::onViewerModeChanged()
{
    CommonEditorPage* current = currentPage();
    // The mode and layout are copied to the pages in the background, so that all of them stay in
    // the same viewer mode.
    for (CommonEditorPage* page : pages)
        if (page != current)
            page->setViewerMode(current->viewerMode, current->viewerLayout, Bool(false));
    if (current->mainZoomView != nullptr)
        navigatorSidePanel->attachToZoomView(current->mainZoomView);
}

void FiltrationTaskEditorForm::onQueueEditorCurrentTabChanged(int index)
{
    // Tab 1 is the editor and tab 0 the task list. Each has its own task panel, and the one coming
    // into view takes the scroll position of the other.
    if (index == 1) {
        if (taskPanel != nullptr && queueForm != nullptr)
            if (auto* queuePanel = queueForm->findChild<TaskPanel*>())
                taskPanel->copyScrollPosition(queuePanel);
    } else if (index == 0) {
        auto* edited = dynamic_cast<QueueTask*>(task);
        if (gQueueManager != nullptr && edited != nullptr) {
            // Going back to the list gives the edited task back to the queue first. Only then may
            // a task that is done and saved be removed, if it asks for that.
            gQueueManager->releaseEditedTask(edited);
            if (edited->State() == DoneAndSaved && edited->outputImage()->autoRemoveOn())
                gQueueManager->autoRemoveTask(edited);
        }
        if (taskPanel != nullptr && queueForm != nullptr)
            if (auto* queuePanel = queueForm->findChild<TaskPanel*>())
                queuePanel->copyScrollPosition(taskPanel);
    }
    refreshMenus();
    // The title depends on the tab in front, so it is rebuilt after each change.
    setTitleInfo(QString(), -1);
}

void FiltrationTaskEditorForm::onQueueStatusUpdated() { setWindowTitle(windowTitleText()); }

void FiltrationTaskEditorForm::onStylistStyleChanged()
{
    // Setting an equal font has no effect in Qt. The detour through the normal weight makes the
    // bold font a real change, so the tabs take it up after a new style.
    QFont font = ui.modeTabs->font();
    font.setWeight(QFont::Normal);
    ui.modeTabs->setFont(font);
    font.setWeight(QFont::Bold);
    ui.modeTabs->setFont(font);
}

void FiltrationTaskEditorForm::editMenuAboutToShow()
{
    CommonEditorPage* page = currentPage();
    mainMenu->copyAction->setEnabled(page->canCopy());
    mainMenu->pasteAction->setEnabled(page->canPaste());
}

void FiltrationTaskEditorForm::copyActionTriggered()
{
    // The entry's state was last judged when the menu opened, and the shortcut works without
    // opening it, so the page is asked again.
    if (CommonEditorPage* page = currentPage(); page->canCopy())
        page->copy();
}

void FiltrationTaskEditorForm::pasteActionTriggered()
{
    if (CommonEditorPage* page = currentPage(); page->canPaste())
        page->paste();
}

void FiltrationTaskEditorForm::onFreqImageAllocateFailed()
{
    // The macro only marks the text for translation; the function receives the untranslated
    // string.
    const int answer = AskConfirmation(
        QT_TR_NOOP("Dovrin failed to allocate memory required to switch to a frequency viewer mode.\n\nShould Dovrin "
                   "retry the attempt?"),
        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    // Goes to the page that is current when the user answers, which is not bound to be the one
    // that failed.
    if (answer == QMessageBox::Retry)
        currentPage()->reapplyRequestedViewerMode();
}

void FiltrationTaskEditorForm::refreshMenus()
{
    // Does nothing until both the menu and the outer tabs exist, so that calls during construction
    // do no harm.
    if (mainMenu == nullptr || queueTabs == nullptr)
        return;
    const bool editorTab = taskTabCurrent();
    const bool allTasks = !editorTab;
    mainMenu->setActionEnabled(mainMenu->openInputImageAction, editorTab);
    // Closing needs an image, saving a result (as the pages show them).
    mainMenu->setActionEnabled(mainMenu->closeInputImageAction, editorTab && TaskHasImage(task));
    mainMenu->setActionEnabled(mainMenu->saveOutputImageAsAction,
                               editorTab && task != nullptr && task->outputImage()->hasResult());
    mainMenu->setActionEnabled(mainMenu->selectAllAction, allTasks);

    mainMenu->setMenuEnabled(mainMenu->editMenu, editorTab);
    // The window carries the task commands too, so that their keys work
    // while their menu is hidden (a hidden menu's actions answer no key).
    for (QAction* action : mainMenu->taskMenu->actions())
        if (!action->isSeparator() && !actions().contains(action))
            addAction(action);
    mainMenu->setMenuEnabled(mainMenu->taskMenu, allTasks);
    // The keys depend on the task mode and not on the tab, unlike the menu itself. The shared keys
    // are passed along because the profile menu answers to them too.
    mainMenu->setMenuShortcutsEnabled(mainMenu->taskMenu, taskMode == 1, SharedKeys());

    mainMenu->setMenuEnabled(mainMenu->profileMenu, editorTab);
    mainMenu->setMenuEnabled(mainMenu->filterMenu, editorTab);
    mainMenu->setActionEnabled(mainMenu->standardModeAction, editorTab);
    mainMenu->setActionEnabled(mainMenu->advancedModeAction, editorTab);
    mainMenu->setActionEnabled(mainMenu->taskThumbsAction, editorTab && taskMode == 1);
    mainMenu->setMenuEnabled(mainMenu->navigatorMenu, editorTab && TaskHasImage(task));
    // Comes last, because which separators are redundant depends on the entries and menus set
    // above.
    mainMenu->hideRedundantSeparators();
}

// ---- events ----------------------------------------------------------------

bool FiltrationTaskEditorForm::event(QEvent* e)
{
    // The private types are known only at run time and cannot be case labels, so they are compared
    // before the switch.
    const int type = e->type();
    if (type == gMenuSetupEvent && type != 0) {
        mainMenu->hideUnusedActions();
        refreshMenus();
        return true;
    }
    if (type == gPageShownEvent && type != 0) {
        // Ends the painting pause that onModeTabsCurrentChanged began for the new page.
        currentPage()->setUpdatesEnabled(true);
        return true;
    }
    if (type == gZoomToFitEvent && type != 0) {
        // The conditions are tested again, because the image or the option may have changed since
        // the event was posted.
        if (TaskHasImage(task) && gOptions != nullptr && gOptions->autoZoomToFit)
            if (ZoomView* view = currentZoomView())
                view->zoomFit(true);
        return true;
    }
    if (type == gLoadFailedEvent && type != 0) {
        const QString path = task != nullptr ? task->SrcImageName(true) : QString();
        ShowInformation(tr("Dovrin could not load image from\n%1.\nThis may be caused by a corruption in the original "
                           "image file (image data may be missing).\nPlease reopen the image from another location "
                           "or open another image file.")
                            .arg(path));
        return true;
    }
    // These events end here and do not reach the base class.
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::ShortcutOverride:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return true;
    default:
        return BaseFiltrationTaskEditorForm::event(e);
    }
}

void FiltrationTaskEditorForm::forwardKey(QKeyEvent* e)
{
    // A key the view leaves unhandled travels up its parents to this window
    // again: it stops here then.
    ZoomView* view = currentZoomView();
    if (forwardingKey || view == nullptr) {
        e->ignore();
        return;
    }
    // The event is delivered within the call, so the flag covers just the time in which the same
    // key can come back through the parents.
    forwardingKey = true;
    QCoreApplication::sendEvent(view, e);
    forwardingKey = false;
}

// Keys that reach the window go to the current view, so that its keys also work while another
// widget has the focus.
void FiltrationTaskEditorForm::keyPressEvent(QKeyEvent* e) { forwardKey(e); }
void FiltrationTaskEditorForm::keyReleaseEvent(QKeyEvent* e) { forwardKey(e); }

void FiltrationTaskEditorForm::dragEnterEvent(QDragEnterEvent* e)
{
    // Only the data format is tested while dragging. Whether any of the files is a usable image is
    // decided on the drop.
    if (e->mimeData() != nullptr && e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
        e->acceptProposedAction();
        return;
    }
    BaseFiltrationTaskEditorForm::dragEnterEvent(e);
}

void FiltrationTaskEditorForm::dropEvent(QDropEvent* e)
{
    const QStringList files = DroppedImageFiles(e->mimeData());
    // A drop without usable images is refused and changes neither the mode nor the queue.
    if (files.isEmpty() || gQueueManager == nullptr) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Like files handed over by the desktop: a single image that already
    // holds a picture turns into a task list.
    if (taskMode == 0 && (TaskHasImage(task) || files.size() > 1))
        setTaskMode(1, false);
    // The mode has to be settled before the tasks are added. One file dropped on an empty
    // single-image window stays in that mode; two files switch to the list.
    gQueueManager->addTasks(files);
}

void FiltrationTaskEditorForm::showEvent(QShowEvent* e)
{
    // The stored place and size are used for the first show only, so that hiding and showing the
    // window later keeps what the user has set.
    if (firstShowPending) {
        firstShowPending = false;
        RestoreWindowGeometry(gUserSettings, QStringLiteral("JobWin"), this, false);
    }
    BaseFiltrationTaskEditorForm::showEvent(e);
}
