#pragma once
// The common base of every task view's GUI manager: owns the three sets of
// task actions, keeps its view's selection in step with every other task
// view through the queue controller, enables the actions from the selection
// and the queue's state, makes rows current on the controller's request and
// may nominate thumbnails. Its set-up runs from a posted event, after the
// subclass constructor, so that itemView() is usable.

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QVector>

#include "queue/QueueActions.h"
#include "queue/ThumbTask.h"
#include "tasks/QueueTask.h"

class QAbstractItemView;
class QWidget;

class QueueGUIManager : public QObject {
    Q_OBJECT
public:
    QueueGUIManager(QObject* parent, QWidget* actionsWidget);

    bool event(QEvent* e) override;

    virtual QWidget* tasksMainMenu() const { return nullptr; }
    virtual void initialize();
    virtual QAbstractItemView* itemView() const = 0;
    virtual bool synchronizeSelectedTasks() const { return true; }

    void setEditMode(bool on);
    bool editMode() const { return editModeFlag; }
    void selectedTasks(QVector<QueueTask*>& out) const;
    void selectTasks(const QVector<QueueTask*>& tasks);

    QueueActions& buttonActions() { return buttonSet; }
    QueueActions& contextMenuActions() { return contextSet; }
    QueueActions& mainMenuActions() { return mainMenuSet; }
    QWidget* actionsWidget() const { return actionsTarget; }

public slots:
    void onQueueManagerSelectedTasksChanged(QVector<QueueTask*> tasks);
    void onSelectionChanged();
    void onModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void onReadyToCalculateThumb(QList<ThumbTask>& candidates);
    virtual void onTaskMadeCurrent(int row);
    virtual void updateControlsState();

private:
    QWidget* actionsTarget = nullptr;
    bool synchronising = false;
    bool editModeFlag = true;
    QueueActions buttonSet;
    QueueActions contextSet;
    QueueActions mainMenuSet;
};
