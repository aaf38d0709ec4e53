/*
 * Shows gOptions->smartProfileKind as three radio buttons and writes it back only on OK, so Cancel
 * leaves it unchanged.
 */
#include "dialogs/SmartProfileOptionsDialog.h"

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "widgets/GuiHelpers.h"

SmartProfileOptionsDialog::SmartProfileOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    ApplySmallFont(this, 127);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    // Follows the font call because sizeHint() depends on the font.
    setFixedSize(width() + 50, sizeHint().height());
    loadControls();
}

void SmartProfileOptionsDialog::loadControls()
{
    // Missing options, or a kind other than 1 and 2, select the automatic choice.
    const int kind = gOptions != nullptr ? gOptions->smartProfileKind : 0;
    if (kind == 1)
        smartPreferAPRB->setChecked(true);
    else if (kind == 2)
        smartPreferAMRB->setChecked(true);
    else
        smartAutoRB->setChecked(true);
}

void SmartProfileOptionsDialog::storeControls()
{
    if (gOptions == nullptr)
        return;
    if (smartAutoRB->isChecked())
        gOptions->smartProfileKind = 0;
    else if (smartPreferAPRB->isChecked())
        gOptions->smartProfileKind = 1;
    else if (smartPreferAMRB->isChecked())
        gOptions->smartProfileKind = 2;
}

void SmartProfileOptionsDialog::accept()
{
    // Stored before the base class closes the dialog and signals acceptance, so listeners read the
    // new kind.
    storeControls();
    QDialog::accept();
}
