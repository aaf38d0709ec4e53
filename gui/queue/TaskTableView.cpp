/*
 * Passes tool tip events to the slot connected to toolTipRequested and takes over Home and End for
 * row selection. A handled tip stores its position and index, and a timer posts the event again,
 * so the request goes through viewportEvent once more while the mouse rests. Other keys, and tips
 * that no slot handles, go to QTableView.
 */
#include "queue/TaskTableView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>
#include <QToolTip>

TaskTableView::TaskTableView(QWidget* parent)
    : QTableView(parent)
{
}

bool TaskTableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            bool handled = false;
            // A slot must set handled before emit returns, so the connection has to be a direct
            // one.
            emit toolTipRequested(this, index, help->pos(), handled);
            if (handled) {
                toolTipGlobalPos = help->globalPos();
                toolTipIndex = index;
                QTimer::singleShot(100, this, &TaskTableView::onRefreshToolTipTimeout);
                return true;
            }
        }
    }
    return QTableView::viewportEvent(event);
}

void TaskTableView::onRefreshToolTipTimeout()
{
    const QPoint global = QCursor::pos();
    const QPoint local = viewport()->mapFromGlobal(global);
    // A mismatch ends the refresh chain, since only a handled event starts the next timer.
    if (indexAt(local) == QModelIndex(toolTipIndex) && global == toolTipGlobalPos && QToolTip::isVisible())
        QCoreApplication::postEvent(viewport(), new QHelpEvent(QEvent::ToolTip, local, global));
}

void TaskTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    emit resized();
}

void TaskTableView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key != Qt::Key_Home && key != Qt::Key_End) || model() == nullptr || selectionModel() == nullptr) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int rows = model()->rowCount(rootIndex());
    if (rows <= 0) {
        // Nothing to go to: an empty table selects nothing.
        event->accept();
        return;
    }
    const QModelIndex target = model()->index(key == Qt::Key_Home ? 0 : rows - 1, 0, rootIndex());
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier) {
        QModelIndex current = selectionModel()->currentIndex();
        if (!current.isValid())
            current = target;
        // Column 0 is enough because the Rows flag widens the selection to whole rows. With 10
        // rows and the current index in row 4, Shift+End selects rows 4 to 9 and Shift+Home rows 0
        // to 4; adding Ctrl keeps what was selected before.
        current = model()->index(current.row(), 0, rootIndex());
        const QItemSelection range = key == Qt::Key_Home ? QItemSelection(target, current)
                                                         : QItemSelection(current, target);
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        if (!(mods & Qt::ControlModifier))
            flags |= QItemSelectionModel::Clear;
        selectionModel()->select(range, flags);
    } else {
        selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current index without touching the selection just made.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    event->accept();
}
