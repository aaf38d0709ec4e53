/*
 * Creates the widgets and nested layouts on a form supplied by the caller, and connects no
 * signals. setupUi works from the outside in and adds the finished parts to their layouts at the
 * end. The row helper makes a container and hands its layout back through a reference, and button
 * then fills that layout, so a row call must come before the button calls that use it. The widgets
 * belong to their Qt parents, so the pointers are good only after setupUi and while the form
 * lives.
 */
#pragma once
// The lower part of the profile page's advanced side panel, built in code:
// the fine-tuning equalizer and its row of buttons.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/EqualizerWidget.h"
#include "widgets/FlatGroupBox.h"
#include "widgets/VerticalLine.h"

class Ui_profilePageAdvancedSidePanelLowerPart {
public:
    // Each object name set in setupUi equals the member's name, so a rename has to be made in both
    // places to keep findChild lookups and style sheets in step.
    QVBoxLayout* verticalLayout_3;
    FlatGroupBox* equalizerGroupBox;
    QVBoxLayout* verticalLayout_2;
    QWidget* equalizerWidget;
    QVBoxLayout* verticalLayout;
    EqualizerWidget* equalizer;
    QHBoxLayout* horizontalLayout_11;
    QWidget* tuneButtonsWidget;
    QHBoxLayout* horizontalLayout_5;
    QToolButton* manualFineTuneButton;
    QToolButton* autoCompleteButton;
    QWidget* line1Widget;
    QHBoxLayout* horizontalLayout_4;
    VerticalLine* line1;
    QWidget* channelButtonsWidget;
    QHBoxLayout* horizontalLayout_3;
    QToolButton* rgbButton;
    QToolButton* redButton;
    QToolButton* greenButton;
    QToolButton* blueButton;
    QWidget* undoResetButtonsWidget;
    QHBoxLayout* horizontalLayout_2;
    QToolButton* undoButton;
    QToolButton* resetButton;

    // The form must not have a layout yet, because Qt refuses to install a second one on the same
    // widget.
    void setupUi(QWidget* form)
    {
        form->setObjectName("profilePageAdvancedSidePanelLowerPart");
        form->setWindowTitle(tr("Form"));
        verticalLayout_3 = new QVBoxLayout(form);
        verticalLayout_3->setObjectName("verticalLayout_3");
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        equalizerGroupBox = new FlatGroupBox(form);
        equalizerGroupBox->setObjectName("equalizerGroupBox");
        verticalLayout_2 = new QVBoxLayout(equalizerGroupBox);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        equalizerWidget = new QWidget(equalizerGroupBox);
        equalizerWidget->setObjectName("equalizerWidget");
        verticalLayout = new QVBoxLayout(equalizerWidget);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout->setSpacing(4);
        equalizer = new EqualizerWidget(equalizerWidget);
        equalizer->setObjectName("equalizer");
        equalizer->setFixedHeight(166);
        equalizer->setFrameShape(QFrame::Panel);
        equalizer->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(equalizer);

        // Made without a parent because it is nested: addLayout below hands it to verticalLayout,
        // while its widgets are already children of equalizerWidget.
        horizontalLayout_11 = new QHBoxLayout();
        horizontalLayout_11->setObjectName("horizontalLayout_11");
        horizontalLayout_11->setSpacing(2);
        // This call also sets horizontalLayout_5, which the next two button calls read.
        tuneButtonsWidget = row(equalizerWidget, "tuneButtonsWidget", "horizontalLayout_5", horizontalLayout_5);
        manualFineTuneButton = button(tuneButtonsWidget, horizontalLayout_5, "manualFineTuneButton",
                                      "ManualFineTune.png",
                                      tr("Manual Fine-Tune\n\nUse to manually fine-tune current noise profile using "
                                         "selected image area"));
        autoCompleteButton = button(tuneButtonsWidget, horizontalLayout_5, "autoCompleteButton", "AutoComplete.png",
                                    tr("Auto Complete\n\nUse to finalize manual fine-tuning by interpolating missing "
                                       "values using measured data"));
        line1Widget = row(equalizerWidget, "line1Widget", "horizontalLayout_4", horizontalLayout_4);
        line1 = new VerticalLine(line1Widget);
        line1->setObjectName("line1");
        // At 22 pixels the line is lower than the 23-pixel buttons, so it does not make the row
        // taller.
        line1->setFixedSize(2, 22);
        horizontalLayout_4->addWidget(line1);
        channelButtonsWidget = row(equalizerWidget, "channelButtonsWidget", "horizontalLayout_3", horizontalLayout_3);
        // The channel buttons are left non-checkable and ungrouped, so an exclusive choice among
        // them would have to be set up after setupUi.
        rgbButton = button(channelButtonsWidget, horizontalLayout_3, "rgbButton", "ChannelRGB.png",
                           tr("Show fine-tuning in all channels"));
        redButton = button(channelButtonsWidget, horizontalLayout_3, "redButton", "ChannelRed.png",
                           tr("Show fine-tuning in Red channel"));
        greenButton = button(channelButtonsWidget, horizontalLayout_3, "greenButton", "ChannelGreen.png",
                             tr("Show fine-tuning in Green channel"));
        blueButton = button(channelButtonsWidget, horizontalLayout_3, "blueButton", "ChannelBlue.png",
                            tr("Show fine-tuning in Blue channel"));
        undoResetButtonsWidget =
            row(equalizerWidget, "undoResetButtonsWidget", "horizontalLayout_2", horizontalLayout_2);
        undoButton = button(undoResetButtonsWidget, horizontalLayout_2, "undoButton", "Undo.png",
                            tr("Undo last fine-tuning"));
        resetButton = button(undoResetButtonsWidget, horizontalLayout_2, "resetButton", "TrashBlue.png",
                             tr("Reset all fine-tuning"));
        horizontalLayout_11->addWidget(tuneButtonsWidget);
        horizontalLayout_11->addWidget(line1Widget);
        horizontalLayout_11->addWidget(channelButtonsWidget);
        // The spacer takes the spare width, which keeps the groups before it at the left and
        // pushes undo and reset to the right edge.
        horizontalLayout_11->addItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_11->addWidget(undoResetButtonsWidget);
        verticalLayout->addLayout(horizontalLayout_11);
        verticalLayout_2->addWidget(equalizerWidget);
        verticalLayout_3->addWidget(equalizerGroupBox);
    }

private:
    // The class is not a QObject and has no tr of its own. The context string is part of the
    // lookup key: if it or the text differs from the translation file, Qt returns the text
    // unchanged.
    static QString tr(const char* text)
    {
        return QCoreApplication::translate("profilePageAdvancedSidePanelLowerPart", text);
    }

    // Takes the layout pointer by reference, so the caller's member is set when the call returns.
    // The container is not placed in any layout here; the caller does that.
    static QWidget* row(QWidget* parent, const char* name, const char* layoutName, QHBoxLayout*& layout)
    {
        auto* w = new QWidget(parent);
        w->setObjectName(name);
        layout = new QHBoxLayout(w);
        layout->setObjectName(layoutName);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no margins and a gap of 1, the four 23-pixel channel buttons take 4 * 23 + 3 = 95
        // pixels.
        layout->setSpacing(1);
        return w;
    }

    // The layout passed in should be the one installed on parent, as row sets it up, since the
    // button is created under one and placed by the other.
    static QToolButton* button(QWidget* parent, QHBoxLayout* layout, const char* name, const char* icon,
                               const QString& toolTip)
    {
        auto* b = new QToolButton(parent);
        b->setObjectName(name);
        b->setFixedSize(23, 23);
        // The icon name is only a file name; "Undo.png" becomes the resource path
        // ":/new/prefix1/Undo.png".
        b->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
        b->setText(QStringLiteral("..."));
        b->setToolTip(toolTip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    }
};
