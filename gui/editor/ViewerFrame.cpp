/*
 * Turns QFrame's event handlers into signals: paints and resizes get the base handling first,
 * while a press is offered to receivers first and is accepted whatever they answer.
 */
#include "editor/ViewerFrame.h"

#include <QMouseEvent>
#include <QResizeEvent>

ViewerFrame::ViewerFrame(QWidget* parent) : QFrame(parent) {}

void ViewerFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    emit painted(this);
}

void ViewerFrame::mousePressEvent(QMouseEvent* event)
{
    bool handled = false;
    emit mousePressed(this, event, handled);
    if (!handled)
        QFrame::mousePressEvent(event);
    event->accept();
}

void ViewerFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    emit resized();
    event->accept();
}
