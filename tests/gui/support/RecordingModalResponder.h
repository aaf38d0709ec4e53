#pragma once
// A modal responder for GUI tests: every message box is recorded (headline,
// text, buttons, default button, the widths of its Yes and No buttons) and
// answered at once, from a queue of answers or else with a fixed one; folder
// choosers and pop-up menus are answered the same way. Install it for a
// scope with ScopedModalResponder.

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <functional>

#include "widgets/ModalResponder.h"

struct RecordedBox {
    QString headline;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int yesWidth = -1; // fixed width, -1 when not fixed or absent
    int noWidth = -1;
    QSize iconSize;
    bool modal = false;
};

class RecordingModalResponder : public ModalResponder
{
public:
    // Answers used in order; when they run out, `answer`.
    QList<int> answers;
    int answer = QMessageBox::Ok;
    QList<RecordedBox> boxes;

    QList<QString> folderAnswers; // for getExistingDirectory, in order; then empty
    QStringList folderRequests;   // start folders asked for

    QString menuPick;            // text of the menu entry to trigger; empty: dismiss
    QList<QStringList> menusShown;

    // Dialogs run modally, by class name; `onDialog` may act on a dialog and
    // returns its result, without it every dialog is rejected unseen.
    QStringList dialogsRun;
    std::function<int(QDialog&)> onDialog;

    const RecordedBox& last() const { return boxes.last(); }

    int runMessageBox(QMessageBox& box) override
    {
        RecordedBox r;
        r.headline = box.text();
        r.text = box.informativeText();
        r.buttons = box.standardButtons();
        if (QPushButton* d = box.defaultButton())
            r.defaultButton = box.standardButton(d);
        r.yesWidth = FixedWidth(box.button(QMessageBox::Yes));
        r.noWidth = FixedWidth(box.button(QMessageBox::No));
        r.iconSize = box.iconPixmap().size();
        r.modal = box.windowModality() != Qt::NonModal;
        boxes << r;
        return answers.isEmpty() ? answer : answers.takeFirst();
    }

    QString getExistingDirectory(QWidget*, const QString&, const QString& dir, QFileDialog::Options) override
    {
        folderRequests << dir;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    int runDialog(QDialog& dialog) override
    {
        dialogsRun << QString::fromLatin1(dialog.metaObject()->className());
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }

    QAction* runPopupMenu(QMenu& menu, const QPoint&) override
    {
        QStringList texts;
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions()) {
            texts << a->text();
            if (!menuPick.isEmpty() && a->text() == menuPick)
                chosen = a;
        }
        menusShown << texts;
        if (chosen)
            chosen->trigger();
        return chosen;
    }

private:
    static int FixedWidth(QAbstractButton* b)
    {
        return b && b->minimumWidth() == b->maximumWidth() ? b->minimumWidth() : -1;
    }
};
