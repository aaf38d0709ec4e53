/*
 * Places the buttons at fixed positions in one holder widget and lets a spacer take the rest of
 * the toolbar. setupUi must create buttonsWidget before the first call to button, which uses that
 * member as the parent. No signals are connected here.
 */
#pragma once
// The profile page's toolbar form, built in code: four square buttons in a
// fixed row and a spacer.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QWidget>

#include "widgets/SquareButton.h"

class Ui_profilePageToolbar {
public:
    QHBoxLayout* hboxLayout;
    QWidget* buttonsWidget;
    SquareButton* autoProfileButton;
    SquareButton* loadProfileButton;
    SquareButton* autoMatchButton;
    SquareButton* autoFineTuneButton;

    void setupUi(QWidget* form)
    {
        form->setObjectName("profilePageToolbar");
        form->setWindowTitle(tr("Form"));
        hboxLayout = new QHBoxLayout(form);
        hboxLayout->setObjectName("hboxLayout");
        hboxLayout->setContentsMargins(0, 0, 0, 0);
        buttonsWidget = new QWidget(form);
        buttonsWidget->setObjectName("buttonsWidget");
        // The last button ends at 279 + 105 = 384, so 390 leaves 6 pixels after it. Together with
        // the maximum below, the height is pinned at 32.
        buttonsWidget->setMinimumSize(390, 32);
        buttonsWidget->setMaximumHeight(32);
        autoProfileButton = button("autoProfileButton", 4, 88, "AutoProfile.png", QSize(), tr("Auto Profile"),
                                   tr("Automatically build a device noise profile using the input image"));
        // Positions are worked out by hand with gaps of 4: 4 + 88 + 4 = 96, 96 + 88 + 4 = 188, 188
        // + 87 + 4 = 279. Widening a button means moving those after it and checking the holder's
        // minimum width.
        loadProfileButton = button("loadProfileButton", 96, 88, "ProfileOpenLong.png", QSize(18, 18),
                                   tr("Load Profile"), tr("Load a device noise profile from the hard drive"));
        autoMatchButton =
            button("autoMatchButton", 188, 87, "AutoMatch.png", QSize(18, 18), tr("Auto Match"),
                   tr("Automatically find and load a device noise profile that matches the input image"));
        autoFineTuneButton =
            button("autoFineTuneButton", 279, 105, "AutoFineTune.png", QSize(18, 18), tr("Zedi Rere-Vaza"),
                   tr("Automatically fine-tune the current noise profile using the whole input image"));
        hboxLayout->addWidget(buttonsWidget);
        hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        // The calls chain the buttons from left to right, so their order matters.
        QWidget::setTabOrder(autoProfileButton, loadProfileButton);
        QWidget::setTabOrder(loadProfileButton, autoMatchButton);
        QWidget::setTabOrder(autoMatchButton, autoFineTuneButton);
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("profilePageToolbar", text); }

    SquareButton* button(const char* name, int x, int width, const char* icon, const QSize& iconSize,
                         const QString& text, const QString& toolTip)
    {
        auto* b = new SquareButton(buttonsWidget);
        b->setObjectName(name);
        // The holder has no layout, so this geometry is final; 4 + 24 + 4 fills its height of 32.
        b->setGeometry(x, 4, width, 24);
        b->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
        // A default QSize() is -1 by -1 and counts as invalid, so autoProfileButton keeps the
        // default icon size while the other three get 18 by 18.
        if (iconSize.isValid())
            b->setIconSize(iconSize);
        b->setText(text);
        b->setToolTip(toolTip);
        return b;
    }
};
