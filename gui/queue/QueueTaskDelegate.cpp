/*
 * Works out where a task's small status icons go and then paints them. The layout step loads the
 * pixmaps and fills rectangles and tool tips in a parameter struct, which the drawing step reads
 * without touching the task. Layout must therefore run first, with a fresh struct, since entries
 * it skips are left as they were.
 */
#include "queue/QueueTaskDelegate.h"

#include <QPainter>
#include <algorithm>

#include "tasks/OutputImage.h"
#include "tasks/QueueTask.h"
#include "widgets/GuiHelpers.h"

QueueTaskDelegate::QueueTaskDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void QueueTaskDelegate::layoutProgressIcons(QueueTask* task, int kind, int& x, int right, int y, bool topAligned,
                                            ProgressIconsPaintParams& params)
{
    if (task == nullptr)
        return;
    float p = 0.0f;
    float f = 0.0f;
    // Both tool tips are filled whatever the kind, even for an icon that is not laid out.
    task->GetProgressStatus(p, f, params.profileToolTip, params.filterToolTip);

    struct Place {
        QPixmap* pixmap;
        QRect* rect;
    };
    Place places[2];
    int count = 0;
    if (kind == 0 || kind == 2) {
        params.profileIconPath = ProgressIconPath(QStringLiteral("b"), double(p));
        // A missing icon still takes its 18 pixel slot for kinds 0 and 1, which keeps columns
        // aligned between tasks; kind 2 closes the gap.
        if (!params.profileIconPath.isEmpty())
            params.profilePixmap.load(params.profileIconPath);
        else if (kind != 2)
            x += 18;
        places[count++] = {&params.profilePixmap, &params.profileRect};
    }
    if (kind == 1 || kind == 2) {
        params.filterIconPath = ProgressIconPath(QStringLiteral("y"), double(f));
        if (!params.filterIconPath.isEmpty())
            params.filterPixmap.load(params.filterIconPath);
        else if (kind != 2)
            x += 18;
        places[count++] = {&params.filterPixmap, &params.filterRect};
    }
    for (int i = 0; i < count; ++i) {
        const QPixmap& pixmap = *places[i].pixmap;
        if (pixmap.isNull())
            continue;
        const int top = topAligned ? y : y - pixmap.height();
        // Clips the icon at the right edge: with x = 100 and right = 109, a 16 pixel icon gets 10.
        // Past the edge the width is zero or less, and drawIcon() skips it.
        const int width = std::min(pixmap.width(), right - x + 1);
        *places[i].rect = QRect(x, top, width, pixmap.height());
        x += 18;
    }
    if (kind == 1 || kind == 2) {
        OutputImage* out = task->outputImage();
        SaveStatusIconAndText(task->State() == DoneAndSaved, out->autoSaveOn(), task->HasSrcImage(),
                              out->isSaving(), task->animationPhase(), params.saveIconPath, params.saveToolTip);
        if (!params.saveIconPath.isEmpty()) {
            params.savePixmap.load(params.saveIconPath);
            const int top = topAligned ? y : y - params.savePixmap.height();
            const int width = std::min(params.savePixmap.width(), right - x + 1);
            // The save icon sits one pixel left of its slot. For kind 1 with x = 10 and no filter
            // icon, the slot starts at 28, the icon at 27, and x ends at 46.
            params.saveRect = QRect(x - 1, top, width, params.savePixmap.height());
            x += 18;
        } else if (kind != 2) {
            x += 18;
        }
    }
}

void QueueTaskDelegate::drawProgressIcons(QPainter* painter, const ProgressIconsPaintParams& params)
{
    drawIcon(painter, params.profilePixmap, params.profileRect);
    drawIcon(painter, params.filterPixmap, params.filterRect);
    drawIcon(painter, params.savePixmap, params.saveRect);
}

void QueueTaskDelegate::drawIcon(QPainter* painter, const QPixmap& pixmap, const QRect& rect)
{
    // A default QRect has its right edge left of its left edge, so icons never laid out are
    // skipped too.
    if (pixmap.isNull() || rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    // The source area has the size of the target, so a clipped icon is cut off on the right rather
    // than squeezed.
    painter->drawPixmap(rect, pixmap, QRect(0, 0, rect.width(), rect.height()));
}
