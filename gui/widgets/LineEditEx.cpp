/*
 * Passes focus and drag events to QLineEdit first and then emits its own signals, so receivers see
 * the state the base class has already updated. An entering drag raises the count, and leaving or
 * dropping lowers it again.
 */
#include "widgets/LineEditEx.h"

LineEditEx::LineEditEx(QWidget* parent) : QLineEdit(parent) {}

void LineEditEx::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focusChanged();
}

void LineEditEx::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged();
}

void LineEditEx::dragEnterEvent(QDragEnterEvent* event)
{
    QLineEdit::dragEnterEvent(event);
    ++m_dragEnterCount;
    emit dragEnterCntChanged();
}

void LineEditEx::dragLeaveEvent(QDragLeaveEvent* event)
{
    QLineEdit::dragLeaveEvent(event);
    --m_dragEnterCount;
    emit dragEnterCntChanged();
}

void LineEditEx::dropEvent(QDropEvent* event)
{
    QLineEdit::dropEvent(event);
    --m_dragEnterCount;
    emit dragEnterCntChanged();
}
