/*
 * Grows a button that is too narrow, never shrinking it, and then its container's minimum width.
 */
#include "editor/ToolbarButtonFit.h"

#include "widgets/GuiHelpers.h"

#include <QAbstractButton>
#include <QWidget>

#include <algorithm>

void FitButtonToContent(QAbstractButton* button, QWidget* buttonsWidget)
{
    const int needed = ButtonContentWidth(button) + 8;
    if (needed <= button->width())
        return;
    button->resize(needed, button->height());
    // A button at x = 4 needing 128 gives 136.
    const int right = button->x() + needed + 4;
    if (buttonsWidget && buttonsWidget->minimumWidth() < right)
        buttonsWidget->setMinimumWidth(right);
}
