#pragma once
// The queue tab's GUI manager: puts the task actions on the table's context
// menu, the main menu's Task menu and the tab's six tool buttons, loads
// profiles and presets picked in the side panel into the selected tasks and
// nominates the next thumbnail to compute from the table's selection.

#include <QList>
#include <functional>

#include "queue/QueueGUIManager.h"

class FiltrationQueueForm;
class QAction;
class QMenu;

class FiltrationQueueFormGUIManager : public QueueGUIManager {
    Q_OBJECT
public:
    explicit FiltrationQueueFormGUIManager(FiltrationQueueForm* form);

    QWidget* tasksMainMenu() const override;
    void initialize() override;
    QAbstractItemView* itemView() const override;

    // The main window's Task menu and Select All action: its main menu's,
    // else found in the form's window by their texts, unless handed over.
    void setMainMenuItems(QMenu* taskMenu, QAction* selectAll);
    QAction* selectAllAction() const;

    // The row whose thumbnail this tab asks for, with its thread priority:
    // `rows` rows, the selected rows in selection order, whether the queue
    // is busy processing, which rows can compute now and the background
    // priority. False when no row qualifies.
    static bool pickThumbRow(int rows, const QList<int>& selected, bool busy,
                             const std::function<bool(int)>& canCompute,
                             int background, int& row, int& priority);

signals:
    void setProfile(const QString& path);
    void setPreset(const QString& path);

public slots:
    void onReadyToCalculateThumb(QList<ThumbTask>& candidates) override;
    void onTaskMadeCurrent(int row) override;
    void updateControlsState() override;
    void onThumbnailDblClicked();

private:
    FiltrationQueueForm* form = nullptr;
    QMenu* taskMenu = nullptr;
    QAction* selectAll = nullptr;
};
