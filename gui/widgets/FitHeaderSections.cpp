/*
 * Distributes a view's width over its header sections. Without a resized section it lays out the
 * whole header and gives the stretch column what the others leave. With one it balances the user's
 * change, first against the neighbour and, if that is too narrow, against the other resizable
 * columns. Each resizeSection call that changes a width makes the header emit sectionResized, so a
 * caller reacting to that signal must ignore the nested ones.
 */
#include "widgets/GuiHelpers.h"

#include "widgets/Rounding.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace {

// A column without an entry has a minimum of 40.
int MinimumOf(const QMap<int, int>& minWidths, int column)
{
    return minWidths.value(column, 40);
}

// With 500 available and other columns of 100 and 200, the stretch column gets 200. If its minimum
// is 250, it gets 250 and the widest other column gives up the missing 50, going from 200 to 150.
// A stretch column outside 0 to n-1 leaves only the initial widths applied.
void LayoutColumns(QAbstractItemView* view, QHeaderView* header, int n, bool applyInitial,
                   const QMap<int, int>& initialWidths, const QMap<int, int>& minWidths, int stretchColumn)
{
    // This must come first, because the sums below read the sizes set here.
    if (applyInitial)
        for (auto it = initialWidths.cbegin(); it != initialWidths.cend(); ++it)
            header->resizeSection(it.key(), it.value());
    int available = view->width() - 2 * view->frameWidth();
    if (view->verticalScrollBar() && view->verticalScrollBar()->isVisible())
        available -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    int widest = -1;
    for (int c = 0; c < n; ++c) {
        if (c == stretchColumn)
            continue;
        const int w = header->sectionSize(c);
        available -= w;
        if (widest < 0 || w > header->sectionSize(widest))
            widest = c;
    }
    if (stretchColumn < 0 || stretchColumn >= n)
        return;
    const int m = MinimumOf(minWidths, stretchColumn);
    if (m <= available) {
        header->resizeSection(stretchColumn, available);
    } else {
        header->resizeSection(stretchColumn, m);
        if (widest >= 0)
            header->resizeSection(widest, header->sectionSize(widest) - (m - available));
    }
}

// If a section grows from 100 to 130 beside a neighbour of 80, the neighbour shrinks to 50. A
// section dragged below its own minimum goes back to its old width and the neighbour stays as it
// was.
void FollowUserResize(QHeaderView* header, int n, const QMap<int, int>& minWidths, const HeaderResize& r)
{
    const int s = r.section;
    if (s < 0 || s >= n || n < 2)
        return;
    // The last column has nothing to its right, so it trades with its left neighbour.
    const int neighbour = s == n - 1 ? s - 1 : s + 1;
    const int delta = r.newWidth - r.oldWidth;
    const int neighbourWidth = header->sectionSize(neighbour) - delta;
    if (neighbourWidth >= MinimumOf(minWidths, neighbour)) {
        if (r.newWidth < MinimumOf(minWidths, s))
            header->resizeSection(s, r.oldWidth);
        else
            header->resizeSection(neighbour, neighbourWidth);
        return;
    }
    // The neighbour cannot give enough: every other resizable column gives
    // in proportion to its width, none below its minimum.
    struct Column {
        int index;
        int width;
    };
    std::vector<Column> columns;
    long long total = 0, spare = 0;
    for (int c = 0; c < n; ++c) {
        if (c == s || header->sectionResizeMode(c) == QHeaderView::Fixed)
            continue;
        const int w = header->sectionSize(c);
        columns.push_back({c, w});
        total += w;
        spare += w - MinimumOf(minWidths, c);
    }
    if (columns.empty() || total <= 0)
        return;
    // The columns never give more than they hold above their minimums, even if the section grew by
    // more.
    const long long take = std::min<long long>(delta, spare);
    const long long target = total - take;
    // Narrow columns go first, so that what a minimum adds to them is taken from the wider ones
    // after them.
    std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) {
        return a.width != b.width ? a.width < b.width : a.index < b.index;
    });
    long long running = 0, given = 0;
    for (const Column& c : columns) {
        running += c.width;
        // Rounding the running sum rather than each width keeps errors from piling up. Widths 50,
        // 100 and 250 with 120 to give have a target of 280: the first would get 35 but is held at
        // 40, the second gets 105 - 40 = 65 and the third 280 - 105 = 175.
        const float share = float(running) / float(total) * float(target);
        int width = int(RoundHalfAway(share) - given);
        width = std::max(width, MinimumOf(minWidths, c.index));
        header->resizeSection(c.index, width);
        given += width;
    }
}

} // namespace

void FitHeaderSections(QAbstractItemView* view, QHeaderView* header, bool applyInitial,
                       const QMap<int, int>& initialWidths, const QMap<int, int>& minWidths, int stretchColumn,
                       const HeaderResize& resize)
{
    if (!view || !header)
        return;
    // The earlier state is put back at the end, so a caller that had already switched updates off
    // keeps them off.
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    // Sections 0 to n-1 are taken as the visible ones, which requires hidden sections to have the
    // highest indexes.
    const int n = header->count() - header->hiddenSectionCount();
    if (resize.section < 0)
        LayoutColumns(view, header, n, applyInitial, initialWidths, minWidths, stretchColumn);
    else
        FollowUserResize(header, n, minWidths, resize);
    view->setUpdatesEnabled(updates);
}
