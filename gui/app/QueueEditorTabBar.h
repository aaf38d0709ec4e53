#pragma once

#include <QTabBar>

// The tab bar of the "All tasks" / "Task" tabs: bold text, tabs at least as
// wide as the task panel and a little taller than the style's.
class QueueEditorTabBar : public QTabBar {
    Q_OBJECT
public:
    QueueEditorTabBar(QWidget* parent, int minimumTabWidth);

    int minimumTabWidth() const { return minWidth; }

protected:
    QSize tabSizeHint(int index) const override;

private:
    int minWidth = 0;
};
