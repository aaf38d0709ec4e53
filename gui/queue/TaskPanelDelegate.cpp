/*
 * Draws a queue task as a half-size thumbnail with caption, progress icons and an edit icon under
 * the mouse, and answers which of these a point hits. layoutThumb works out all positions for one
 * item; paint draws from them, while editAreaRect and toolTipAt run the same layout without asking
 * for the pixels. Nothing is cached between calls, so each result reflects the task, the cursor
 * and the edit mode at that moment. Columns other than 11 go to the base class.
 */
#include "queue/TaskPanelDelegate.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "shell/AppResources.h"
#include "core/memory/GrowingMemoryStack.h"
#include "queue/QueueManager.h"
#include "tasks/QueueTask.h"
#include "tasks/Thumbnail.h"
#include "widgets/BresenhamDrawer.h"
#include "widgets/GuiHelpers.h"

namespace {

QFont BoldFont(QFont font)
{
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace

// Thumbnails are shown at half their stored size, so half the maximum is the largest area one
// needs; it also serves as the placeholder size. scratch is working memory handed to the drawer in
// paint.
TaskPanelDelegate::TaskPanelDelegate(QObject* parent)
    : QueueTaskDelegate(parent)
    , scratch(new GrowingMemoryStack)
{
    const QSize maximum = Thumbnail::maxSize();
    thumbW = maximum.width() / 2;
    thumbH = maximum.height() / 2;
}

TaskPanelDelegate::~TaskPanelDelegate() = default;

// Measures the caption in bold, the font of the edited task, so that opening a task does not
// change the item size. With a 100 by 75 area and a bold height of 16 the item is 116 by 111.
void TaskPanelDelegate::itemSize(const QStyleOptionViewItem& option, int& width, int& height) const
{
    width = thumbW + 16;
    height = thumbH + QFontMetrics(BoldFont(option.font)).height() + 20;
}

QSize TaskPanelDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 11)
        return QueueTaskDelegate::sizeHint(option, index);
    int w = 0;
    int h = 0;
    itemSize(option, w, h);
    return QSize(w, h);
}

// Accepts a null view, which gives the default font and no edit icon, and an index without a task,
// which gives the placeholder size.
void TaskPanelDelegate::layoutThumb(const QRect& itemRect, const QAbstractItemView* view, const QModelIndex& index,
                                    ThumbPaintParams& params) const
{
    params.task = gQueueManager != nullptr ? gQueueManager->taskFromIndex(index) : nullptr;
    params.edited = params.task != nullptr && params.task->beingEdited();
    params.font = view != nullptr ? view->font() : QFont();
    if (params.edited)
        params.font.setWeight(QFont::Bold);
    // Taken after the weight is set, because the vertical position and the caption row below
    // depend on the height of the final font.
    params.metrics = QFontMetrics(params.font);

    Thumbnail::Record record;
    // A null image asks for the dimensions alone, which is all that hit testing needs.
    record.image = params.copyImage ? &params.thumb : nullptr;
    if (params.task != nullptr)
        params.task->thumbnail()->tryGetImage(record);
    // Until a finished thumbnail can be had, the placeholder size keeps caption and icons in a
    // stable place.
    if (record.valid && !record.busy) {
        params.thumbWidth = record.width / 2;
        params.thumbHeight = record.height / 2;
    } else {
        params.thumbWidth = thumbW;
        params.thumbHeight = thumbH;
    }
    const int fontHeight = params.metrics.height();
    params.thumbX = itemRect.left() + (itemRect.width() - params.thumbWidth) / 2;
    // Centres thumbnail, gap and caption as one block. For an item 111 high, a thumbnail of 75 and
    // a font height of 16 this is (110 - 75 - 16 - 3) / 2 = 8; the caption then covers rows 87 to
    // 102, with 8 left below.
    params.thumbY = itemRect.top() +
                    (itemRect.bottom() - itemRect.top() - params.thumbHeight - fontHeight - 3) / 2;
    params.caption = ElidedPath(index.data(Qt::DisplayRole).toString(), params.font,
                                itemRect.right() - itemRect.left() - 17, true);

    int x = params.thumbX + 2;
    layoutProgressIcons(params.task, 2, x, itemRect.right(), params.thumbY + params.thumbHeight - 2, false, params);

    // The edited task offers the icon just in edit mode. The test uses the cursor's current
    // position rather than a point passed in, so editRect stays empty for an item the mouse is not
    // over.
    if (view != nullptr && params.task != nullptr && (!params.edited || editModeFlag)) {
        const QModelIndex hover = view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()));
        if (hover == index) {
            params.editPixmap.load(QStringLiteral(":/new/prefix1/TaskEditThumbIcon.png"));
            params.editRect = QRect(params.thumbX + params.thumbWidth - params.editPixmap.width() - 2,
                                    params.thumbY + 2, params.editPixmap.width(), params.editPixmap.height());
        }
    }
}

// Empty unless the mouse is over this item and it may be edited, so a caller can test a point
// against it directly.
QRect TaskPanelDelegate::editAreaRect(const QRect& itemRect, const QAbstractItemView* view,
                                      const QModelIndex& index) const
{
    ThumbPaintParams params(false);
    layoutThumb(itemRect, view, index, params);
    return params.editRect;
}

void TaskPanelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 11) {
        QueueTaskDelegate::paint(painter, option, index);
        return;
    }
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QRect item = option.rect;
    painter->save();
    // Uses the active palette group whatever the window state, so the selection keeps its colour
    // when the window loses focus; group serves the placeholder alone.
    painter->fillRect(item, option.palette.brush(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base));

    ThumbPaintParams params(true);
    layoutThumb(item, qobject_cast<const QAbstractItemView*>(option.widget), index, params);
    const int fontHeight = params.metrics.height();

    // The box is filled, so it must be drawn before the thumbnail and caption. The one-pixel pen
    // adds a pixel to the rectangle's width and height, which makes the margin 4 on every side:
    // for w = 100 the rectangle is 107 wide and covers 108.
    if (params.edited) {
        const int w = std::max(params.thumbWidth, params.metrics.horizontalAdvance(params.caption));
        painter->setPen(QPen(AccentColor, 1));
        painter->setBrush(QBrush(AccentColor));
        painter->drawRoundedRect(QRect(item.left() + (item.width() - (w + 8)) / 2, params.thumbY - 4, w + 7,
                                       params.thumbHeight + fontHeight + 11),
                                 4, 4, Qt::AbsoluteSize);
    }

    if (params.thumb.HoldsPixels() && params.thumbWidth > 0 && params.thumbHeight > 0) {
        // The target has the halved size from layoutThumb, which must agree with the scale of 0.5
        // given to the drawer.
        QImage out(params.thumbWidth, params.thumbHeight, QImage::Format_RGB32);
        BresenhamDrawer drawer(&params.thumb, scratch.get());
        drawer.draw(out, QRectF(0, 0, double(params.thumb.width), double(params.thumb.height)), 0.5);
        painter->drawImage(params.thumbX, params.thumbY, out);
    } else {
        painter->setPen(QPen(option.palette.color(group, QPalette::WindowText)));
        painter->setBrush(option.palette.brush(group, QPalette::Base));
        // drawRect with a one-pixel pen covers one pixel more than the size given, hence the - 1.
        painter->drawRect(params.thumbX, params.thumbY, thumbW - 1, thumbH - 1);
    }

    // Drawn after the image because these icons lie on top of it.
    drawProgressIcons(painter, params);
    drawIcon(painter, params.editPixmap, params.editRect);

    // The edited task has the accent box behind its caption, so it does not take the selection's
    // text colour even when selected.
    QColor colour = option.palette.color(QPalette::Active, selected && !params.edited ? QPalette::HighlightedText
                                                                                       : QPalette::WindowText);
    // A valid colour from the model overrides the palette; selected items ask for it under a
    // separate role, so the model can supply one that suits the highlight.
    const QVariant custom = index.data(selected ? Qt::UserRole + 1 : Qt::ForegroundRole);
    if (custom.isValid() && custom.canConvert<QColor>()) {
        const QColor c = custom.value<QColor>();
        if (c.isValid())
            colour = c;
    }
    painter->setPen(colour);
    painter->setFont(params.font);
    // Both corners belong to the rectangle, so the - 1 makes it exactly fontHeight high.
    const QRect textRect(QPoint(item.left() + 1, params.thumbY + params.thumbHeight + 4),
                         QPoint(item.right() - 1, params.thumbY + params.thumbHeight + 4 + fontHeight - 1));
    painter->drawText(textRect, Qt::AlignCenter | Qt::AlignTop, params.caption);

    drawFocus(painter, option, item);
    painter->restore();
}

// The edit icon is tested first and so wins where it overlaps a progress icon.
QString TaskPanelDelegate::toolTipAt(const QRect& itemRect, const QAbstractItemView* view, const QModelIndex& index,
                                     const QPoint& pos) const
{
    ThumbPaintParams params(false);
    layoutThumb(itemRect, view, index, params);
    if (params.editRect.contains(pos))
        return tr("Edit this task");
    if (params.profileRect.contains(pos))
        return params.profileToolTip;
    if (params.filterRect.contains(pos))
        return params.filterToolTip;
    if (params.saveRect.contains(pos))
        return params.saveToolTip;
    return QString();
}

// Returns false and shows nothing when no icon lies at pos. Unlike toolTipAt it needs a view that
// is not null, to turn pos from viewport into screen coordinates.
bool TaskPanelDelegate::showToolTip(const QRect& itemRect, QAbstractItemView* view, const QModelIndex& index,
                                    const QPoint& pos)
{
    const QString text = toolTipAt(itemRect, view, index, pos);
    if (text.isEmpty())
        return false;
    QToolTip::showText(view->viewport()->mapToGlobal(pos), text, view);
    return true;
}
