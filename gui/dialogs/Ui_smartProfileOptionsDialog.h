/*
 * Builds the widget tree of a small dialog with an introduction, three radio buttons for choosing
 * how a profile is selected, and OK and Cancel. setupUi creates the widgets, calls retranslateUi
 * for the texts and connects the two buttons to the dialog's accept and reject. Setting the
 * starting choice and reading the chosen one are left to the code that uses the form.
 */
#pragma once
// The form of the smart profile settings dialog, built in code.

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Plain pointers into the dialog's parent tree, which owns the widgets. They are unset until
// setupUi has run and become invalid when the dialog is deleted.
class Ui_smartProfileOptionsDialog {
public:
    QVBoxLayout* verticalLayout_4;
    QFrame* frame;
    QVBoxLayout* verticalLayout;
    QLabel* smartIntroLabel;
    QGridLayout* gridLayout;
    QRadioButton* smartAutoRB;
    QRadioButton* smartPreferAPRB;
    QRadioButton* smartPreferAMRB;
    QDialogButtonBox* buttonBox;

    // Call once, before anything else in this class, on a dialog that has no layout yet.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("smartProfileOptionsDialog");
        dialog->resize(540, 154);
        verticalLayout_4 = new QVBoxLayout(dialog);
        verticalLayout_4->setObjectName("verticalLayout_4");
        verticalLayout_4->setContentsMargins(6, 6, 6, 6);
        frame = new QFrame(dialog);
        frame->setObjectName("frame");
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        verticalLayout = new QVBoxLayout(frame);
        verticalLayout->setObjectName("verticalLayout");
        smartIntroLabel = new QLabel(frame);
        smartIntroLabel->setObjectName("smartIntroLabel");
        smartIntroLabel->setWordWrap(true);
        verticalLayout->addWidget(smartIntroLabel);
        // Created without a parent; verticalLayout takes it over in the addLayout call below.
        gridLayout = new QGridLayout();
        gridLayout->setObjectName("gridLayout");
        // The three radio buttons share frame as parent, which makes them mutually exclusive
        // without a button group. None is checked here, so the dialog opens without a choice
        // unless the caller sets one.
        smartAutoRB = new QRadioButton(frame);
        smartAutoRB->setObjectName("smartAutoRB");
        gridLayout->addWidget(smartAutoRB, 0, 0);
        smartPreferAPRB = new QRadioButton(frame);
        smartPreferAPRB->setObjectName("smartPreferAPRB");
        gridLayout->addWidget(smartPreferAPRB, 1, 0);
        smartPreferAMRB = new QRadioButton(frame);
        smartPreferAMRB->setObjectName("smartPreferAMRB");
        gridLayout->addWidget(smartPreferAMRB, 2, 0);
        // One expanding spacer for each of the rows 0 to 2 fills column 1, which keeps the buttons
        // at their natural width on the left. A fourth option would need its own row and a higher
        // loop limit.
        for (int row = 0; row < 3; ++row)
            gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 1);
        verticalLayout->addLayout(gridLayout);
        verticalLayout_4->addWidget(frame);
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttonBox->setCenterButtons(true);
        verticalLayout_4->addWidget(buttonBox);
        retranslateUi(dialog);
        // Both ways out just close the dialog with a result code. The selected button keeps its
        // state, so the caller can read it after exec() returns.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }

    // Changes texts only and leaves the selection alone, so it can be repeated after a language
    // change. The English strings are the lookup keys: editing one, even its line break, loses its
    // translation until the translation files are updated.
    void retranslateUi(QDialog* dialog)
    {
        const char* c = "smartProfileOptionsDialog";
        dialog->setWindowTitle(QCoreApplication::translate(c, "Smart Profile Settings"));
        // Qt passes a tool tip request up to the parent when a widget has no tip, so this one also
        // appears over smartIntroLabel. The radio buttons show their own.
        frame->setToolTip(QCoreApplication::translate(c, "Smart Profile settings"));
        smartIntroLabel->setText(QCoreApplication::translate(
            c, "Smart Profile prepares two profiles using different methods (using Auto Profile and Auto Match + "
               "Zedi Rere-Vaza) and then selects the best result. The chosen profile is used to process the input "
               "image."));
        smartAutoRB->setText(QCoreApplication::translate(c, "Automatically select the best profile"));
        smartAutoRB->setToolTip(QCoreApplication::translate(
            c, "Use this option to let Dovrin automatically decide which noise profile to use"));
        smartPreferAPRB->setText(QCoreApplication::translate(c, "Prefer profile prepared by Auto Profile"));
        // Qt doesn't wrap plain-text tool tips, so the \n in the text is what breaks the long
        // line.
        smartPreferAPRB->setToolTip(QCoreApplication::translate(
            c, "Let Dovrin preferably select the profile prepared by Auto Profile when it can find a good area "
               "for\nanalysis in the input image"));
        smartPreferAMRB->setText(
            QCoreApplication::translate(c, "Prefer profile prepared by Auto Match and Zedi Rere-Vaza"));
        smartPreferAMRB->setToolTip(QCoreApplication::translate(
            c, "Let Dovrin preferably select the profile prepared by Auto Match when it can find a matching "
               "profile\namong the pre-built noise profiles, even when Auto Profile provides a good profile as "
               "well"));
    }
};
