#pragma once
// The "All tasks" tab: the whole batch queue as a sortable table with the
// task panel at its left, six task buttons above it, the queue's status
// below it and a side panel describing the selected task (or what several
// selected tasks share) at its right. Column widths are fitted only while
// the tab is shown; a bulk add or removal keeps the selection.

#include <QModelIndex>
#include <QString>
#include <QVector>
#include <QWidget>

#include "queue/Ui_filtrationQueueForm.h"

class FiltrationQueueFormGUIManager;
class QAbstractItemView;
class QTabWidget;
class QueueTask;
class TaskPanel;

class FiltrationQueueForm : public QWidget, public Ui::filtrationQueueForm {
    Q_OBJECT
public:
    explicit FiltrationQueueForm(QWidget* parent = nullptr);
    ~FiltrationQueueForm() override;

    bool event(QEvent* e) override;

    // Seconds as "hh:mm:ss"; hours may take more than two digits.
    static QString timeText(float seconds);
    // The overall progress bar's value: 100 x fraction, halves away from 0.
    static int progressPercent(float fraction);
    // The width of a computed column (0 to 7 but 2), at least that of its
    // header text; 0 for column 2, which takes the spare width.
    int columnWidth(int column) const;
    void fitColumns();

    // The queue/editor tab widget this tab sits in, once known. The tab
    // finds it by itself (the nearest tab widget holding it) after the main
    // window is built; a window may also hand it over.
    void connectToTabWidget(QTabWidget* tabs);
    QTabWidget* queueEditorTabWidget() const { return tabWidget; }
    bool isQueueTabCurrent() const { return queueTabCurrent; }

    FiltrationQueueFormGUIManager* guiManager() const { return manager; }
    TaskPanel* taskPanel() const { return panel; }

public slots:
    void onSwapUnswapInProgressChanged(bool reading, bool writing);
    void taskListDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onSelectionChanged();
    void onTaskListResized();
    void beforeBeginBulkOperation();
    void afterEndBulkOperation(QueueTask* extra);
    void beforeLayoutChanged();
    void afterLayoutChanged();
    void updateTaskInfo();
    void updateQueueStatusBar();
    void onProfileEditBeforeShowMenu(QString& folder);
    void onPresetEditBeforeShowMenu(QString& folder);
    void onSelectAllActionTriggered();
    void onQueueEditorCurrentTabChanged(int index);
    void onCouldNotDetectSenderItemView(QAbstractItemView*& view);

private:
    void postFitColumns();
    void showNoTaskInfo();
    void showOneTaskInfo(QueueTask* task);
    void showCommonTaskInfo(const QModelIndexList& rows);
    void setStatusColour(const QColor& colour);
    QTabWidget* findTabWidget() const;

    bool fittingColumns = false;
    bool layoutChanging = false;
    bool queueTabCurrent = true;
    QVector<QueueTask*> savedSelection;
    FiltrationQueueFormGUIManager* manager = nullptr;
    TaskPanel* panel = nullptr;
    QTabWidget* tabWidget = nullptr;
};
