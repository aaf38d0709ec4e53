#pragma once
// The form of the about box, built in code: the logo on top, then the
// information panel (name, version, copyright) and the command panel (the
// how-to link and OK), each 272 pixels wide.

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/LinkLabel.h"

class Ui_aboutDialog {
public:
    QVBoxLayout* verticalLayout_3;
    QLabel* logoLabel;
    QWidget* informationPanel;
    QVBoxLayout* verticalLayout;
    QLabel* productNameLabel;
    QLabel* productVersionLabel;
    LinkLabel* copyrightLabel;
    QWidget* commandPanel;
    QVBoxLayout* verticalLayout_2;
    QGridLayout* gridLayout;
    LinkLabel* howToUseLabel;
    QPushButton* okButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("aboutDialog");
        verticalLayout_3 = new QVBoxLayout(dialog);
        verticalLayout_3->setObjectName("verticalLayout_3");
        // With no spacing and no margins the three blocks touch each other, giving a column 318 +
        // 119 + 119 = 556 pixels high.
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);

        logoLabel = new QLabel(dialog);
        logoLabel->setObjectName("logoLabel");
        logoLabel->setFixedSize(272, 318);
        logoLabel->setAlignment(Qt::AlignCenter);
        verticalLayout_3->addWidget(logoLabel);

        informationPanel = new QWidget(dialog);
        informationPanel->setObjectName("informationPanel");
        informationPanel->setFixedSize(272, 119);
        // A child widget normally lets its parent's background show through; this makes the panel
        // paint its own palette's window colour, so recolouring the panel's palette takes effect.
        informationPanel->setAutoFillBackground(true);
        verticalLayout = new QVBoxLayout(informationPanel);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(4);
        verticalLayout->setContentsMargins(0, 0, 0, 6);
        productNameLabel = label(informationPanel, "productNameLabel", QColor(255, 255, 0), true, false);
        productVersionLabel = label(informationPanel, "productVersionLabel", Qt::white, false, false);
        copyrightLabel = new LinkLabel(informationPanel);
        copyrightLabel->setObjectName("copyrightLabel");
        style(copyrightLabel, Qt::white, false, true);
        copyrightLabel->setMinimumHeight(13);
        // The stretch takes up the spare height above the labels, which pushes them to the bottom
        // of the panel, 6 pixels from its edge.
        verticalLayout->addStretch();
        verticalLayout->addWidget(productNameLabel);
        verticalLayout->addWidget(productVersionLabel);
        verticalLayout->addItem(new QSpacerItem(100, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        verticalLayout->addItem(new QSpacerItem(100, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        verticalLayout->addWidget(copyrightLabel);
        verticalLayout_3->addWidget(informationPanel);

        commandPanel = new QWidget(dialog);
        commandPanel->setObjectName("commandPanel");
        commandPanel->setFixedSize(272, 119);
        commandPanel->setAutoFillBackground(true);
        verticalLayout_2 = new QVBoxLayout(commandPanel);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(6);
        verticalLayout_2->setContentsMargins(4, 0, 4, 4);
        verticalLayout_2->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        gridLayout = new QGridLayout;
        gridLayout->setObjectName("gridLayout");
        howToUseLabel = new LinkLabel(commandPanel);
        howToUseLabel->setObjectName("howToUseLabel");
        style(howToUseLabel, QColor(0, 255, 255), true, true);
        okButton = new QPushButton(commandPanel);
        okButton->setObjectName("okButton");
        QFont bold = okButton->font();
        bold.setBold(true);
        okButton->setFont(bold);
        // Expanding spacers in columns 0, 2 and 4 share the spare width, so the link in column 1
        // and the button in column 3 stay evenly spread.
        for (int column : {0, 2, 4})
            gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, column, 2, 1);
        gridLayout->addWidget(howToUseLabel, 0, 1);
        gridLayout->addWidget(okButton, 0, 3, 2, 1);
        verticalLayout_2->addLayout(gridLayout);
        verticalLayout_2->addStretch();
        verticalLayout_3->addWidget(commandPanel);

        retranslateUi(dialog);
        QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    }

    // Needs the widgets from setupUi(), since it dereferences them. It only overwrites texts, so
    // it can run again after a language change; translate() returns the English source text when
    // no translation is found.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("aboutDialog", "About"));
        okButton->setText(QCoreApplication::translate("aboutDialog", "OK"));
        howToUseLabel->setToolTip(QCoreApplication::translate("aboutDialog", "Quick start guide"));
    }

private:
    // Works on copies of the label's palette and font, so each must be set back to have an effect.
    // LinkLabel pointers are accepted too, as they convert to QLabel.
    static void style(QLabel* l, const QColor& text, bool bold, bool underline)
    {
        QPalette p = l->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::WindowText, text);
        // The disabled group gets its own grey; otherwise a disabled label would keep whatever
        // colour its palette had inherited.
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(118, 116, 108));
        l->setPalette(p);
        QFont f = l->font();
        f.setBold(bold);
        f.setUnderline(underline);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
    }
    // Returns a label owned by the parent but not yet in a layout; the caller adds it where the
    // order requires.
    static QLabel* label(QWidget* parent, const char* name, const QColor& text, bool bold, bool underline)
    {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        style(l, text, bold, underline);
        return l;
    }
};
