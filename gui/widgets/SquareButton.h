#pragma once

#include <QPointer>
#include <QPushButton>

class QAction;

// A push button that mirrors a QAction (text, icon, enabled state, tool
// tip, checkable and checked, as chosen by its sync flags) and always
// paints itself flat. A click emits the action's triggered(bool) with the
// button's checked state; it neither calls QAction::trigger nor changes the
// action's own checked state.
class SquareButton : public QPushButton
{
    Q_OBJECT

public:
    enum ActionSyncFlag {
        SyncText = 0x01,
        SyncIcon = 0x02,
        SyncEnabled = 0x04,
        SyncToolTip = 0x08,
        SyncCheckable = 0x10,
        SyncChecked = 0x20,
    };
    Q_DECLARE_FLAGS(ActionSyncParam, ActionSyncFlag)

    explicit SquareButton(QWidget* parent = nullptr);

    QAction* action() const { return m_action; }
    void setAction(QAction* action);
    ActionSyncParam actionSyncParams() const { return m_syncParams; }
    void setActionSyncParams(ActionSyncParam params);

public slots:
    void actionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QAction> m_action;
    QMetaObject::Connection m_changedConnection;
    QMetaObject::Connection m_clickedConnection;
    ActionSyncParam m_syncParams = ActionSyncParam(0x3f);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SquareButton::ActionSyncParam)
