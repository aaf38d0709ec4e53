/*
 * Installs the application style and answers colour questions for custom widgets. Constructing a
 * stylist registers it in a file-wide pointer that instance() returns, and destruction clears that
 * pointer. Most colours derive from the palette passed in, through the static rules on the average
 * window colour, so they follow the caller's current colour group. The label helpers act on
 * widgets directly, through style sheets or the widget palette.
 */
#include "widgets/ApplicationStylist.h"

#include "widgets/AlphaBasedDisabledMacStyle.h"
#include "widgets/GuiHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace {
ApplicationStylist* currentStylist = nullptr;
}

// The application becomes the QObject parent and so deletes the stylist. A later instance would
// take over the registration.
ApplicationStylist::ApplicationStylist(QApplication* app) : QObject(app), application(app), nativeStyle(true)
{
    QApplication::setStyle(CreateAlphaBasedDisabledMacStyle());
    currentStylist = this;
}

ApplicationStylist::~ApplicationStylist()
{
    // Only the registered stylist clears the pointer, so destroying an older one leaves its
    // successor reachable.
    if (currentStylist == this)
        currentStylist = nullptr;
}

ApplicationStylist* ApplicationStylist::instance()
{
    return currentStylist;
}

void ApplicationStylist::restoreNativeStyle()
{
    // The native style stays in force for the whole run: nothing to undo.
}

QColor ApplicationStylist::AverageWindowColor(const QPalette& palette)
{
    return AverageBrushColor(palette.brush(palette.currentColorGroup(), QPalette::Window));
}

QColor ApplicationStylist::LabelColorOf(const QColor& c)
{
    return QColor(c.red() / 2, c.green() / 2, c.blue() / 2);
}

QColor ApplicationStylist::GridColorOf(const QColor& c)
{
    // Multiplying before the integer division keeps the fraction: 240 becomes 192, whereas 4 / 5
    // alone would be 0.
    return QColor(4 * c.red() / 5, 4 * c.green() / 5, 4 * c.blue() / 5);
}

QColor ApplicationStylist::viewBackgroundColor(const QPalette& palette) const
{
    return AverageWindowColor(palette);
}

QColor ApplicationStylist::frameDarkColor(const QPalette& palette) const
{
    return palette.color(palette.currentColorGroup(), QPalette::Dark);
}

QColor ApplicationStylist::frameLightColor(const QPalette& palette) const
{
    return palette.color(palette.currentColorGroup(), QPalette::Light);
}

void ApplicationStylist::frameLineColors(const QPalette& palette, QColor& dark, QColor& light)
{
    if (const ApplicationStylist* stylist = instance()) {
        dark = stylist->frameDarkColor(palette);
        light = stylist->frameLightColor(palette);
    } else {
        dark = palette.color(palette.currentColorGroup(), QPalette::Dark);
        light = palette.color(palette.currentColorGroup(), QPalette::Light);
    }
}

void ApplicationStylist::fillLinkPalette(QPalette& palette) const
{
    // Only WindowText changes, once per colour group; the caller's other roles keep their brushes.
    palette.setBrush(QPalette::Active, QPalette::WindowText, QBrush(QColor(0, 0, 128)));
    palette.setBrush(QPalette::Inactive, QPalette::WindowText, QBrush(QColor(0, 0, 128)));
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, QBrush(QColor(118, 116, 108)));
}

QColor ApplicationStylist::equalizerValueHaloColor(const QPalette& palette) const
{
    return AverageWindowColor(palette);
}

QColor ApplicationStylist::equalizerLabelColor(const QPalette& palette) const
{
    return LabelColorOf(AverageWindowColor(palette));
}

QColor ApplicationStylist::equalizerMarkerColor(const QPalette& palette) const
{
    return equalizerLabelColor(palette);
}

QColor ApplicationStylist::equalizerGridColor(const QPalette& palette) const
{
    return GridColorOf(AverageWindowColor(palette));
}

void ApplicationStylist::fixButtonWidth(QWidget* button) const
{
    if (button)
        button->setStyleSheet(QString());
}

void ApplicationStylist::styleFileNameLabel(QLabel* label, bool customText, bool showsEmptyText) const
{
    if (!label)
        return;
    QColor colour;
    // Custom text takes precedence over the empty-text colour when both flags are set.
    if (customText)
        colour = QColor(0, 0, 255);
    else if (showsEmptyText)
        colour = QColor(255, 0, 0);
    else
        colour = QApplication::palette().color(QApplication::palette().currentColorGroup(), QPalette::WindowText);
    const QString rgb = QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgb));
}

void ApplicationStylist::setLabelHighlighted(QLabel* label, bool on) const
{
    if (!label)
        return;
    // A style sheet outranks the palette, so it goes first. This also removes a colour set by
    // styleFileNameLabel(), which must be called again to restore it.
    if (!label->styleSheet().isEmpty())
        label->setStyleSheet(QString());
    // Switching off only stops the background fill; the highlight colour stays in the palette but
    // is no longer painted.
    label->setAutoFillBackground(on);
    if (on) {
        QPalette p = label->palette();
        p.setColor(QPalette::All, QPalette::Window, QColor(255, 221, 80));
        label->setPalette(p);
    }
}
