#pragma once

#include <QMap>
#include <QToolButton>

class QAction;
class QActionGroup;
class QMenu;

// A tool button that opens a menu of checkable actions in exclusive groups
// and shows the current action of its default group on its face (icon and
// text plus a suffix). The wheel steps the default group's codes.
class MenuButton : public QToolButton
{
    Q_OBJECT

public:
    struct MenuActionDesc {
        int group = 0;
        int code = 0;
        bool operator<(const MenuActionDesc& o) const { return group != o.group ? group < o.group : code < o.code; }
    };

    explicit MenuButton(QWidget* parent = nullptr);

    // A checkable action in the menu before `before` (null appends), in
    // `group` (-1: the default group), optionally between separators.
    QAction* insertMenuAction(QAction* before, int code, const QString& text, bool separatorBefore = false,
                              bool separatorAfter = false, const QString& iconFile = QString(), int group = -1);
    // The group's current code, -1 when it has none.
    int currentAction(int group = -1) const;
    QAction* actionFor(int code, int group = -1) const;
    void setTextSuffix(const QString& suffix);
    QString textSuffix() const { return m_textSuffix; }
    void setActionsEnabled(const QList<int>& codes, bool enabled, int group = -1);
    void setActionsVisible(const QList<int>& codes, bool visible, int group = -1);
    QMenu* buttonMenu() const { return m_menu; }

    // Set directly by the owner.
    int defaultGroup = 0;
    int signalsHeld = 0;
    bool wheelReversed = false;
    bool wheelEnabled = true;

public slots:
    void setCurrentAction(int code, int group);
    void setCurrentAction(int code);
    void onMenuActionTriggered();

signals:
    void currentChanged(int code, int group);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateButton();
    int groupOf(int group) const { return group == -1 ? defaultGroup : group; }

    QMenu* m_menu = nullptr;
    QMap<QAction*, MenuActionDesc> m_actionDescs;
    QMap<int, QActionGroup*> m_groups;
    QMap<int, int> m_currentCodes;
    QMap<MenuActionDesc, QAction*> m_actions;
    QString m_textSuffix;
};
