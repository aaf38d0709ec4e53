/*
 * Builds the program's message boxes and returns the user's answer. The public functions choose
 * headline, buttons and text conversion, then all reach RunBox, which prepares a QMessageBox on
 * the stack and hands it to the current ModalResponder. Overloads for other string types convert
 * with ToQString and forward to the QString one. The order inside RunBox matters: buttons must
 * exist before one can be made the default or be measured.
 */
#include "widgets/MessageBoxes.h"

#include <QPixmap>
#include <QPushButton>

#include <algorithm>

#include "widgets/GuiHelpers.h"
#include "widgets/ModalResponder.h"
#include "widgets/RichText.h"
#include "widgets/WidgetResources.h"

namespace {

int RunBox(const QString& headline, const QString& message, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton, bool equalize)
{
    // The icon path below names a Qt resource, so resources are set up before the pixmap is
    // loaded; a path that is not registered would give a null pixmap.
    InitWidgetResources();
    QMessageBox box(EffectiveDialogParent(nullptr, false));
    box.setWindowModality(Qt::ApplicationModal);
    box.setIconPixmap(QPixmap(MessageBoxIconPath()));
    // The headline is a fixed word; the message carries the program's text.
    box.setText(headline);
    box.setInformativeText(message);
    // NoButton leaves the box without buttons of its own, and QMessageBox then adds an OK button
    // when it is shown. ShowInformation relies on this.
    if (buttons != QMessageBox::NoButton)
        box.setStandardButtons(buttons);
    // QMessageBox ignores a default button it does not contain, so this has to follow
    // setStandardButtons.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (equalize)
        EqualizeYesNoWidths(box);
    return ModalResponder::current().runMessageBox(box);
}

} // namespace

QString MessageBoxIconPath() { return QStringLiteral(":/new/prefix1/064x064.png"); }

void EqualizeYesNoWidths(QMessageBox& box)
{
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    QAbstractButton* no = box.button(QMessageBox::No);
    // The floor for both buttons. Hints of 52 and 38 give both 52, while hints of 30 and 34 give
    // both 40.
    int width = 40;
    for (QAbstractButton* b : {yes, no}) {
        if (!b)
            continue;
        // Applies the style and its font first, as either can change the size hint read below.
        b->ensurePolished();
        // A box that has not been shown yet has laid nothing out, so the
        // width a button asks for stands in for its current width.
        const int current = b->testAttribute(Qt::WA_Resized) ? b->width() : 0;
        width = std::max({width, current, b->sizeHint().width()});
    }
    // A second pass, because the final width is known only after both buttons have been measured.
    for (QAbstractButton* b : {yes, no})
        if (b)
            b->setFixedWidth(width);
}

int ShowInformation(const QString& message)
{
    return RunBox(QStringLiteral("Information"), ToRichText(message), QMessageBox::NoButton, QMessageBox::NoButton,
                  false);
}

int ShowInformation(const std::string& message) { return ShowInformation(ToQString(message)); }

int ShowInformation(const char* message) { return ShowInformation(ToQString(message)); }

int ShowError(const QString& message)
{
    return RunBox(QStringLiteral("Error"), ToRichText(message), QMessageBox::Ok, QMessageBox::NoButton, false);
}

int ShowError(const std::string& message) { return ShowError(ToQString(message)); }

int ShowError(const char* message) { return ShowError(ToQString(message)); }

int AskYesNo(const QString& message)
{
    return RunBox(QStringLiteral("Confirm"), ToRichText(message), QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::NoButton, true);
}

int AskSaveDiscardCancel(const char* message)
{
    // Nothing to equalize here, since the box has neither a Yes nor a No button.
    return RunBox(QStringLiteral("Confirm"), ToQString(message),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::NoButton, false);
}

int AskYesYesToAllNo(const char* message)
{
    // Only Yes and No get the common width; the Yes to All button keeps its own.
    return RunBox(QStringLiteral("Confirm"), ToQString(message),
                  QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, QMessageBox::NoButton, true);
}

int AskConfirmation(const char* message, QMessageBox::StandardButtons buttons,
                    QMessageBox::StandardButton defaultButton)
{
    // Equalizing does no harm for sets such as Retry and Cancel: both lookups give null and no
    // button is touched.
    return RunBox(QStringLiteral("Confirm"), ToQString(message), buttons, defaultButton, true);
}

QString ImageTooSmallMessage(int width, int height)
{
    return QStringLiteral("Image is too small. It should be at least %1x%2 pixels large.").arg(width).arg(height);
}

int ShowImageTooSmall(int width, int height) { return ShowInformation(ImageTooSmallMessage(width, height)); }

int ShowProfileAreaTooSmall(int width, int height)
{
    return ShowError(QStringLiteral("Too small area to build a noise profile.\n\n"
                                    "The selected area should be at least %1x%2 pixels large.")
                         .arg(width)
                         .arg(height));
}
