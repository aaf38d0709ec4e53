#pragma once
// Paints the rows of the queue tab's task table (columns 0 to 7) and answers
// tool-tip requests over its icons; frames the task open in the editor.

#include "queue/QueueTaskDelegate.h"

class TaskTableView;

class TaskListDelegate : public QueueTaskDelegate {
    Q_OBJECT
public:
    struct AutoRemoveIconParams {
        QPixmap pixmap;
        QRect rect;
        QString toolTip;
    };

    explicit TaskListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static void layoutAutoRemoveIcon(QueueTask* task, int right, int top, int height, AutoRemoveIconParams& params);
    // The tool tip over a cell position (empty when none): what
    // onToolTipRequested shows.
    static QString toolTipAt(const QModelIndex& index, const QRect& cell, const QPoint& pos);

public slots:
    void onToolTipRequested(TaskTableView* view, const QModelIndex& index, const QPoint& pos, bool& handled);
};
