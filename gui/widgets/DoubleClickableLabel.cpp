/*
 * Passes a double click on as a signal, without QLabel's own handling.
 */
#include "widgets/DoubleClickableLabel.h"

DoubleClickableLabel::DoubleClickableLabel(QWidget* parent) : QLabel(parent) {}

void DoubleClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) { emit doubleClicked(event); }
