#pragma once

#include <QAction>

// The action class of the task commands and of the main menu's own entries,
// so that a menu can tell its actions apart from those that others add.
class ActionEx : public QAction {
    Q_OBJECT
public:
    ActionEx(const QString& text, QObject* parent);
};
