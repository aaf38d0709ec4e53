#pragma once

#include <QMessageBox>
#include <QString>

#include <string>

// Every information, error and confirmation box of the program: modal,
// headline "Information", "Error" or "Confirm", the 64 x 64 application
// icon, parent the active window. Each returns the standard button that
// closed the box. All run through ModalResponder::current().

int ShowInformation(const QString& message);
int ShowInformation(const std::string& message);
int ShowInformation(const char* message);
int ShowError(const QString& message);
int ShowError(const std::string& message);
int ShowError(const char* message);

// Yes and No, the message wrapped by ToRichText.
int AskYesNo(const QString& message);
// The message as given (the box wraps it itself).
int AskSaveDiscardCancel(const char* message);
int AskYesYesToAllNo(const char* message);
// The caller's buttons and default button, for choices such as Retry/Cancel.
int AskConfirmation(const char* message, QMessageBox::StandardButtons buttons,
                    QMessageBox::StandardButton defaultButton);

// Gives the box's Yes and No buttons one fixed width: the widest of them,
// at least 40 pixels.
void EqualizeYesNoWidths(QMessageBox& box);

// "Image is too small. It should be at least WxH pixels large."
QString ImageTooSmallMessage(int width, int height);
int ShowImageTooSmall(int width, int height);
int ShowProfileAreaTooSmall(int width, int height);

// The resource path of the icon every box shows.
QString MessageBoxIconPath();
