/*
 * Creates the widgets for a QDialog supplied by the caller. setupUi allocates each widget, hangs
 * it below that dialog, stores the pointer in a public field and then calls retranslateUi to fill
 * in the texts. retranslateUi works through those fields, so it can be repeated later, for a
 * language change for instance, but must not run before setupUi. The only behaviour wired up here
 * is that clicking OK accepts the dialog.
 */
#pragma once
// The form of the add-tasks error dialog, built in code.

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// Plain pointers with no initial value and no destructor to match. The dialog, as direct or
// indirect Qt parent, deletes the widgets, so the pointers dangle once it is gone.
class Ui_addTasksErrorDialog {
public:
    QVBoxLayout* verticalLayout;
    QWidget* upperWidget;
    QVBoxLayout* upperWidgetLayout;
    QLabel* errorMessageLabel;
    QListWidget* errorListWidget;
    QPlainTextEdit* errorMessageEdit;
    QHBoxLayout* horizontalLayout_5;
    QWidget* bottomLeftWidget;
    QWidget* buttonWidget;
    QHBoxLayout* horizontalLayout;
    QPushButton* okButton;
    QWidget* bottomRightWidget;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("addTasksErrorDialog");
        dialog->resize(447, 270);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        upperWidget = new QWidget(dialog);
        upperWidget->setObjectName("upperWidget");
        upperWidgetLayout = new QVBoxLayout(upperWidget);
        upperWidgetLayout->setObjectName("upperWidgetLayout");
        upperWidgetLayout->setContentsMargins(6, 6, 6, 0);
        errorMessageLabel = new QLabel(upperWidget);
        errorMessageLabel->setObjectName("errorMessageLabel");
        errorMessageLabel->setWordWrap(true);
        upperWidgetLayout->addWidget(errorMessageLabel);
        verticalLayout->addWidget(upperWidget);

        // The list and the edit are children of the dialog but join no layout here; verticalLayout
        // holds just upperWidget and the button row.
        errorListWidget = new QListWidget(dialog);
        errorListWidget->setObjectName("errorListWidget");
        errorListWidget->setAlternatingRowColors(true);
        errorMessageEdit = new QPlainTextEdit(dialog);
        errorMessageEdit->setObjectName("errorMessageEdit");
        errorMessageEdit->setReadOnly(true);

        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName("horizontalLayout_5");
        bottomLeftWidget = new QWidget(dialog);
        bottomLeftWidget->setObjectName("bottomLeftWidget");
        bottomLeftWidget->setMinimumSize(50, 0);
        // Equal minimum and maximum fix the width at 50, while 16777215, Qt's largest widget size,
        // leaves the height free. The right side does the same, so buttonWidget gets the width
        // between them.
        bottomLeftWidget->setMaximumSize(50, 16777215);
        horizontalLayout_5->addWidget(bottomLeftWidget);
        buttonWidget = new QWidget(dialog);
        buttonWidget->setObjectName("buttonWidget");
        buttonWidget->setMinimumSize(10, 0);
        horizontalLayout = new QHBoxLayout(buttonWidget);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setContentsMargins(0, 0, 0, 6);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(buttonWidget);
        okButton->setObjectName("okButton");
        okButton->setDefault(true);
        horizontalLayout->addWidget(okButton);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_5->addWidget(buttonWidget);
        bottomRightWidget = new QWidget(dialog);
        bottomRightWidget->setObjectName("bottomRightWidget");
        bottomRightWidget->setMinimumSize(50, 0);
        bottomRightWidget->setMaximumSize(50, 16777215);
        horizontalLayout_5->addWidget(bottomRightWidget);
        verticalLayout->addLayout(horizontalLayout_5);

        retranslateUi(dialog);
        // accept is virtual, so an override in the dialog's own class is what runs on a click.
        QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("addTasksErrorDialog", "Errors occurred"));
        errorMessageLabel->setText(
            QCoreApplication::translate("addTasksErrorDialog", "One or more errors occurred while adding new tasks:"));
        // Untranslated sample lines; a repeat call writes them over whatever the edit holds by
        // then.
        errorMessageEdit->setPlainText(QStringLiteral("1\n2\n3\n4"));
        okButton->setText(QCoreApplication::translate("addTasksErrorDialog", "OK"));
    }
};
