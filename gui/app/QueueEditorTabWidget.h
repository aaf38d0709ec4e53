#pragma once

#include <QTabWidget>

#include <memory>

class QStyle;
class QueueEditorTabBar;

// The tabs "All tasks" (the queue) and "Task" (task panel and editor) along
// the bottom of the main window. It draws in the plain Fusion style of its
// own whatever the application's style, so the two big tabs look the same
// everywhere.
class QueueEditorTabWidget : public QTabWidget {
    Q_OBJECT
public:
    QueueEditorTabWidget(QWidget* parent, int minimumTabWidth);
    ~QueueEditorTabWidget() override;

    // The height the tabs add to the page they hold.
    int additionalHeight() const;
    QueueEditorTabBar* queueEditorTabBar() const { return bar; }

private:
    std::unique_ptr<QStyle> ownStyle;
    QueueEditorTabBar* bar = nullptr;
};
