/*
 * Checks how the queue's task table draws its rows and answers tool tip requests. Tasks are put
 * into the wanted state by the fixture without running a job, then reach the delegates through the
 * model and its sorted proxy. The first tests call the layout functions directly and compare
 * rectangles, and the tool tip tests aim at those same rectangles. The last two show a real table,
 * grab its viewport and compare pixels, so they need the events processed before the grab.
 */
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSet>

#include "shell/AppResources.h"
#include "queue/QueueTaskDelegate.h"
#include "queue/TaskListDelegate.h"
#include "queue/TaskTableView.h"
#include "queue/support/TaskStates.h"

namespace {

using Params = QueueTaskDelegate::ProgressIconsPaintParams;

// Adds nothing to the fixture; the type gives these tests their own suite name.
struct ListDelegate : TaskStatesFixture {};

bool Valid(const QRect& r)
{
    // QRect's right() is left + width - 1, so a rectangle one pixel wide has right equal to left
    // and still counts. A default QRect has -1 for both right and bottom and does not, which is
    // how an icon that was not laid out shows up.
    return r.right() >= r.left() && r.bottom() >= r.top();
}

// layoutProgressIcons() takes x by reference, moves it past the room it used and fills in a
// rectangle for each icon that is shown. The table runs three task states through the three kinds
// of place.
TEST_F(ListDelegate, IconLayoutTable)
{
    QueueTask* saved = addLoaded();
    ASSERT_TRUE(makeDone(saved, true));
    ASSERT_EQ(saved->State(), DoneAndSaved);
    QueueTask* pending = addLoaded();  // Auto Profile scheduled: the hole icon
    QueueTask* empty = addEmpty();

    const int left = 100;
    // The icons start two pixels inside the cell, here at 102.
    const int x0 = left + 2;
    const int top = 10;
    // finalX is where x must end up; the three flags tell which rectangles must be valid.
    struct Case {
        const char* name;
        QueueTask* task;
        int kind;
        int right;
        int finalX;
        bool profile, filter, save;
    };
    // With 18 pixels to a slot and a start at 102, one slot ends at 120, two at 138 and three at
    // 156. The empty task in kind 2 uses none and x stays at 102.
    const Case cases[] = {
        // Table, profile column: a missing icon still takes its 18 pixels.
        {"kind 0, no profile icon", empty, 0, 400, x0 + 18, false, false, false},
        {"kind 0, profile ready", saved, 0, 400, x0 + 18, true, false, false},
        {"kind 0, scheduled", pending, 0, 400, x0 + 18, true, false, false},
        // Table, output column: always two slots.
        {"kind 1, nothing to show", empty, 1, 400, x0 + 36, false, false, false},
        {"kind 1, saved", saved, 1, 400, x0 + 36, false, true, true},
        {"kind 1, scheduled", pending, 1, 400, x0 + 36, false, true, false},
        // Panel: missing icons take no room.
        {"kind 2, nothing", empty, 2, 400, x0, false, false, false},
        {"kind 2, saved", saved, 2, 400, x0 + 54, true, true, true},
        {"kind 2, scheduled", pending, 2, 400, x0 + 36, true, true, false},
    };
    for (const Case& c : cases) {
        // Made afresh for each case, so a rectangle from the case before cannot pass for a new
        // one.
        Params p;
        int x = x0;
        QueueTaskDelegate::layoutProgressIcons(c.task, c.kind, x, c.right, top, true, p);
        EXPECT_EQ(x, c.finalX) << c.name;
        EXPECT_EQ(Valid(p.profileRect), c.profile) << c.name;
        EXPECT_EQ(Valid(p.filterRect), c.filter) << c.name;
        EXPECT_EQ(Valid(p.saveRect), c.save) << c.name;
        if (c.profile) {
            EXPECT_EQ(p.profileRect.topLeft(), QPoint(x0, top)) << c.name;
        }
    }

    // Positions: the save icon sits one pixel left of its slot.
    Params p;
    int x = x0;
    QueueTaskDelegate::layoutProgressIcons(saved, 1, x, 400, top, true, p);
    EXPECT_EQ(p.filterRect.left(), x0);
    // The save slot starts at 102 + 18 = 120, and the icon is drawn from 119.
    EXPECT_EQ(p.saveRect.left(), x0 + 18 - 1);
    EXPECT_EQ(p.saveRect.size(), p.savePixmap.size());
    EXPECT_EQ(p.saveToolTip, QStringLiteral("Output image is saved"));
    // Bottom alignment puts the icons' bottom edge on y.
    Params b;
    // x was moved by the call before and has to be set back before each layout.
    x = x0;
    QueueTaskDelegate::layoutProgressIcons(saved, 2, x, 400, 50, false, b);
    // With the top flag false, y is the first row below the icons. For y = 50 the last icon row is
    // 49, because bottom() is inclusive.
    EXPECT_EQ(b.profileRect.bottom(), 50 - 1);
    EXPECT_EQ(b.saveRect.top(), 50 - b.savePixmap.height());

    // Narrow columns cut the icons at the right edge; no width, no icon.
    Params n;
    x = x0;
    QueueTaskDelegate::layoutProgressIcons(saved, 1, x, x0 + 5, top, true, n);
    // The right edge is inclusive: from x0 to x0 + 5 there is room for six pixels, or fewer if the
    // pixmap itself is narrower.
    EXPECT_EQ(n.filterRect.width(), std::min(6, n.filterPixmap.width()));
    EXPECT_FALSE(Valid(n.saveRect));  // x0 + 17 > right
    Params z;
    x = x0;
    // A right edge one pixel before the start leaves no width. The icon gets no valid rectangle,
    // yet x still moves on by its slot, so what follows keeps its place.
    QueueTaskDelegate::layoutProgressIcons(saved, 0, x, x0 - 1, top, true, z);
    EXPECT_FALSE(Valid(z.profileRect));
    EXPECT_EQ(x, x0 + 18);
    // An invalid rectangle draws nothing.
    QImage canvas(40, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter is destroyed at the end of this scope, before the image is read.
        QPainter painter(&canvas);
        QueueTaskDelegate::drawIcon(&painter, z.profilePixmap, QRect(5, 5, 0, 10));
    }
    EXPECT_EQ(canvas.pixel(5, 5), QColor(Qt::white).rgb());
}

// toolTipAt() gets just the index, the cell and a point, so it has to find the icons where the
// layout puts them. The test repeats that layout for the same cell to know where to point.
TEST_F(ListDelegate, ToolTipsOverIconsAndGaps)
{
    QueueTask* saved = addLoaded();
    ASSERT_TRUE(makeDone(saved, true));
    const QModelIndex out = proxyIndex(saved, 7);
    const QRect cell(200, 20, 160, 22);
    int x = cell.left() + 2;
    Params p;
    // The cell spans rows 20 to 41, so the icons' top is 20 + (41 - 20 - 15) / 2 = 23. They start
    // at x = 202, and x ends at 238, behind two slots.
    QueueTaskDelegate::layoutProgressIcons(saved, 1, x, cell.right(), cell.top() + (cell.bottom() - cell.top() - 15) / 2,
                                           true, p);
    ASSERT_TRUE(Valid(p.saveRect));
    EXPECT_EQ(TaskListDelegate::toolTipAt(out, cell, p.saveRect.center()), QStringLiteral("Output image is saved"));
    EXPECT_EQ(TaskListDelegate::toolTipAt(out, cell, p.filterRect.center()), QStringLiteral("Output image is ready"));
    // Past the icons (and in any gap between them) there is no tip.
    EXPECT_TRUE(TaskListDelegate::toolTipAt(out, cell, QPoint(x + 4, p.saveRect.center().y())).isEmpty());
    // There is a gap only if the filter icon is narrower than 17 pixels: it starts at 202 and the
    // save icon at 219. With a wider icon there is nothing to check.
    if (p.filterRect.right() + 1 < p.saveRect.left()) {
        EXPECT_TRUE(TaskListDelegate::toolTipAt(out, cell, QPoint(p.filterRect.right() + 1, p.saveRect.center().y()))
                        .isEmpty());
    }

    // Column 1: the auto-remove icon only for tasks marked for it.
    const QModelIndex number = proxyIndex(saved, 1);
    const QRect numberCell(20, 20, 60, 22);
    TaskListDelegate::AutoRemoveIconParams none;
    // The task is not marked yet: the pixmap stays null, and the point near the right edge has no
    // tip.
    TaskListDelegate::layoutAutoRemoveIcon(saved, numberCell.right(), numberCell.top(), numberCell.height(), none);
    EXPECT_TRUE(none.pixmap.isNull());
    EXPECT_TRUE(TaskListDelegate::toolTipAt(number, numberCell, QPoint(numberCell.right() - 8, 30)).isEmpty());
    OutputImage::SaveParams params;
    params.autoRemove = true;
    params.autoRemoveSet = true;
    saved->outputImage()->setSaveParams(params);
    TaskListDelegate::AutoRemoveIconParams ar;
    TaskListDelegate::layoutAutoRemoveIcon(saved, numberCell.right(), numberCell.top(), numberCell.height(), ar);
    ASSERT_FALSE(ar.pixmap.isNull());
    // The icon keeps two pixels free at the right. The cell's last column is 79, so a pixmap 16
    // pixels wide would cover columns 61 to 76. Vertically it is centred.
    EXPECT_EQ(ar.rect, QRect(numberCell.right() - ar.pixmap.width() - 2,
                             numberCell.top() + (numberCell.height() - ar.pixmap.height()) / 2, ar.pixmap.width(),
                             ar.pixmap.height()));
    EXPECT_EQ(TaskListDelegate::toolTipAt(number, numberCell, ar.rect.center()),
              QStringLiteral("The task will be automatically removed from the list after the task is completed and "
                             "output image is saved"));

    // Through the table's request signal.
    TaskTableView table;
    TaskListDelegate delegate;
    table.setModel(manager->proxy());
    table.setItemDelegate(&delegate);
    QObject::connect(&table, &TaskTableView::toolTipRequested, &delegate, &TaskListDelegate::onToolTipRequested);
    table.resize(900, 200);
    table.show();
    // The cell's place in the real table differs from the made-up one above, so the icons are laid
    // out again from it.
    const QRect r = table.visualRect(out);
    int tx = r.left() + 2;
    Params q;
    QueueTaskDelegate::layoutProgressIcons(saved, 1, tx, r.right(), r.top() + (r.bottom() - r.top() - 15) / 2, true, q);
    // The slot reports through this reference whether it showed a tip. It is set back to false
    // before the second request so that the first answer cannot carry over.
    bool handled = false;
    emit table.toolTipRequested(&table, out, q.saveRect.center(), handled);
    EXPECT_TRUE(handled);
    handled = false;
    emit table.toolTipRequested(&table, out, QPoint(tx + 4, q.saveRect.center().y()), handled);
    EXPECT_FALSE(handled);
}

TEST_F(ListDelegate, TheEditedRowIsFramedInTheAccentColour)
{
    QueueTask* first = addLoaded();
    QueueTask* edited = addLoaded();
    addEmpty();
    setEdited(edited);
    TaskTableView table;
    TaskListDelegate delegate;
    table.setModel(manager->proxy());
    table.setItemDelegate(&delegate);
    // Hides columns 8 to 11, which leaves column 7 as the last visible one, where the right side
    // of the frame is expected.
    for (int c = 8; c < 12; ++c)
        table.setColumnHidden(c, true);
    table.resize(1000, 200);
    table.show();
    QCoreApplication::processEvents();
    // The viewport is grabbed rather than the table, so that visualRect() coordinates can be used
    // on the picture as they are. RGB32 gives opaque pixels that compare directly with
    // QColor::rgb().
    const QImage shot = table.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb accent = QColor(255, 137, 77).rgb();
    // Pins the colour itself, so that a changed constant fails here and not in the pixel checks
    // below.
    ASSERT_EQ(AccentColor.rgb(), accent);

    // Searches the whole row, from the left of column 0 to the right of column 7, for a single
    // accent pixel.
    const auto rowHasAccent = [&](int row) {
        const QRect r = table.visualRect(manager->proxy()->index(row, 0))
                            .united(table.visualRect(manager->proxy()->index(row, 7)));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixel(x, y) == accent)
                    return true;
        return false;
    };
    const int er = proxyIndex(edited).row();
    // First, middle and last column: the top and bottom lines must run through the whole row.
    // Sampling at mid-cell keeps clear of the side lines.
    for (int c : {0, 3, 7}) {
        const QRect cell = table.visualRect(manager->proxy()->index(er, c));
        const int mid = cell.left() + cell.width() / 2;
        EXPECT_EQ(shot.pixel(mid, cell.top() + 1), accent) << "top line, column " << c;
        EXPECT_EQ(shot.pixel(mid, cell.bottom()), accent) << "bottom line, column " << c;
    }
    const QRect c0 = table.visualRect(manager->proxy()->index(er, 0));
    // The left line lies two pixels inside column 0, while the right line is on the very last
    // pixel column of column 7.
    EXPECT_EQ(shot.pixel(c0.left() + 2, c0.top() + c0.height() / 2), accent);
    const QRect c7 = table.visualRect(manager->proxy()->index(er, 7));
    EXPECT_EQ(shot.pixel(c7.right(), c7.top() + c7.height() / 2), accent);
    EXPECT_FALSE(rowHasAccent(proxyIndex(first).row()));
    EXPECT_FALSE(rowHasAccent(2));
}

// A selected row is written in the selection's text colour in every
// column, whatever colour the row's status has on a plain row: the amber of
// "ready (small area)" and the red of "auto profile failed" on the
// selection's blue cannot be read.
TEST_F(ListDelegate, SelectedRowsUseTheSelectionTextColour)
{
    QueueTask* small = addLoaded();
    ASSERT_TRUE(giveProfile(small));
    // With a profile built, result 3 is worded "ready (small area)".
    small->setProfilingResult(3);
    QueueTask* failed = addLoaded();
    // The pending flag is cleared first, so that result 1 is shown as a failure.
    failed->pendingAutoProfile = false;
    failed->setProfilingResult(1);
    manager->model()->refreshTask(failed);
    QueueTask* plain = addLoaded();
    ASSERT_TRUE(giveProfile(plain));
    plain->setProfilingResult(3);
    // The results were set on the tasks directly; the refresh passes the change on to the views.
    manager->model()->refreshTask(small);
    manager->model()->refreshTask(plain);
    // If the wording were different, the colour checks below would be looking at another status.
    ASSERT_EQ(proxyIndex(small, 4).data().toString(), QStringLiteral("ready (small area)"));
    ASSERT_EQ(proxyIndex(failed, 4).data().toString(), QStringLiteral("auto profile failed"));

    TaskTableView table;
    TaskListDelegate delegate;
    table.setModel(manager->proxy());
    table.setItemDelegate(&delegate);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    // In this mode the second selectRow() adds to the first instead of replacing it.
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    for (int c = 8; c < 12; ++c)
        table.setColumnHidden(c, true);
    table.setColumnWidth(4, 200);
    table.resize(1200, 200);
    table.selectRow(proxyIndex(small).row());
    table.selectRow(proxyIndex(failed).row());
    table.show();
    QCoreApplication::processEvents();
    const QImage shot = table.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette palette = table.palette();
    const QColor selectedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor selection = palette.color(QPalette::Active, QPalette::Highlight);
    // With equal colours the text could not be told from its background.
    ASSERT_NE(selectedText, selection);

    // The text's pixels: those far from the cell's background.
    const auto textColours = [&](QueueTask* task, int column) {
        const QRect cell = table.visualRect(proxyIndex(task, column)).adjusted(2, 3, -2, -3);
        const QRgb background = shot.pixel(cell.right() - 1, cell.top());
        QSet<QRgb> colours;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left() + 40; x <= cell.right(); ++x)
                if (qAbs(qGray(shot.pixel(x, y)) - qGray(background)) > 60)
                    colours.insert(shot.pixel(x, y));
        return colours;
    };
    // Sums the differences of the three channels. Ten off in each gives 30 and is near; fifteen
    // off in each gives 45 and is not.
    const auto near = [](QRgb a, const QColor& b) {
        return qAbs(qRed(a) - b.red()) + qAbs(qGreen(a) - b.green()) + qAbs(qBlue(a) - b.blue()) < 40;
    };
    struct Cell {
        const char* name;
        QueueTask* task;
        int column;
    } selectedCells[] = {{"small area", small, 4}, {"auto profile failed", failed, 4}};
    for (const Cell& c : selectedCells) {
        const QSet<QRgb> colours = textColours(c.task, c.column);
        // Without any text pixels the loop below would have nothing to reject.
        ASSERT_FALSE(colours.isEmpty()) << c.name;
        // Smoothed edges blend text and background, so not every pixel has to match; one near the
        // selection's text colour is enough.
        int inSelectionColour = 0;
        for (QRgb rgb : colours) {
            EXPECT_FALSE(near(rgb, QColor(255, 221, 80))) << c.name << ": amber text";
            EXPECT_FALSE(near(rgb, QColor(255, 147, 147))) << c.name << ": light red text";
            EXPECT_FALSE(near(rgb, QColor(255, 6, 5))) << c.name << ": red text";
            if (near(rgb, selectedText))
                ++inSelectionColour;
        }
        EXPECT_GT(inSelectionColour, 0) << c.name;
    }
    // A plain row keeps its status background.
    const QRect plainCell = table.visualRect(proxyIndex(plain, 4));
    // This row has the same result 3 as the selected one and differs in not being selected. The
    // sample is taken at the right end of the cell, away from the text.
    EXPECT_TRUE(near(shot.pixel(plainCell.right() - 2, plainCell.center().y()), QColor(255, 221, 80)));
}

}  // namespace
