/*
 * Draws each cell of the task table by column and finds the tool tip for a point in a cell.
 * Painting and tip lookup share no stored geometry: paint and toolTipAt each call the same layout
 * helpers with the same cell edges, so an icon's hit area matches where it was drawn. A change to
 * an offset in one has to be repeated in the other. Tasks are looked up through the global queue
 * manager, and a null task is a normal case throughout.
 */
#include "queue/TaskListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QToolTip>

#include "queue/QueueManager.h"
#include "queue/TaskTableView.h"
#include "shell/AppResources.h"
#include "tasks/OutputImage.h"
#include "tasks/QueueTask.h"
#include "widgets/GuiHelpers.h"

namespace {

QueueTask* TaskOf(const QModelIndex& index)
{
    return gQueueManager != nullptr ? gQueueManager->taskFromIndex(index) : nullptr;
}

}  // namespace

TaskListDelegate::TaskListDelegate(QObject* parent)
    : QueueTaskDelegate(parent)
{
}

// Leaves params untouched when there is no task or its auto-removal is off. The rectangle then
// stays empty and contains no point, so toolTipAt yields no tip.
void TaskListDelegate::layoutAutoRemoveIcon(QueueTask* task, int right, int top, int height,
                                            AutoRemoveIconParams& params)
{
    if (task == nullptr || !task->outputImage()->autoRemoveOn())
        return;
    params.pixmap.load(QStringLiteral(":/new/prefix1/AutoRemove.png"));
    // With right 199 and a 16-pixel-wide icon the left edge is 181, so the icon covers 181 to 196
    // and three pixels stay free at the cell's end.
    params.rect = QRect(right - params.pixmap.width() - 2, top + (height - params.pixmap.height()) / 2,
                        params.pixmap.width(), params.pixmap.height());
    params.toolTip = tr("The task will be automatically removed from the list after the task is completed and "
                        "output image is saved");
}

void TaskListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Selected rows keep the selection's own text colour in every column:
    // the status colours (amber, red) are chosen for the plain rows and
    // cannot be read on the selection.
    QStyleOptionViewItem opt = setOptions(index, option);
    // Without the focus flag Qt draws no focus frame around the single cell; the active flag keeps
    // the active palette colours when the window loses focus.
    opt.state &= ~QStyle::State_HasFocus;
    opt.state |= QStyle::State_Active;
    painter->save();
    drawBackground(painter, opt, index);

    const QRect r = opt.rect;
    const int L = r.left();
    const int T = r.top();
    const int R = r.right();
    const int B = r.bottom();
    // QRect::right() is left + width - 1, hence the + 1: left 10 and right 59 give a width of 50.
    const int W = R - L + 1;
    const int H = B - T + 1;
    const QString text = index.data(Qt::DisplayRole).toString();
    QueueTask* task = TaskOf(index);

    switch (index.column()) {
    case 0: {
        // In this column the display text is an image path, not text to show; a path that cannot
        // be loaded gives a null pixmap and the cell keeps just its background.
        const QPixmap pixmap(text);
        if (!pixmap.isNull())
            painter->drawPixmap(L + (W - pixmap.width() + 1) / 2, T + (H - pixmap.height() + 1) / 2, pixmap);
        break;
    }
    case 1: {
        drawDisplay(painter, opt, opt.rect, text);
        AutoRemoveIconParams params;
        layoutAutoRemoveIcon(task, R, T, H, params);
        drawIcon(painter, params.pixmap, params.rect);
        break;
    }
    case 2: {
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // Matches the margin Qt's item delegate leaves on each side of a text, so the path is
        // shortened to the width it will really get.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QString shown = ElidedPath(text, painter->font(), W - 2 * margin, false);
        drawDisplay(painter, opt, opt.rect, shown);
        break;
    }
    case 4:
    case 7: {
        int x = L + 2;
        ProgressIconsPaintParams params;
        // B - T - 15 is the cell height less 16, which centres a 16-pixel band: a 24-pixel cell
        // gets 4 pixels above and below. The layout must run before the text rectangle is set,
        // because the text starts at x as it stands afterwards.
        layoutProgressIcons(task, index.column() == 4 ? 0 : 1, x, R, T + (B - T - 15) / 2, true, params);
        drawProgressIcons(painter, params);
        QRect textRect = opt.rect;
        textRect.setLeft(x);
        drawDisplay(painter, opt, textRect, text);
        break;
    }
    case 6:
        drawDisplay(painter, opt, opt.rect, text);
        break;
    default:
        drawDisplay(painter, opt, opt.rect, text);
        break;
    }

    // Each cell draws its own piece of the frame: top and bottom lines everywhere, the left end in
    // column 0, the right end in column 7. It comes last so that cell contents do not cover it.
    if (task != nullptr && task->beingEdited()) {
        painter->setPen(QPen(AccentColor, 2));
        painter->drawLine(L, T + 1, R, T + 1);
        painter->drawLine(L, B, R, B);
        if (index.column() == 0)
            painter->drawLine(L + 2, T, L + 2, B);
        if (index.column() == 7)
            painter->drawLine(R, T, R, B);
    }
    painter->restore();
}

// rect and pos must share one coordinate system, here the viewport's, as visualRect gives it.
QString TaskListDelegate::toolTipAt(const QModelIndex& index, const QRect& rect, const QPoint& pos)
{
    QueueTask* task = TaskOf(index);
    if (task == nullptr)
        return QString();
    if (index.column() == 1) {
        AutoRemoveIconParams params;
        layoutAutoRemoveIcon(task, rect.right(), rect.top(), rect.height(), params);
        return params.rect.contains(pos) ? params.toolTip : QString();
    }
    if (index.column() == 4 || index.column() == 7) {
        int x = rect.left() + 2;
        ProgressIconsPaintParams params;
        layoutProgressIcons(task, index.column() == 4 ? 0 : 1, x, rect.right(),
                            rect.top() + (rect.bottom() - rect.top() - 15) / 2, true, params);
        if (params.profileRect.contains(pos))
            return params.profileToolTip;
        if (params.filterRect.contains(pos))
            return params.filterToolTip;
        if (params.saveRect.contains(pos))
            return params.saveToolTip;
    }
    return QString();
}

// handled is left as the caller set it when there is no tip, so it can tell whether a tip was
// shown.
void TaskListDelegate::onToolTipRequested(TaskTableView* view, const QModelIndex& index, const QPoint& pos,
                                          bool& handled)
{
    const QString text = toolTipAt(index, view->visualRect(index), pos);
    if (text.isEmpty())
        return;
    QToolTip::showText(view->viewport()->mapToGlobal(pos), text, view);
    handled = true;
}
