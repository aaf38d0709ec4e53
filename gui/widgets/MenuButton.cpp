/*
 * Keeps a menu of grouped actions in step with the current code of each group. A menu click, a
 * wheel step and a call from outside all end in setCurrentAction, which records the code, checks
 * the action, refreshes the face and emits currentChanged. Two maps link actions and their group
 * and code in both directions, and insertMenuAction fills both.
 */
#include "widgets/MenuButton.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QWheelEvent>

#include "widgets/GuiHelpers.h"

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent)
{
    m_menu = new QMenu(this);
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QAction* MenuButton::insertMenuAction(QAction* before, int code, const QString& text, bool separatorBefore,
                                      bool separatorAfter, const QString& iconFile, int group)
{
    // The default group is resolved now, so changing defaultGroup later does not move actions
    // already inserted.
    group = groupOf(group);
    QAction* action = new QAction(text, m_menu);
    action->setCheckable(true);
    // A reference into the map: a missing entry starts as null, and the group created below is
    // stored through it.
    QActionGroup*& actionGroup = m_groups[group];
    if (!actionGroup) {
        actionGroup = new QActionGroup(this);
        actionGroup->setExclusive(true);
    }
    actionGroup->addAction(action);
    if (!iconFile.isEmpty())
        action->setIcon(QIcon(iconFile));
    // All three insertions go before the same action, so they end up in the order separator,
    // action, separator.
    if (separatorBefore)
        m_menu->insertSeparator(before);
    m_menu->insertAction(before, action);
    if (separatorAfter)
        m_menu->insertSeparator(before);
    connect(action, &QAction::triggered, this, &MenuButton::onMenuActionTriggered);
    const MenuActionDesc desc{group, code};
    m_actionDescs.insert(action, desc);
    m_actions.insert(desc, action);
    return action;
}

int MenuButton::currentAction(int group) const { return m_currentCodes.value(groupOf(group), -1); }

QAction* MenuButton::actionFor(int code, int group) const
{
    return m_actions.value(MenuActionDesc{groupOf(group), code}, nullptr);
}

// A code without an action in the group is ignored, and the current code stays as it was.
void MenuButton::setCurrentAction(int code, int group)
{
    group = groupOf(group);
    QAction* action = m_actions.value(MenuActionDesc{group, code}, nullptr);
    if (!action)
        return;
    const int previous = m_currentCodes.value(group, -1);
    // Tells a group without a current code from one whose code is -1, so a first selection is
    // reported as well.
    const bool hadCurrent = m_currentCodes.contains(group);
    m_currentCodes[group] = code;
    // setChecked does not emit triggered, so this does not come back through
    // onMenuActionTriggered. The exclusive group unchecks the previous action.
    action->setChecked(true);
    updateButton();
    // The state is complete before the signal, so receivers can read the new code. While
    // signalsHeld is nonzero the signal is dropped, not sent later.
    if ((!hadCurrent || previous != code) && signalsHeld == 0)
        emit currentChanged(code, group);
}

void MenuButton::setCurrentAction(int code) { setCurrentAction(code, defaultGroup); }

void MenuButton::setTextSuffix(const QString& suffix)
{
    m_textSuffix = suffix;
    updateButton();
}

void MenuButton::setActionsEnabled(const QList<int>& codes, bool enabled, int group)
{
    group = groupOf(group);
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        if (it.key().group == group && codes.contains(it.key().code))
            it.value()->setEnabled(enabled);
}

void MenuButton::setActionsVisible(const QList<int>& codes, bool visible, int group)
{
    group = groupOf(group);
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        if (it.key().group == group && codes.contains(it.key().code))
            it.value()->setVisible(visible);
    // Hiding items can leave separators at the ends or next to each other, so they are worked out
    // again.
    HideRedundantSeparators(m_menu);
}

void MenuButton::onMenuActionTriggered()
{
    // Relies on sender(), so a direct call that no action triggered does nothing.
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action || !m_actionDescs.contains(action))
        return;
    const MenuActionDesc desc = m_actionDescs.value(action);
    setCurrentAction(desc.code, desc.group);
}

// Only the default group shows on the face; without a current action there, just the suffix
// remains.
void MenuButton::updateButton()
{
    QAction* action = nullptr;
    if (m_currentCodes.contains(defaultGroup))
        action = m_actions.value(MenuActionDesc{defaultGroup, m_currentCodes.value(defaultGroup)}, nullptr);
    if (action) {
        setIcon(action->icon());
        setText(action->text() + m_textSuffix);
    } else {
        setIcon(QIcon());
        setText(m_textSuffix);
    }
}

void MenuButton::wheelEvent(QWheelEvent* event)
{
    if (!wheelEnabled || defaultGroup == -1 || !m_currentCodes.contains(defaultGroup)) {
        // An ignored event goes on to the parent, so a surrounding scroll area can still scroll.
        event->ignore();
        return;
    }
    event->accept();
    const int c = m_currentCodes.value(defaultGroup);
    const QPoint delta = event->angleDelta();
    // Falls back to the horizontal delta when the vertical one is zero.
    const bool up = (delta.y() != 0 ? delta.y() : delta.x()) > 0;
    // Wheel up raises the code unless reversed. With codes 0 to 2 and 2 current, another step up
    // asks for 3, which has no action, so the selection stops there without wrapping.
    if (wheelReversed == up)
        setCurrentAction(c - 1);
    else
        setCurrentAction(c + 1);
}
