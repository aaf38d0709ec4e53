#pragma once

class QWidget;

// Give any widget the look of a link: the application style's link colours
// as its window-text colours, and an underlined font.
void SetLinkPalette(QWidget* widget);
void SetFontUnderline(QWidget* widget, bool on);
