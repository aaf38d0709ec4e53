#pragma once
// The queue tab's task table: asks its delegate for tool tips and keeps a
// shown tip fresh while the mouse rests, selects whole rows with Home and
// End, and reports resizes.

#include <QModelIndex>
#include <QPoint>
#include <QTableView>

class TaskTableView : public QTableView {
    Q_OBJECT
public:
    explicit TaskTableView(QWidget* parent = nullptr);

signals:
    void toolTipRequested(TaskTableView* view, const QModelIndex& index, const QPoint& pos, bool& handled);
    void resized();

public slots:
    void onRefreshToolTipTimeout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPoint toolTipGlobalPos;
    QPersistentModelIndex toolTipIndex;
};
