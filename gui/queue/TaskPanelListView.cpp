/*
 * Follows the item under the mouse and derives the cursor shape, edit clicks and tool tips from
 * it. The move, enter, leave, scroll and resize handlers run the QListView version first and then
 * refresh the shared hover index through updateHover, directly or by way of checkVisibleArea.
 * Presses and tool tips read hover without refreshing it, so they depend on mouse tracking, which
 * delivers moves even with no button held.
 */
#include "queue/TaskPanelListView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "queue/QueueManager.h"
#include "queue/TaskPanelDelegate.h"

TaskPanelListView::TaskPanelListView(QWidget* parent)
    : QListView(parent)
{
    setMouseTracking(true);
    if (gQueueManager != nullptr)
        connect(gQueueManager, &QueueManager::editedTaskChanged, this, &TaskPanelListView::onEditedTaskChanged);
}

TaskPanelDelegate* TaskPanelListView::panelDelegate() const
{
    return qobject_cast<TaskPanelDelegate*>(itemDelegate());
}

QStyleOptionViewItem TaskPanelListView::viewOptions() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return option;
}

QPoint TaskPanelListView::cursorInViewport() const
{
    return viewport()->mapFromGlobal(QCursor::pos());
}

void TaskPanelListView::setEditMode(bool on)
{
    if (TaskPanelDelegate* d = panelDelegate())
        d->setEditMode(on);
    viewport()->update();
    updateHover();
}

bool TaskPanelListView::isInEditArea(const QPoint& point, const QModelIndex& index) const
{
    TaskPanelDelegate* d = panelDelegate();
    if (!index.isValid() || d == nullptr)
        return false;
    return d->editAreaRect(visualRect(index), this, index).contains(point);
}

// Uses the real cursor position, not an event's, so it also works when items scroll or resize
// under a resting mouse. Outside the viewport the index is invalid and hover is cleared.
void TaskPanelListView::updateHover()
{
    const QPoint pos = cursorInViewport();
    const QModelIndex index = viewport()->rect().contains(pos) ? indexAt(pos) : QModelIndex();
    if (index != QModelIndex(hover)) {
        viewport()->update();
        hover = index;
    }
    // hover must already hold the new index here, as the edit area is looked up for that item.
    viewport()->setCursor(isInEditArea(pos, hover) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TaskPanelListView::checkVisibleArea()
{
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    const int w = viewport()->width();
    const int ht = viewport()->height();
    // The stored sizes start at -1, which no viewport width matches, so the first call reports.
    // They are saved before the signal, so a nested call with unchanged geometry returns here.
    if (h == lastHScroll && v == lastVScroll && w == lastWidth && ht == lastHeight)
        return;
    lastHScroll = h;
    lastVScroll = v;
    lastWidth = w;
    lastHeight = ht;
    emit visibleAreaChanged();
    updateHover();
}

void TaskPanelListView::onEditedTaskChanged()
{
    updateHover();
}

void TaskPanelListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isInEditArea(event->position().toPoint(), hover))
        pressed = hover;
}

void TaskPanelListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The press is disarmed before anything is emitted. A click counts only if press and release
    // hit the edit area of the same item; dragging off the icon cancels it.
    const QModelIndex armed = pressed;
    pressed = QModelIndex();
    if (armed.isValid() && armed == QModelIndex(hover) && isInEditArea(event->position().toPoint(), armed))
        emit editAreaClicked(armed);
}

void TaskPanelListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    updateHover();
}

void TaskPanelListView::enterEvent(QEnterEvent* event)
{
    QListView::enterEvent(event);
    updateHover();
}

void TaskPanelListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    updateHover();
}

void TaskPanelListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    checkVisibleArea();
}

void TaskPanelListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    checkVisibleArea();
}

bool TaskPanelListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && hover.isValid()) {
        auto* help = static_cast<QHelpEvent*>(event);
        TaskPanelDelegate* d = panelDelegate();
        if (d != nullptr && d->showToolTip(visualRect(hover), this, hover, help->pos())) {
            toolTipGlobalPos = help->globalPos();
            toolTipIndex = hover;
            // After 100 ms the tip is requested again by a posted event that returns to
            // viewportEvent, so the cycle repeats until the mouse moves, the hovered item changes
            // or the tip is hidden.
            QTimer::singleShot(100, this, &TaskPanelListView::onRefreshToolTipTimeout);
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

void TaskPanelListView::onRefreshToolTipTimeout()
{
    const QPoint global = QCursor::pos();
    if (toolTipIndex == hover && global == toolTipGlobalPos && QToolTip::isVisible())
        QCoreApplication::postEvent(viewport(),
                                    new QHelpEvent(QEvent::ToolTip, viewport()->mapFromGlobal(global), global));
}
