#pragma once
// The task panel's GUI manager: binds the panel's buttons and add menu to
// its task actions, follows the queue's suspend state with the
// suspend/resume button and nominates the first visible task without a
// thumbnail.

#include "queue/QueueGUIManager.h"

class QMenu;
class TaskPanel;

class TaskPanelGUIManager : public QueueGUIManager {
    Q_OBJECT
public:
    explicit TaskPanelGUIManager(TaskPanel* panel);

    void initialize() override;
    QAbstractItemView* itemView() const override;
    // The first visible task in reading order whose thumbnail can be
    // computed, or null.
    QueueTask* pickThumbTask() const;
    QMenu* addMenu() const { return menu; }

public slots:
    void onReadyToCalculateThumb(QList<ThumbTask>& candidates) override;
    void updateControlsState() override;

private:
    TaskPanel* panel = nullptr;
    QMenu* menu = nullptr;
};
