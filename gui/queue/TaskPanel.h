#pragma once
// A narrow strip listing every task of the batch queue as a thumbnail, with
// add, edit and remove buttons above it and suspend/resume with a queue
// light below. One sits beside the queue table, one beside the editor.

#include <QTimer>
#include <QWidget>

#include "queue/Ui_taskPanel.h"

class TaskPanelDelegate;
class TaskPanelGUIManager;

class TaskPanel : public QWidget, public Ui_taskPanel {
    Q_OBJECT
public:
    explicit TaskPanel(QWidget* parent = nullptr);
    ~TaskPanel() override;

    void copyScrollPosition(const TaskPanel* other);
    void setEditMode(bool on);

    TaskPanelGUIManager* guiManager() const { return manager; }
    TaskPanelDelegate* delegate() const { return itemDelegate; }
    int itemWidth() const { return itemW; }
    int itemHeight() const { return itemH; }
    bool ledPhase() const { return phase; }

    // The queue light for a state: the colour name of its image and its tip.
    static void ledState(bool taskProcessing, bool processingEnabled, bool phase, QString& colour, QString& toolTip);

public slots:
    void listViewVisibleAreaChanged();
    void updateQueueStatusBar();
    void ledAnimationTimerTimeout();

private:
    QTimer ledTimer;
    int itemW = 0;
    int itemH = 0;
    int extraW = 0;
    int extraH = 0;
    TaskPanelGUIManager* manager = nullptr;
    TaskPanelDelegate* itemDelegate = nullptr;
    bool phase = false;
};
