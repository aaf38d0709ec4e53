#include "queue/FiltrationQueueFormGUIManager.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QThread>
#include <algorithm>

#include "queue/FiltrationQueueForm.h"
#include "queue/QueueManager.h"
#include "shell/MainMenu.h"
#include "tasks/JobOptions.h"
#include "widgets/ActionEx.h"

namespace {

QString WithoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

}  // namespace

FiltrationQueueFormGUIManager::FiltrationQueueFormGUIManager(FiltrationQueueForm* owner)
    : QueueGUIManager(owner, owner->taskList)
    , form(owner)
{
}

QAbstractItemView* FiltrationQueueFormGUIManager::itemView() const
{
    return form->taskList;
}

void FiltrationQueueFormGUIManager::setMainMenuItems(QMenu* menu, QAction* action)
{
    taskMenu = menu;
    selectAll = action;
}

QWidget* FiltrationQueueFormGUIManager::tasksMainMenu() const
{
    if (taskMenu != nullptr)
        return taskMenu;
    QWidget* top = form->window();
    if (top == form)
        return nullptr;
    if (auto* mainMenu = top->findChild<MainMenu*>())
        return mainMenu->taskMenu;
    for (QMenu* menu : top->findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("&Task"))
            return menu;
    return nullptr;
}

QAction* FiltrationQueueFormGUIManager::selectAllAction() const
{
    if (selectAll != nullptr)
        return selectAll;
    QWidget* top = form->window();
    if (top == form)
        return nullptr;
    if (auto* mainMenu = top->findChild<MainMenu*>())
        return mainMenu->selectAllAction;
    for (QAction* action : top->findChildren<QAction*>())
        if (WithoutMnemonics(action->text()) == QStringLiteral("Select All"))
            return action;
    return nullptr;
}

void FiltrationQueueFormGUIManager::initialize()
{
    QueueGUIManager::initialize();
    if (QAction* action = selectAllAction())
        connect(action, &QAction::triggered, form, &FiltrationQueueForm::onSelectAllActionTriggered);
    if (gQueueManager != nullptr)
        connect(form->taskList, &QAbstractItemView::activated, gQueueManager,
                qOverload<const QModelIndex&>(&QueueManager::editTask));

    QueueActions& buttons = buttonActions();
    form->setAPButton->setDefaultAction(buttons.autoProfile);
    form->setAPButton->setIconSize(QSize(17, 17));
    form->setProfileButton->setDefaultAction(buttons.setProfile);
    form->autoMatchButton->setDefaultAction(buttons.matchProfile);
    form->autoMatchButton->setIconSize(QSize(17, 15));
    form->setAFTButton->setDefaultAction(buttons.autoFineTune);
    form->setPresetButton->setDefaultAction(buttons.setPreset);
    form->saveOutputButton->setDefaultAction(buttons.saveOutput);

    connect(form->profileNameEdit, &FileNameEditWithPopup::fileSelected, this,
            &FiltrationQueueFormGUIManager::setProfile);
    connect(form->presetNameEdit, &FileNameEditWithPopup::fileSelected, this,
            &FiltrationQueueFormGUIManager::setPreset);
    if (gQueueManager != nullptr) {
        connect(this, &FiltrationQueueFormGUIManager::setProfile, gQueueManager,
                qOverload<const QString&>(&QueueManager::setProfile));
        connect(this, &FiltrationQueueFormGUIManager::setPreset, gQueueManager,
                qOverload<const QString&>(&QueueManager::setPreset));
    }
    connect(form->previewFrame, &PreviewFrame::doubleClicked, this,
            &FiltrationQueueFormGUIManager::onThumbnailDblClicked);
}

void FiltrationQueueFormGUIManager::updateControlsState()
{
    QueueGUIManager::updateControlsState();
    QItemSelectionModel* selection = form->taskList->selectionModel();
    const QModelIndexList rows = selection != nullptr ? selection->selectedRows(0) : QModelIndexList();
    bool profileOn = rows.size() > 1;
    bool presetOn = rows.size() > 1;
    if (rows.size() == 1 && gQueueManager != nullptr) {
        if (QueueTask* task = gQueueManager->taskFromIndex(rows.first())) {
            profileOn = task->IsIdle() && task->HasSrcImage();
            presetOn = task->State() != Processing && task->HasSrcImage();
        }
    }
    form->profileNameEdit->setEnabled(profileOn);
    form->presetNameEdit->setEnabled(presetOn);
}

void FiltrationQueueFormGUIManager::onTaskMadeCurrent(int row)
{
    QueueGUIManager::onTaskMadeCurrent(row);
    QTabWidget* tabs = form->queueEditorTabWidget();
    if (tabs == nullptr || tabs->currentIndex() == 0)
        form->taskList->setFocus(Qt::OtherFocusReason);
}

void FiltrationQueueFormGUIManager::onThumbnailDblClicked()
{
    QItemSelectionModel* selection = form->taskList->selectionModel();
    if (selection == nullptr || gQueueManager == nullptr)
        return;
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.size() == 1)
        gQueueManager->editTask(rows.first());
}

bool FiltrationQueueFormGUIManager::pickThumbRow(int rows, const QList<int>& selected, bool busy,
                                                 const std::function<bool(int)>& canCompute, int background,
                                                 int& row, int& priority)
{
    const auto tryRow = [&](int r, int p) {
        if (r < 0 || r >= rows || !canCompute(r))
            return false;
        row = r;
        priority = p;
        return true;
    };
    if (busy)
        return selected.size() == 1 && tryRow(selected.first(), QThread::NormalPriority);
    if (selected.isEmpty()) {
        for (int r = 0; r < rows; ++r)
            if (tryRow(r, background))
                return true;
        return false;
    }
    const int selectedPriority = selected.size() == 1 ? int(QThread::NormalPriority) : background;
    for (int r : selected)
        if (tryRow(r, selectedPriority))
            return true;
    const int smallest = *std::min_element(selected.begin(), selected.end());
    const int largest = *std::max_element(selected.begin(), selected.end());
    for (int r = smallest; r <= largest; ++r)
        if (tryRow(r, background))
            return true;
    for (int r = largest + 1; r < rows; ++r)
        if (tryRow(r, background))
            return true;
    for (int r = smallest - 1; r >= 0; --r)
        if (tryRow(r, background))
            return true;
    return false;
}

void FiltrationQueueFormGUIManager::onReadyToCalculateThumb(QList<ThumbTask>& candidates)
{
    if (gQueueManager == nullptr)
        return;
    QItemSelectionModel* selection = form->taskList->selectionModel();
    QList<int> selected;
    if (selection != nullptr)
        for (const QModelIndex& index : selection->selectedRows(0))
            selected << index.row();
    QSortFilterProxyModel* proxy = gQueueManager->proxy();
    const bool busy = (gQueueManager->currentTask() != nullptr || gQueueManager->pendingSchedules() > 0) &&
                      gQueueManager->isRunning();
    const auto canCompute = [proxy](int r) {
        return gQueueManager->canCalculateThumb(gQueueManager->taskFromIndex(proxy->index(r, 0)));
    };
    int row = -1;
    int priority = 0;
    if (!pickThumbRow(proxy->rowCount(), selected, busy, canCompute, int(TaskThreadPriority(false)), row, priority))
        return;
    ThumbTask candidate;
    candidate.task = gQueueManager->taskFromIndex(proxy->index(row, 0));
    candidate.priority = priority;
    candidate.weight = 1;
    candidates << candidate;
}
