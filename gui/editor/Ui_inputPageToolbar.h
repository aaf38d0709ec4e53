/*
 * Builds the input page's toolbar in code: setupUi creates a container with the button and a
 * spacer beside it, then has retranslateUi set the texts. The pointers are null before that call,
 * and the objects belong to their Qt parents.
 */
#pragma once
// The input page's toolbar form: one button that opens an image.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QWidget>

#include "widgets/SquareButton.h"

class Ui_inputPageToolbar {
public:
    QHBoxLayout* hboxLayout = nullptr;
    QWidget* buttonsWidget = nullptr;
    SquareButton* openInputImageButton = nullptr;

    void setupUi(QWidget* toolbar)
    {
        if (toolbar->objectName().isEmpty())
            toolbar->setObjectName(QStringLiteral("inputPageToolbar"));
        toolbar->resize(473, 32);
        hboxLayout = new QHBoxLayout(toolbar);
        hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
        hboxLayout->setContentsMargins(0, 0, 0, 0);
        buttonsWidget = new QWidget(toolbar);
        buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
        // The button is placed by position, not by a layout, so the container cannot work out its
        // own width. The button ends at 4 + 111 = 115, which fits within 120.
        buttonsWidget->setMinimumSize(120, 32);
        buttonsWidget->setMaximumHeight(32);
        openInputImageButton = new SquareButton(buttonsWidget);
        openInputImageButton->setObjectName(QStringLiteral("openInputImageButton"));
        openInputImageButton->setGeometry(4, 4, 111, 24);
        openInputImageButton->setFixedHeight(24);
        openInputImageButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/OpenInputImage.png")));
        hboxLayout->addWidget(buttonsWidget);
        // The spacer takes the remaining width, keeping the button at the left.
        hboxLayout->addItem(new QSpacerItem(231, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
        // Needs the button to exist already.
        retranslateUi(toolbar);
    }

    void retranslateUi(QWidget* toolbar)
    {
        toolbar->setWindowTitle(QCoreApplication::translate("inputPageToolbar", "Form"));
        openInputImageButton->setText(QCoreApplication::translate("inputPageToolbar", "Open input image "));
        openInputImageButton->setToolTip(QCoreApplication::translate("inputPageToolbar", "Open input image..."));
    }
};
