/*
 * Builds a strip with one button at its left end and an expanding spacer that takes the remaining
 * width. setupUi runs once per toolbar widget and calls retranslateUi last, because that method
 * writes to the button created before it.
 */
#pragma once
// The output page's toolbar form: the button that saves the output image.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QWidget>

#include "widgets/SquareButton.h"

class Ui_outputPageToolbar {
public:
    QHBoxLayout* hboxLayout = nullptr;
    QWidget* buttonsWidget = nullptr;
    SquareButton* saveOutputImageButton = nullptr;

    void setupUi(QWidget* toolbar)
    {
        if (toolbar->objectName().isEmpty())
            toolbar->setObjectName(QStringLiteral("outputPageToolbar"));
        toolbar->resize(473, 32);
        hboxLayout = new QHBoxLayout(toolbar);
        hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
        hboxLayout->setContentsMargins(0, 0, 0, 0);
        buttonsWidget = new QWidget(toolbar);
        buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
        // buttonsWidget has no layout to report a size for it, so this minimum reserves the room.
        // The button covers x 4 to 125 and y 4 to 28, which fits into 150 by 32.
        buttonsWidget->setMinimumSize(150, 32);
        buttonsWidget->setMaximumHeight(32);
        saveOutputImageButton = new SquareButton(buttonsWidget);
        saveOutputImageButton->setObjectName(QStringLiteral("saveOutputImageButton"));
        // The place and width are fixed, so a longer translated text does not widen the button.
        saveOutputImageButton->setGeometry(4, 4, 121, 24);
        saveOutputImageButton->setFixedHeight(24);
        saveOutputImageButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/SaveOutputImage.png")));
        hboxLayout->addWidget(buttonsWidget);
        hboxLayout->addItem(new QSpacerItem(231, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
        retranslateUi(toolbar);
    }

    void retranslateUi(QWidget* toolbar)
    {
        toolbar->setWindowTitle(QCoreApplication::translate("outputPageToolbar", "Form"));
        saveOutputImageButton->setText(QCoreApplication::translate("outputPageToolbar", "Save output image"));
        saveOutputImageButton->setToolTip(QCoreApplication::translate("outputPageToolbar", "Save output image as..."));
    }
};
