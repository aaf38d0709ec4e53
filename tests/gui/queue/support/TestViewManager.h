#pragma once
// A task view for manager tests: a table over the sorted proxy with its own
// GUI manager, optionally a Task menu and opting out of synchronisation.

#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>

#include "widgets/ActionEx.h"
#include "queue/QueueGUIManager.h"
#include "queue/QueueManager.h"

class TestViewManager : public QueueGUIManager {
public:
    explicit TestViewManager(bool sync = true, bool withMenu = false)
        : QueueGUIManager(nullptr, nullptr)
        , table(new QTableView)
        , syncing(sync)
    {
        table->setModel(gQueueManager->proxy());
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (withMenu)
            menu.reset(new QMenu);
    }
    QAbstractItemView* itemView() const override { return table.get(); }
    bool synchronizeSelectedTasks() const override { return syncing; }
    QWidget* tasksMainMenu() const override { return menu.get(); }
    void updateControlsState() override
    {
        ++updates;
        QueueGUIManager::updateControlsState();
    }

    std::unique_ptr<QTableView> table;
    std::unique_ptr<QMenu> menu;
    bool syncing = true;
    int updates = 0;
};
