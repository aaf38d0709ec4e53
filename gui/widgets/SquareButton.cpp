/*
 * Keeps a button in step with an action through two stored connections, one for each direction.
 */
#include "widgets/SquareButton.h"

#include <QAction>
#include <QStyleOptionButton>
#include <QStylePainter>

SquareButton::SquareButton(QWidget* parent) : QPushButton(parent) {}

void SquareButton::setAction(QAction* action)
{
    if (action == m_action)
        return;
    // Both old links are cut first, or the former action would still fire on clicks. A null action
    // leaves the button's last text and icon standing.
    disconnect(m_changedConnection);
    disconnect(m_clickedConnection);
    m_action = action;
    if (!action)
        return;
    m_changedConnection = connect(action, &QAction::changed, this, &SquareButton::actionChanged);
    // The button fires the action's signal itself, so that the action's
    // checked state stays the owner's business.
    m_clickedConnection = connect(this, &QPushButton::clicked, action, &QAction::triggered);
    actionChanged();
}

void SquareButton::setActionSyncParams(ActionSyncParam params)
{
    m_syncParams = params;
    actionChanged();
}

void SquareButton::actionChanged()
{
    if (!m_action)
        return;
    if (m_syncParams & SyncText)
        setText(m_action->text());
    if (m_syncParams & SyncIcon)
        setIcon(m_action->icon());
    if (m_syncParams & SyncEnabled)
        setEnabled(m_action->isEnabled());
    if (m_syncParams & SyncCheckable)
        setCheckable(m_action->isCheckable());
    if (m_syncParams & SyncToolTip)
        setToolTip(m_action->toolTip());
    // Comes after setCheckable(), since a button that is not checkable ignores setChecked().
    // Setting the state emits no clicked(), so it cannot trigger the action.
    if (isCheckable() && (m_syncParams & SyncChecked))
        setChecked(m_action->isChecked());
}

void SquareButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Set on the local option just for this paint, so isFlat() keeps its own value.
    option.features |= QStyleOptionButton::Flat;
    painter.drawControl(QStyle::CE_PushButton, option);
}
