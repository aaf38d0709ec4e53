/*
 * Builds the widgets of a slim dialog: a blank widget, a label for the number of images found and
 * a cancel button, side by side in a frame. setupUi creates and lays out the widgets, has
 * retranslateUi fill in the texts and then wires the button. The widgets hang below the dialog, so
 * Qt deletes them with it.
 */
#pragma once
// The form of the folder-scan progress strip, built in code.

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

class Ui_getFileListProgressDialog {
public:
    // These pointers have no initial value and must not be read before setupUi has run.
    QHBoxLayout* horizontalLayout;
    QFrame* frame;
    QHBoxLayout* horizontalLayout_2;
    QWidget* widget;
    QLabel* imagesFoundLabel;
    QSpacerItem* horizontalSpacer;
    QPushButton* cancelButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("getFileListProgressDialog");
        dialog->resize(286, 40);
        horizontalLayout = new QHBoxLayout(dialog);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        frame = new QFrame(dialog);
        frame->setObjectName("frame");
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Raised);
        horizontalLayout_2 = new QHBoxLayout(frame);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        horizontalLayout_2->setContentsMargins(0, 0, 6, 0);
        widget = new QWidget(frame);
        widget->setObjectName("widget");
        widget->setMinimumSize(40, 0);
        horizontalLayout_2->addWidget(widget);
        imagesFoundLabel = new QLabel(frame);
        imagesFoundLabel->setObjectName("imagesFoundLabel");
        horizontalLayout_2->addWidget(imagesFoundLabel);
        // The expanding spacer takes the spare width and so keeps the button at the right edge.
        horizontalSpacer = new QSpacerItem(49, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        cancelButton = new QPushButton(frame);
        cancelButton->setObjectName("cancelButton");
        horizontalLayout_2->addWidget(cancelButton);
        horizontalLayout->addWidget(frame);
        retranslateUi(dialog);
        // reject is virtual, so a dialog class that overrides it gets the click in its own
        // version.
        QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("getFileListProgressDialog", "Dialog"));
        // Every call puts the XXX text back, so a count on display must be set again afterwards.
        imagesFoundLabel->setText(QCoreApplication::translate("getFileListProgressDialog", "Images found: XXX"));
        cancelButton->setText(QCoreApplication::translate("getFileListProgressDialog", "Cancel"));
    }
};
