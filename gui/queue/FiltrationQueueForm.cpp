/*
 * Runs the queue page: a table of tasks, a side panel about the selected ones, and a status bar
 * with the totals. The table shows the queue manager's sorting proxy, while change signals come
 * from the model behind it, so rows have to be mapped between the two. Selection and data changes
 * end in updateTaskInfo, which picks the display for no task, one task or several. Column widths
 * are refitted through a posted event, held back while the layout changes or another tab is in
 * front. Around a bulk operation the selection is saved as tasks and put back afterwards.
 */
#include "queue/FiltrationQueueForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMap>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/PreferencesPlaces.h"
#include "core/exif/ExifTexts.h"
#include "noise/profile/NoiseProfile.h"
#include "queue/FiltrationQueueFormGUIManager.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "queue/QueueTaskList.h"
#include "queue/TaskListDelegate.h"
#include "queue/TaskPanel.h"
#include "tasks/QueueTask.h"
#include "tasks/SwapManager.h"
#include "tasks/ThumbBuilder.h"
#include "tasks/Thumbnail.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/Rounding.h"

namespace {

// The constructor has both values registered before it posts anything, since event() tells the
// posted events apart by them.
int gFitColumnsEventType = 0;
int gConnectToTabWidgetEventType = 0;

// Columns 8 to 11 carry data but stay hidden. Column 2 has no computed width and is named to
// FitHeaderSections as the one for the spare width.
constexpr int FirstHiddenColumn = 8;
constexpr int LastColumn = 11;
constexpr int SpareWidthColumn = 2;

QString NotAvailable()
{
    return QStringLiteral("n/a");
}

}  // namespace

FiltrationQueueForm::FiltrationQueueForm(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    RegisterEventTypeOnce(gFitColumnsEventType);
    RegisterEventTypeOnce(gConnectToTabWidgetEventType);
    manager = new FiltrationQueueFormGUIManager(this);
    fittingColumns = false;
    layoutChanging = false;
    queueTabCurrent = true;

    if (gQueueManager != nullptr)
        connect(gQueueManager, &QueueManager::swapErrorFlagChanged, this, &FiltrationQueueForm::updateTaskInfo);

    QFont tableFont = taskList->font();
    tableFont.setPixelSize(11);
    taskList->setFont(tableFont);
    if (gQueueManager != nullptr) {
        // The model has to be set before columns are hidden and before the selection model is used
        // further down, because the view gets a new selection model along with it.
        taskList->setModel(gQueueManager->proxy());
        auto* delegate = new TaskListDelegate(gQueueManager->model());
        taskList->setItemDelegate(delegate);
        connect(taskList, &TaskTableView::toolTipRequested, delegate, &TaskListDelegate::onToolTipRequested);
        for (int c = FirstHiddenColumn; c <= LastColumn; ++c)
            taskList->hideColumn(c);
    }

    const QFontMetrics fm(tableFont);
    const int h = fm.height();
    QHeaderView* rowsHeader = taskList->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Clearing the lowest bit makes the row height even: a font height of 15 gives 18 + 4 = 22,
    // and 19 gives 23, cut to 22.
    rowsHeader->setDefaultSectionSize((std::max(18, h) + 4) & ~1);
    rowsHeader->hide();
    QHeaderView* columnsHeader = taskList->horizontalHeader();
    // Setting bits 0 and 2 makes the height odd: a font height of 14 gives 18 | 5 = 23, and 16
    // gives 20 | 5 = 21.
    columnsHeader->setFixedHeight((h + 4) | 5);
    columnsHeader->setSectionResizeMode(QHeaderView::Fixed);
    columnsHeader->setHighlightSections(false);
    // The computed widths hold exactly: the style's minimum section size
    // (about a text line) would widen the 24-pixel state icon column.
    columnsHeader->setMinimumSectionSize(1);
    // Sorting happens before the proxy's layout signals are connected below, so this first sort
    // does not set layoutChanging.
    taskList->sortByColumn(1, Qt::AscendingOrder);
    taskList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt builds the context menu from the actions added to the table.
    taskList->setContextMenuPolicy(Qt::ActionsContextMenu);

    if (taskList->selectionModel() != nullptr)
        connect(taskList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &FiltrationQueueForm::onSelectionChanged);
    if (gQueueManager != nullptr) {
        QueueModel* model = gQueueManager->model();
        // Connected to the source model and not to the proxy, so the slot receives source rows and
        // has to map the selected row before comparing.
        connect(model, &QAbstractItemModel::dataChanged, this, &FiltrationQueueForm::taskListDataChanged);
        connect(model, &QueueModel::beforeBeginBulkOperation, this, &FiltrationQueueForm::beforeBeginBulkOperation);
        connect(model, &QueueModel::afterEndBulkOperation, this, &FiltrationQueueForm::afterEndBulkOperation);
        QSortFilterProxyModel* proxy = gQueueManager->proxy();
        // Sorting rearranges the proxy, so the layout signals are taken from there.
        connect(proxy, &QAbstractItemModel::layoutAboutToBeChanged, this, &FiltrationQueueForm::beforeLayoutChanged);
        connect(proxy, &QAbstractItemModel::layoutChanged, this, &FiltrationQueueForm::afterLayoutChanged);
        connect(gQueueManager, &QueueManager::queueStatusUpdated, this, &FiltrationQueueForm::updateQueueStatusBar);
        // A task that starts or ends shows at once, not with the next
        // status tick half a second later.
        connect(gQueueManager, &QueueManager::controlsStateChanged, this, &FiltrationQueueForm::updateQueueStatusBar);
    }
    connect(taskList, &TaskTableView::resized, this, &FiltrationQueueForm::onTaskListResized);

    ApplySmallFont(queueStatusBar, 127);
    // Room for two-digit hours and the comma that updateQueueStatusBar appends. The fixed width
    // keeps neighbouring labels from moving as the digits change.
    const int timeWidth = QFontMetrics(queueLeftLabel->font()).horizontalAdvance(QStringLiteral("00:00:00,"));
    queueLeftLabel->setFixedWidth(timeWidth);
    totalElapsedLabel->setFixedWidth(timeWidth);

    ApplySmallFont(filtrationTaskGroupBox, 127);
    IncreaseTopMargin(filtrationTaskGroupBox, 4);
    verticalLayout_9->setSpacing(6);

    const int f = previewFrame->frameWidth();
    // The frame's border is taken off on both sides: a border of 1 leaves 231 by 172 pixels for
    // the picture.
    Thumbnail::setMaxSize(233 - 2 * f, 174 - 2 * f);
    // showOneTaskInfo passes the address of a local image that is gone when it returns, so the
    // frame must keep its own copy.
    previewFrame->setCopyImage(true);

    panel = new TaskPanel(this);
    horizontalLayout->insertWidget(0, panel);

    ApplicationStylist* stylist = ApplicationStylist::instance();
    // Given without the dot. The folder to list is not set here but asked for through
    // beforeShowMenu each time.
    profileNameEdit->extension = QStringLiteral("dnp");
    profileNameEdit->setNavigateButtonIcon(stylist != nullptr ? stylist->profilePopupButtonIcon()
                                                              : QStringLiteral("ProfilePopupButton.png"));
    profileNameEdit->setEmptyText(NotAvailable());
    profileNameEdit->noFilesMessage = NoProfilesInFolderText();
    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this,
            &FiltrationQueueForm::onProfileEditBeforeShowMenu);
    presetNameEdit->extension = QStringLiteral("dfp");
    presetNameEdit->setNavigateButtonIcon(stylist != nullptr ? stylist->presetPopupButtonIcon()
                                                             : QStringLiteral("PresetPopupButton.png"));
    presetNameEdit->setEmptyText(NotAvailable());
    presetNameEdit->noFilesMessage = NoPresetsInFolderText();
    connect(presetNameEdit, &FileNameEditWithPopup::beforeShowMenu, this,
            &FiltrationQueueForm::onPresetEditBeforeShowMenu);

    if (gQueueManager != nullptr) {
        connect(gQueueManager, &QueueManager::couldNotDetectSenderItemView, this,
                &FiltrationQueueForm::onCouldNotDetectSenderItemView);
        if (gSwapManager != nullptr)
            connect(gSwapManager, &SwapManager::inProgressChanged, this,
                    &FiltrationQueueForm::onSwapUnswapInProgressChanged);
    }

    updateTaskInfo();
    updateQueueStatusBar();
    // Posted, not called, because the table does not have its final size during construction.
    postFitColumns();
    // The form may not yet be a page of its tab widget at this point; by the time the event loop
    // delivers this event, the parents can be searched.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gConnectToTabWidgetEventType)));
}

FiltrationQueueForm::~FiltrationQueueForm()
{
    // The manager reads the table while it works: it goes before the form's
    // widgets.
    delete manager;
    manager = nullptr;
}

void FiltrationQueueForm::postFitColumns()
{
    // Deferring the fit lets the view finish the layout change or tab switch that asked for it. Qt
    // owns the event once it is posted.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(gFitColumnsEventType)));
}

bool FiltrationQueueForm::event(QEvent* e)
{
    if (e->type() == QEvent::Type(gFitColumnsEventType)) {
        // The flag falls here and not in afterLayoutChanged, so a resize arriving between the end
        // of the layout change and this event does not fit the columns too early.
        layoutChanging = false;
        fitColumns();
        return true;
    }
    if (e->type() == QEvent::Type(gConnectToTabWidgetEventType)) {
        // A tab widget connected earlier through connectToTabWidget is kept; the search is just
        // for a form that has none yet.
        if (tabWidget == nullptr)
            connectToTabWidget(findTabWidget());
        return true;
    }
    return QWidget::event(e);
}

QTabWidget* FiltrationQueueForm::findTabWidget() const
{
    // The tab widget shows this form as one of its pages: the form sits
    // inside the tab widget's page stack.
    const QWidget* page = this;
    // Climbs through the parents and takes the nearest tab widget with a page that holds this
    // form. A tab widget whose pages do not contain it is passed over.
    for (QWidget* w = parentWidget(); w != nullptr; page = w, w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) != nullptr && (tabs->widget(i) == page || tabs->widget(i)->isAncestorOf(this)))
                    return tabs;
    // With no tab widget found, queueTabCurrent keeps its initial true, so the columns of a form
    // used on its own are still fitted.
    return nullptr;
}

void FiltrationQueueForm::connectToTabWidget(QTabWidget* tabs)
{
    if (tabs == nullptr || tabs == tabWidget)
        return;
    // The old connection goes first, or two tab widgets would both steer queueTabCurrent.
    if (tabWidget != nullptr)
        disconnect(tabWidget, &QTabWidget::currentChanged, this, &FiltrationQueueForm::onQueueEditorCurrentTabChanged);
    tabWidget = tabs;
    connect(tabWidget, &QTabWidget::currentChanged, this, &FiltrationQueueForm::onQueueEditorCurrentTabChanged);
    // A window that starts on its "Task" tab must not fit the hidden table.
    queueTabCurrent = tabWidget->currentIndex() == 0;
}

// ---- time and status ------------------------------------------------------

QString FiltrationQueueForm::timeText(float seconds)
{
    // Negative, infinite and undefined times count as zero. For example, 3725.9 seconds gives 1
    // hour, 2 minutes and 5.9 seconds, shown as "01:02:05".
    const double t = std::isfinite(seconds) && seconds > 0.0f ? double(seconds) : 0.0;
    const int64_t hours = int64_t(std::trunc(t / 3600.0));
    const double r = t - 3600.0 * double(hours);
    const int64_t minutes = int64_t(std::trunc(r / 60.0));
    const double s = r - 60.0 * double(minutes);
    // Pads to two digits but does not cut, so 100 hours shows as "100:00:00". The caller decides
    // on the zero, which for seconds is done before the fraction is dropped.
    const auto part = [](int64_t value, bool below10) {
        return (below10 ? QStringLiteral("0") : QString()) + QString::number(value);
    };
    return part(hours, hours < 10) + QLatin1Char(':') + part(minutes, minutes < 10) + QLatin1Char(':') +
           part(int64_t(std::trunc(s)), s < 10.0);
}

int FiltrationQueueForm::progressPercent(float fraction)
{
    // Rounds to the nearest percent: 0.375 gives 37.5 and so 38. The bar of a single task
    // truncates instead and would show 37.
    return RoundHalfAway(100.0 * double(fraction));
}

void FiltrationQueueForm::updateQueueStatusBar()
{
    // Without a queue manager the labels show the values of a default QueueStatus.
    QueueStatus status;
    if (gQueueManager != nullptr)
        status = gQueueManager->getQueueStatus();
    queueLeftLabel->setText(timeText(status.remainingSeconds) + QLatin1Char(','));
    queueTodoLabel->setText(QString::number(status.pendingTasks));
    totalElapsedLabel->setText(timeText(status.elapsedSeconds) + QLatin1Char(','));
    totalDoneLabel->setText(QString::number(status.doneTasks));
    queueProgressBar->setValue(progressPercent(status.progress));
}

void FiltrationQueueForm::onSwapUnswapInProgressChanged(bool, bool) {}

// ---- the side panel -------------------------------------------------------

void FiltrationQueueForm::setStatusColour(const QColor& colour)
{
    // An invalid colour means no background: the palette keeps its last colour, but with filling
    // off it is not painted.
    statusLabel->setAutoFillBackground(colour.isValid());
    if (colour.isValid()) {
        QPalette palette = statusLabel->palette();
        palette.setColor(QPalette::All, QPalette::Window, colour);
        statusLabel->setPalette(palette);
    }
}

void FiltrationQueueForm::updateTaskInfo()
{
    QItemSelectionModel* selection = taskList->selectionModel();
    // Gives one index per selected row, in column 0, so the size of the list is the number of
    // selected tasks.
    const QModelIndexList rows = selection != nullptr ? selection->selectedRows(0) : QModelIndexList();
    // A first row without a task leads to the empty display even if more rows are selected, so the
    // other two displays can rely on a queue manager being there.
    QueueTask* first =
        rows.isEmpty() || gQueueManager == nullptr ? nullptr : gQueueManager->taskFromIndex(rows.first());
    if (first == nullptr)
        showNoTaskInfo();
    else if (rows.size() == 1)
        showOneTaskInfo(first);
    else
        showCommonTaskInfo(rows);
}

void FiltrationQueueForm::showNoTaskInfo()
{
    previewFrame->setImage(nullptr);
    previewStatusLabel->hide();
    for (QLabel* label : {inputImageLabel, outputImageLabel}) {
        label->setText(NotAvailable());
        label->setToolTip(QString());
    }
    profileNameEdit->setFileName(QString(), true, false);
    presetNameEdit->setFileName(QString(), true, false);
    elapsedLabel->setText(NotAvailable());
    doneLabel->setText(NotAvailable());
    leftLabel->setText(NotAvailable());
    // The default colour is invalid, which switches off the background a previous task may have
    // left.
    setStatusColour(QColor());
    statusLabel->setText(NotAvailable());
    statusLabel->setToolTip(QString());
    filtrationTaskGroupBox->setToolTip(QString());
    taskProgressBar->setValue(0);
    exifEdit->clear();
}

void FiltrationQueueForm::showOneTaskInfo(QueueTask* task)
{
    Image thumb;
    Thumbnail::Record record;
    // The record must point at the image before tryGetImage is called. Afterwards it tells three
    // cases apart: busy, valid, or neither, where `pending` separates a failure from a preview
    // still to come.
    record.image = &thumb;
    task->thumbnail()->tryGetImage(record);
    if (record.busy) {
        previewStatusLabel->setText(tr("Loading preview..."));
        previewStatusLabel->show();
        previewFrame->setImage(nullptr);
    } else if (record.valid) {
        previewStatusLabel->hide();
        previewFrame->setImage(&thumb);
    } else {
        // A thumbnail wanted without pixels after its build is a failed one.
        const bool failed = record.pending;
        // The failure is tested along with the missing source image, so a task that has no source
        // image but a failed thumbnail shows the error and not "n/a".
        QString text;
        if (!task->HasSrcImage() && !failed)
            text = NotAvailable();
        else if ((gSwapManager != nullptr && gSwapManager->hasError()) || failed)
            text = tr("Error occurred while loading preview");
        else
            text = tr("Loading preview...");
        previewStatusLabel->setText(text);
        previewStatusLabel->show();
        previewFrame->setImage(nullptr);
    }

    OutputImage* output = task->outputImage();
    SetPathLabel(inputImageLabel, task->SrcImageName(true), false);
    SetPathLabel(outputImageLabel, output->fileName(), output->isNotSaved());

    if (task->pendingAutoProfile)
        profileNameEdit->setCustomText(tr("Auto Profile"), QString());
    else
        profileNameEdit->setFileName(task->profileName(), task->profile() == nullptr || !task->profile()->hasProfile,
                                     task->profileModified());
    presetNameEdit->setFileName(task->presetName(), false, task->presetModified());

    elapsedLabel->setText(timeText(task->runSeconds()));
    // Read once, so that the progress bar and the time left below are worked out from the same
    // state.
    const QueueTaskState state = task->State();
    const bool done = task->IsDone();
    if (state == Processing)
        taskProgressBar->setValue(int(std::trunc(100.0 * double(task->Progress()))));
    else
        taskProgressBar->setValue(done ? 100 : 0);

    // A rate of zero means there is nothing to estimate from; testing for it also prevents a
    // division by zero further down.
    const float rate = task->runThroughput();
    if (done) {
        leftLabel->setText(timeText(0.0f));
    } else if ((state == Ready || state == Processing) && rate != 0.0f) {
        const double volume = double(task->ProcessingVolume(true));
        // A task that is ready but not started has its full volume ahead, so its progress counts
        // as zero.
        const double progress = state == Processing ? double(task->Progress()) : 0.0;
        // With a volume of 1000, a progress of 0.25 and a rate of 50, 750 remain and take 15
        // seconds. The lower bound covers a progress above 1.
        const double left = std::max(0.0, std::trunc(volume * (1.0 - progress) / double(rate)));
        leftLabel->setText(timeText(float(left)));
    } else {
        leftLabel->setText(NotAvailable());
    }
    doneLabel->setText(task->ProgressText());

    QString text;
    QString tip;
    QColor colour;
    task->GetStateText(text, tip, colour);
    setStatusColour(colour);
    statusLabel->setText(text);
    // showCommonTaskInfo puts its tip on this label, so it is cleared here; for one task the tip
    // belongs to the whole group box.
    statusLabel->setToolTip(QString());
    filtrationTaskGroupBox->setToolTip(tip);

    const Dovrin::ExifSummary exif = task->GetEXIFSummary();
    if (exif.present)
        exifEdit->setPlainText(ToQString(Dovrin::DescribeExif(exif, Dovrin::ExifDescribeFull)));
    else
        exifEdit->clear();
}

// Compares each further task with the first one and shows a value just where they agree; a field
// that differs is left empty. Called by updateTaskInfo after it has found a task in the first row.
void FiltrationQueueForm::showCommonTaskInfo(const QModelIndexList& rows)
{
    previewFrame->setImage(nullptr);
    previewStatusLabel->hide();

    QString stateText, stateTip;
    QColor stateColour;
    QString input, profile, preset, output;
    bool sameState = true, sameInput = true, sameProfile = true, samePreset = true, sameOutput = true;
    bool allAutoProfile = true;
    QueueTask* first = nullptr;
    bool firstBuilt = false, firstProfileModified = false, firstPresetModified = false, firstSaved = false;
    for (const QModelIndex& index : rows) {
        QueueTask* task = gQueueManager->taskFromIndex(index);
        if (task == nullptr)
            continue;
        QString text, tip;
        QColor colour;
        task->GetStateText(text, tip, colour);
        const bool built = task->profile() != nullptr && task->profile()->hasProfile;
        const bool saved = !task->outputImage()->isNotSaved();
        // One task without a pending Auto Profile is enough to make this false for the rest of the
        // loop.
        allAutoProfile = allAutoProfile && task->pendingAutoProfile;
        // The first task found sets the values for comparison and is not compared with itself.
        if (first == nullptr) {
            first = task;
            stateText = text;
            stateTip = tip;
            stateColour = colour;
            input = task->SrcImageName(true);
            firstBuilt = built;
            firstProfileModified = task->profileModified();
            // A profile that is modified or not built leaves the name empty from the start. Tasks
            // with equally named modified profiles therefore count as the same, yet no name is
            // shown.
            profile = built && !firstProfileModified ? task->profileName() : QString();
            firstPresetModified = task->presetModified();
            preset = !firstPresetModified ? task->presetName() : QString();
            firstSaved = saved;
            output = saved ? task->outputImage()->fileName() : QString();
            continue;
        }
        sameState = sameState && text == stateText && tip == stateTip && colour == stateColour;
        sameInput = sameInput && task->SrcImageName(true) == input;
        // Names are compared with those of the first task and not with `profile`, which may have
        // been left empty above.
        sameProfile = sameProfile && built == firstBuilt && task->profileModified() == firstProfileModified &&
                      task->profileName() == first->profileName();
        samePreset = samePreset && task->presetModified() == firstPresetModified &&
                     task->presetName() == first->presetName();
        sameOutput = sameOutput && saved == firstSaved &&
                     task->outputImage()->fileName() == first->outputImage()->fileName();
    }
    // Text, tip and colour are dropped together, and the invalid colour then removes the label's
    // background.
    if (!sameState) {
        stateText.clear();
        stateTip.clear();
        stateColour = QColor();
    }
    if (!sameInput)
        input.clear();
    if (!sameProfile)
        profile.clear();
    if (!samePreset)
        preset.clear();
    if (!sameOutput)
        output.clear();

    setStatusColour(stateColour);
    statusLabel->setText(stateText);
    statusLabel->setToolTip(stateText.isEmpty() ? QString() : stateTip);
    SetPathLabel(inputImageLabel, input, false);
    // allAutoProfile starts as true, so it means something only if the loop has met a task.
    if (allAutoProfile && first != nullptr)
        profileNameEdit->setCustomText(tr("Auto Profile"), QString());
    else
        profileNameEdit->setFileName(profile, false, false);
    presetNameEdit->setFileName(preset, false, false);
    SetPathLabel(outputImageLabel, output, false);
    // Times, progress and EXIF data belong to a single task and are not added up for several.
    elapsedLabel->setText(NotAvailable());
    doneLabel->setText(NotAvailable());
    leftLabel->setText(NotAvailable());
    filtrationTaskGroupBox->setToolTip(QString());
    taskProgressBar->setValue(0);
    exifEdit->clear();
}

// ---- keeping the side panel current ---------------------------------------

void FiltrationQueueForm::onSelectionChanged()
{
    QItemSelectionModel* selection = taskList->selectionModel();
    // Several selected tasks show no preview, so just a single selection affects the thumbnail
    // builder.
    if (selection != nullptr && gQueueManager != nullptr && gQueueManager->thumbBuilder() != nullptr) {
        const QModelIndexList rows = selection->selectedRows(0);
        ThumbBuilder* thumbs = gQueueManager->thumbBuilder();
        if (rows.size() == 1) {
            QueueTask* task = gQueueManager->taskFromIndex(rows.first());
            // If the builder is busy with another task, that build is cancelled before a new
            // calculation is requested. If the selected task is already being built, it is left to
            // finish.
            if (task != thumbs->currentTask()) {
                if (thumbs->currentTask() != nullptr)
                    thumbs->cancelTask(thumbs->currentTask(), false);
                thumbs->requestCalculation();
            }
        }
    }
    updateTaskInfo();
}

void FiltrationQueueForm::taskListDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    QItemSelectionModel* selection = taskList->selectionModel();
    if (selection == nullptr || gQueueManager == nullptr)
        return;
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.size() == 1) {
        // The selected index belongs to the sorted proxy, the changed range to the source model.
        // Proxy row 0 may be source row 5, which a change of rows 4 to 6 includes.
        const int row = gQueueManager->proxy()->mapToSource(rows.first()).row();
        if (row >= topLeft.row() && row <= bottomRight.row())
            updateTaskInfo();
    } else if (rows.size() > 1) {
        const int left = topLeft.column();
        const int right = bottomRight.column();
        // With several tasks selected, the panel is refreshed when the change touches column 9 or
        // 10, whichever rows it covers. A range of columns 8 to 11 qualifies, 3 to 7 does not.
        if ((left <= 9 && right >= 9) || (left <= 10 && right >= 10))
            updateTaskInfo();
    }
}

void FiltrationQueueForm::beforeBeginBulkOperation()
{
    // Tasks are remembered instead of indexes, because rows can move during the operation and an
    // index would then point at another task.
    manager->selectedTasks(savedSelection);
}

void FiltrationQueueForm::afterEndBulkOperation(QueueTask* extra)
{
    // The operation may have rebuilt the header's sections, which would bring these columns back;
    // hiding one that is still hidden changes nothing.
    for (int c = FirstHiddenColumn; c <= LastColumn; ++c)
        taskList->hideColumn(c);
    // A task passed along with the signal joins the restored selection; null adds nothing.
    if (extra != nullptr)
        savedSelection << extra;
    manager->selectTasks(savedSelection);
    // Emptied at once, so that no task pointers are kept after the operation.
    savedSelection.clear();
    // Called directly because restoring the selection need not change it, and then no selection
    // signal would refresh the panel.
    updateTaskInfo();
}

void FiltrationQueueForm::beforeLayoutChanged()
{
    // Blocks fitColumns until the event posted by afterLayoutChanged has arrived.
    layoutChanging = true;
}

void FiltrationQueueForm::afterLayoutChanged()
{
    postFitColumns();
}

void FiltrationQueueForm::onTaskListResized()
{
    fitColumns();
}

void FiltrationQueueForm::onQueueEditorCurrentTabChanged(int index)
{
    queueTabCurrent = index == 0;
    // Fits are skipped while another tab is in front, so a resize in that time is made up for on
    // return.
    if (queueTabCurrent)
        postFitColumns();
}

// ---- columns --------------------------------------------------------------

int FiltrationQueueForm::columnWidth(int column) const
{
    // Zero stands for "no computed width": fitColumns leaves such a column out of its list. This
    // covers column 2 and whatever lies outside 0 to 7.
    if (column < 0 || column > 7 || column == SpareWidthColumn)
        return 0;
    const QFontMetrics fm(taskList->font());
    // The margin Qt's item views leave on each side of a text, which is why the text columns below
    // count it twice.
    const int m = taskList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, taskList) + 1;
    int width = 0;
    switch (column) {
    case 0:
        width = 24;
        break;
    case 1: {
        const qsizetype count = gQueueManager != nullptr ? gQueueManager->taskList()->tasks.size() : 0;
        const int digits = int(QString::number(count).size());
        // As many eights are measured as the task count has digits, so 120 tasks reserve the width
        // of "888", plus the icon. The column grows when the count gains a digit.
        width = 4 + 3 * m + fm.horizontalAdvance(QString(digits, QLatin1Char('8'))) +
                QPixmap(QStringLiteral(":/new/prefix1/AutoRemove.png")).width();
        break;
    }
    case 3:
        width = 4 + 2 * m + fm.horizontalAdvance(QStringLiteral("88888")) + 20;
        break;
    case 4:
        // Both candidates are measured as translated, since which of them is wider depends on the
        // language. A longer state text would have to be added to this comparison.
        width = 4 + 2 * m +
                std::max(fm.horizontalAdvance(tr("ready") + QStringLiteral(" (non uniform)")),
                         fm.horizontalAdvance(tr("auto profile failed"))) +
                20;
        break;
    case 5:
        width = 4 + 2 * m + fm.horizontalAdvance(QStringLiteral("100%"));
        break;
    case 6:
        width = 4 + 2 * m + fm.horizontalAdvance(tr("AM failed"));
        break;
    case 7:
        width = 4 + 2 * m + fm.horizontalAdvance(tr("ready, not saved")) + 38;
        break;
    default:
        break;
    }
    if (taskList->model() != nullptr) {
        const QString header = taskList->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The heading is measured with the same margins, so a column is not made narrower than its
        // own title.
        width = std::max(width, 4 + 2 * m + fm.horizontalAdvance(header));
    }
    return width;
}

void FiltrationQueueForm::fitColumns()
{
    if (fittingColumns || layoutChanging || !queueTabCurrent || taskList->model() == nullptr)
        return;
    // Setting section sizes can resize the table and so call this method again through
    // onTaskListResized; the flag ends that inner call at once.
    fittingColumns = true;
    QMap<int, int> widths;
    for (int c = 0; c <= 7; ++c) {
        const int w = columnWidth(c);
        if (w != 0)
            widths.insert(c, w);
    }
    // Column 2 is missing from the widths and passed separately as the one for the spare width.
    FitHeaderSections(taskList, taskList->horizontalHeader(), true, widths, QMap<int, int>(), SpareWidthColumn);
    fittingColumns = false;
}

// ---- small slots ----------------------------------------------------------

void FiltrationQueueForm::onProfileEditBeforeShowMenu(QString& folder)
{
    // Answers through the reference. The option is read each time the menu opens, so a changed
    // folder applies without any update of the form.
    folder = gOptions != nullptr ? gOptions->profileFolder : QString();
}

void FiltrationQueueForm::onPresetEditBeforeShowMenu(QString& folder)
{
    folder = gOptions != nullptr ? gOptions->presetFolder : QString();
}

void FiltrationQueueForm::onSelectAllActionTriggered()
{
    taskList->selectAll();
}

void FiltrationQueueForm::onCouldNotDetectSenderItemView(QAbstractItemView*& view)
{
    // The answer goes back through the reference, so the sender sees it right after emitting, as
    // long as the slot is called directly and not queued.
    view = taskList;
}
