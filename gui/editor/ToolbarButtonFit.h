#pragma once

class QAbstractButton;
class QWidget;

// Widens a toolbar button placed by position to its content (icon and
// text in the current font) when the form's width is too small, and the
// widget holding the buttons with it.
void FitButtonToContent(QAbstractButton* button, QWidget* buttonsWidget);
