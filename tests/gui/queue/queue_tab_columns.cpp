// The queue tab's column widths: computed from the table font and the
// queue's size, the input column taking the rest, fitted only while the
// tab is shown.

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include "queue/TaskPanel.h"
#include "queue/support/QueueTabFixture.h"

namespace {

// The helpers read the live table through form, so a test has to build or assign form before it
// calls them. Together they give the width the input column should have: available() minus
// othersWidth().
struct Columns : QueueTabFixture {
    QHeaderView* header() const { return form->taskList->horizontalHeader(); }
    int available() const
    {
        // Room for the sections is the table's width less its frame on both sides, and less the
        // vertical scroll bar only while that bar is visible.
        TaskTableView* t = form->taskList;
        int w = t->width() - 2 * t->frameWidth();
        if (t->verticalScrollBar()->isVisible())
            w -= t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
        return w;
    }
    int othersWidth() const
    {
        int sum = 0;
        // Adds the seven computed columns. Column 2 is skipped because it takes what the others
        // leave, and 8 to 11 because this tab hides them.
        for (int c = 0; c <= 7; ++c)
            if (c != 2)
                sum += header()->sectionSize(c);
        return sum;
    }
};

TEST_F(Columns, TheNumberColumnGrowsWithTheTaskCount)
{
    // 99 is the last two-digit count, so the single task added later makes the number a digit
    // longer.
    for (int i = 0; i < 99; ++i)
        addEmpty();
    make();
    const int with99 = header()->sectionSize(1);
    EXPECT_EQ(with99, form->columnWidth(1));
    addEmpty();
    ASSERT_EQ(rows(), 100);
    // Fits explicitly, so that the width read next belongs to the 100-row queue.
    form->fitColumns();
    const int with100 = header()->sectionSize(1);
    // Both widths carry the same padding, which cancels out in the difference and leaves the
    // advance of one digit.
    EXPECT_EQ(with100 - with99, QFontMetrics(form->taskList->font()).horizontalAdvance(QLatin1Char('8')));
}

TEST_F(Columns, ComputedColumnsFitTheirHeadersAndInputTakesTheRest)
{
    addLoaded();
    addEmpty();
    make();
    const QFontMetrics fm(form->taskList->font());
    // The margin applies on both sides of the text, hence 2 * m below. With a style margin of 2, m
    // is 3 and the padding is 4 + 6 = 10 pixels.
    const int m = form->taskList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, form->taskList) + 1;
    for (int c = 0; c <= 7; ++c) {
        if (c == 2) {
            // Zero stands for "no computed width": the input column is sized from the remaining
            // space instead.
            EXPECT_EQ(form->columnWidth(c), 0);
            continue;
        }
        const QString title = manager->proxy()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Only a lower bound, because a column's contents may need more room than its title.
        EXPECT_GE(header()->sectionSize(c), 4 + 2 * m + fm.horizontalAdvance(title)) << c;
        EXPECT_EQ(header()->sectionSize(c), form->columnWidth(c)) << c;
    }
    EXPECT_EQ(header()->sectionSize(0), 24);
    // The wider of the fullest value and the title decides, both with the same padding.
    EXPECT_EQ(header()->sectionSize(5), std::max(4 + 2 * m + fm.horizontalAdvance(QStringLiteral("100%")),
                                                 4 + 2 * m + fm.horizontalAdvance(QStringLiteral("Quality"))));
    // Columns 8 to 11 belong to other views.
    for (int c = 8; c <= 11; ++c)
        EXPECT_TRUE(form->taskList->isColumnHidden(c)) << c;
    // Input takes the rest of the width.
    EXPECT_EQ(header()->sectionSize(2), available() - othersWidth());
    EXPECT_GE(header()->sectionSize(2), 40);

    // A narrow table: never below 40 pixels.
    form->resize(form->taskPanel()->width() + 245 + othersWidth() / 2, 400);
    // Lets the resize reach the table before its sections are measured.
    QCoreApplication::processEvents();
    EXPECT_GE(header()->sectionSize(2), 40);
}

// Inside the window's queue/editor tab widget: while the "Task" tab is
// shown a resize changes no column; coming back refits them.
TEST_F(Columns, OnlyTheShownTabFitsItsColumns)
{
    addLoaded();
    QTabWidget tabs;
    // Built by hand instead of with make(), since the form has to become a page of this tab
    // widget.
    form.reset(new FiltrationQueueForm);
    tabs.addTab(form.get(), QStringLiteral("All tasks"));
    auto* editor = new QWidget;
    tabs.addTab(editor, QStringLiteral("Task"));
    tabs.resize(1000, 500);
    tabs.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->queueEditorTabWidget(), &tabs);
    ASSERT_TRUE(form->isQueueTabCurrent());
    const int before = header()->sectionSize(2);
    // Proves the columns were fitted at the first size, so that an unchanged width later means the
    // fit was held back.
    ASSERT_EQ(before, available() - othersWidth());

    tabs.setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isQueueTabCurrent());
    tabs.resize(1300, 500);
    // A tab widget lays out only its current page, so the hidden table is widened directly to give
    // it a resize it must ignore.
    form->taskList->resize(form->taskList->width() + 300, form->taskList->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header()->sectionSize(2), before);

    tabs.setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isQueueTabCurrent());
    EXPECT_EQ(header()->sectionSize(2), available() - othersWidth());
    // The window grew by 300 pixels; asking for more than 200 leaves some slack for the layout.
    EXPECT_GT(header()->sectionSize(2), before + 200);
    tabs.removeTab(0);
    // removeTab() leaves the page's parent in place. Without this the local tab widget would
    // delete the form on leaving the test, and the fixture's pointer would delete it a second
    // time.
    form->setParent(nullptr);
}

}  // namespace
