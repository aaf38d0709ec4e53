/*
 * Takes the parent's font in bold, then raises the style's size hint: with a minimum of 200, a
 * hint of 80 by 20 becomes 200 by 24.
 */
#include "app/QueueEditorTabBar.h"

#include <algorithm>

QueueEditorTabBar::QueueEditorTabBar(QWidget* parent, int minimumTabWidth) : QTabBar(parent), minWidth(minimumTabWidth)
{
    QFont bold = parent != nullptr ? parent->font() : font();
    bold.setWeight(QFont::Bold);
    setFont(bold);
}

QSize QueueEditorTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    size.setWidth(std::max(size.width(), minWidth));
    size.setHeight(size.height() + 4);
    return size;
}
