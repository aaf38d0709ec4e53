/*
 * Builds the widget tree of a fixed-width panel and leaves pointers to its parts in public fields
 * for the code that fills and reads them. setupUi is meant to run once on a panel without a
 * layout: it works from the outer group inwards, gives the widgets Qt parents and ends with
 * retranslateUi, which puts in the texts. The form object owns nothing; the widgets are deleted
 * with the panel, so the pointers must not be used after that. The combo box is left without
 * entries, and the file name and status texts are placeholders.
 */
#pragma once
// The output page's side panel form: the output file with its changed
// mark, the output bit depth and the task's output status.

#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_outputPageSidePanel {
public:
    // The fields are null until setupUi has run. Each name is repeated as the Qt object name, so a
    // rename has to change both if lookups by name are to agree with the field.
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* outputImageGroupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* queuedProcessingWidget = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QLabel* fileNameLabel = nullptr;
    QWidget* bitdepthWidget = nullptr;
    QHBoxLayout* bitdepthLayout = nullptr;
    QLabel* outputImageBitdepthLabel = nullptr;
    QComboBox* outputImageBitdepthCombo = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* statusCaptionLabel = nullptr;
    QLabel* statusLabel = nullptr;

    void setupUi(QWidget* panel)
    {
        // A name the caller has already given the panel is kept, so style rules or lookups tied to
        // it still match.
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("outputPageSidePanel"));
        panel->resize(245, 530);
        // Equal minimum and maximum pin the width at 245, while the 530 passed to resize is just a
        // starting height that a surrounding layout may change.
        panel->setMinimumWidth(245);
        panel->setMaximumWidth(245);
        verticalLayout_2 = new QVBoxLayout(panel);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        // Qt hands a font down to child widgets, so the bold set on the group box for its title
        // would reach the contents too. The normal font on queuedProcessingWidget stops that, and
        // statusLabel takes bold again for itself.
        QFont bold;
        bold.setBold(true);
        QFont normal;
        normal.setBold(false);

        outputImageGroupBox = new QGroupBox(panel);
        outputImageGroupBox->setObjectName(QStringLiteral("outputImageGroupBox"));
        outputImageGroupBox->setFont(bold);
        verticalLayout = new QVBoxLayout(outputImageGroupBox);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(4, 0, 4, 4);

        queuedProcessingWidget = new QWidget(outputImageGroupBox);
        queuedProcessingWidget->setObjectName(QStringLiteral("queuedProcessingWidget"));
        queuedProcessingWidget->setFont(normal);
        queuedProcessingWidget->setMinimumHeight(10);
        verticalLayout_4 = new QVBoxLayout(queuedProcessingWidget);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(4);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);

        fileNameLabel = new QLabel(queuedProcessingWidget);
        fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
        fileNameLabel->setFixedHeight(22);
        fileNameLabel->setFrameShape(QFrame::Panel);
        fileNameLabel->setFrameShadow(QFrame::Sunken);
        verticalLayout_4->addWidget(fileNameLabel);

        bitdepthWidget = new QWidget(queuedProcessingWidget);
        bitdepthWidget->setObjectName(QStringLiteral("bitdepthWidget"));
        bitdepthWidget->setFont(normal);
        bitdepthLayout = new QHBoxLayout(bitdepthWidget);
        bitdepthLayout->setObjectName(QStringLiteral("bitdepthLayout"));
        bitdepthLayout->setSpacing(8);
        bitdepthLayout->setContentsMargins(0, 0, 0, 0);
        outputImageBitdepthLabel = new QLabel(bitdepthWidget);
        outputImageBitdepthLabel->setObjectName(QStringLiteral("outputImageBitdepthLabel"));
        outputImageBitdepthLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        bitdepthLayout->addWidget(outputImageBitdepthLabel);
        outputImageBitdepthCombo = new QComboBox(bitdepthWidget);
        outputImageBitdepthCombo->setObjectName(QStringLiteral("outputImageBitdepthCombo"));
        outputImageBitdepthCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bitdepthLayout->addWidget(outputImageBitdepthCombo);
        verticalLayout_4->addWidget(bitdepthWidget);

        // Created without a parent because it is a nested layout: addLayout below hands it to
        // verticalLayout_4, which then owns it.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(8);
        statusCaptionLabel = new QLabel(queuedProcessingWidget);
        statusCaptionLabel->setObjectName(QStringLiteral("statusCaptionLabel"));
        // Maximum keeps the caption from growing past its size hint, so spare width in the row
        // goes to the status label.
        statusCaptionLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        horizontalLayout->addWidget(statusCaptionLabel);
        statusLabel = new QLabel(queuedProcessingWidget);
        statusLabel->setObjectName(QStringLiteral("statusLabel"));
        statusLabel->setFont(bold);
        statusLabel->setFixedHeight(22);
        // Lets the label fill its background from its palette, so a colour set there shows behind
        // the status text.
        statusLabel->setAutoFillBackground(true);
        statusLabel->setFrameShape(QFrame::Panel);
        statusLabel->setFrameShadow(QFrame::Sunken);
        statusLabel->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(statusLabel);
        verticalLayout_4->addLayout(horizontalLayout);

        verticalLayout->addWidget(queuedProcessingWidget);
        verticalLayout_2->addWidget(outputImageGroupBox);
        // Takes up the spare height and so holds the group at the top of the panel; the layout
        // owns the spacer.
        verticalLayout_2->addItem(new QSpacerItem(20, 171, QSizePolicy::Minimum, QSizePolicy::Expanding));

        retranslateUi(panel);
    }

    // Needs the widgets to exist, so setupUi calls it last. A later call, for instance after a
    // language change, also writes the placeholders back into fileNameLabel and statusLabel, whose
    // current texts must then be set again.
    void retranslateUi(QWidget* panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("outputPageSidePanel", "Form"));
        outputImageGroupBox->setTitle(QCoreApplication::translate("outputPageSidePanel", "Output Image"));
        fileNameLabel->setText(QCoreApplication::translate("outputPageSidePanel", "file name"));
        outputImageBitdepthLabel->setText(QCoreApplication::translate("outputPageSidePanel", "Bitdepth:"));
        statusCaptionLabel->setText(QCoreApplication::translate("outputPageSidePanel", "Status:"));
        statusLabel->setText(QCoreApplication::translate("outputPageSidePanel", "status"));
    }
};
