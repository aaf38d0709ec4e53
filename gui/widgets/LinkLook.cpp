#include "widgets/LinkLook.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "widgets/ApplicationStylist.h"

void SetLinkPalette(QWidget* widget)
{
    if (!widget)
        return;
    QPalette palette = QApplication::palette();
    // The program always has its stylist; tools and tests without one get
    // the plain palette.
    if (const ApplicationStylist* stylist = ApplicationStylist::instance())
        stylist->fillLinkPalette(palette);
    widget->setPalette(palette);
}

void SetFontUnderline(QWidget* widget, bool on)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setUnderline(on);
    widget->setFont(font);
}
