/*
 * Builds a toolbar row on a widget the caller supplies: a holder of fixed height with one
 * checkable button, then a spacer that takes the remaining width. The pointers are null until
 * setupUi has run, and what they point to belongs to the toolbar through Qt's parent chain.
 */
#pragma once
// The filter settings page's toolbar form: the Preview button.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QWidget>

#include "widgets/SquareButton.h"

class Ui_previewPageToolbar {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* buttonsWidget = nullptr;
    SquareButton* previewButton = nullptr;

    void setupUi(QWidget* toolbar)
    {
        const char* ctx = "previewPageToolbar";
        // A name the caller has already given the widget is kept.
        if (toolbar->objectName().isEmpty())
            toolbar->setObjectName(QStringLiteral("previewPageToolbar"));
        toolbar->resize(473, 32);
        toolbar->setWindowTitle(QCoreApplication::translate(ctx, "Form"));
        horizontalLayout = new QHBoxLayout(toolbar);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout->setSpacing(0);
        buttonsWidget = new QWidget(toolbar);
        buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
        buttonsWidget->setFixedHeight(32);
        buttonsWidget->setMinimumWidth(100);
        previewButton = new SquareButton(buttonsWidget);
        previewButton->setObjectName(QStringLiteral("previewButton"));
        // buttonsWidget has no layout, so the button is placed by hand: 4 + 24 + 4 fills the
        // height of 32.
        previewButton->setGeometry(4, 4, 75, 24);
        previewButton->setFixedHeight(24);
        previewButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/Preview.png")));
        previewButton->setCheckable(true);
        // This must come after setCheckable, because Qt ignores setChecked on a button that is not
        // checkable.
        previewButton->setChecked(true);
        previewButton->setText(QCoreApplication::translate(ctx, "Preview"));
        previewButton->setToolTip(QCoreApplication::translate(ctx, "Enable/disable preview"));
        horizontalLayout->addWidget(buttonsWidget);
        horizontalLayout->addItem(new QSpacerItem(231, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
};
