#pragma once
// The task panel's thumbnail list: tracks the item under the mouse, turns a
// left click on its edit icon into editAreaClicked, keeps a shown tool tip
// fresh while the mouse rests and reports changes of its visible area.

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>

class TaskPanelDelegate;

class TaskPanelListView : public QListView {
    Q_OBJECT
public:
    explicit TaskPanelListView(QWidget* parent = nullptr);

    void setEditMode(bool on);
    bool isInEditArea(const QPoint& point, const QModelIndex& index) const;
    void updateHover();
    void checkVisibleArea();
    QStyleOptionViewItem viewOptions() const;
    QModelIndex hoverIndex() const { return hover; }

signals:
    void visibleAreaChanged();
    void editAreaClicked(const QModelIndex& index);

public slots:
    void onEditedTaskChanged();
    void onRefreshToolTipTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TaskPanelDelegate* panelDelegate() const;
    QPoint cursorInViewport() const;

    int lastWidth = -1;
    int lastHeight = -1;
    int lastHScroll = -1;
    int lastVScroll = -1;
    QPersistentModelIndex hover;
    QPersistentModelIndex pressed;
    QPoint toolTipGlobalPos;
    QPersistentModelIndex toolTipIndex;
};
