/*
 * Passes text and parent to QAction, whose behaviour stays unchanged.
 */
#include "widgets/ActionEx.h"

ActionEx::ActionEx(const QString& text, QObject* parent)
    : QAction(text, parent)
{
}
