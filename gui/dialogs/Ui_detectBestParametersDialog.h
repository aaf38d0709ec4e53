/*
 * Builds the widget tree of a dialog with a radius slider, bit depth and size choices, a read-only
 * log, a progress bar, a line for the best result and four buttons. setupUi creates the tree from
 * the outside in and finishes with retranslateUi, which fills in the translatable texts. The class
 * connects no signals and holds no logic, so reacting to the buttons, filling the size list and
 * moving the progress bar are left to the code that uses the form, through the public pointers.
 */
#pragma once
// The form of the detect-best dialog, built in code.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/FlatGroupBox.h"
#include "widgets/PreciseSlider.h"

// Holds plain pointers and has no destructor: the widgets and layouts belong to the dialog through
// Qt's parent tree and are deleted with it. The pointers must not be used after the dialog is
// gone.
class Ui_detectBestParametersDialog {
public:
    // The pointers have no initial value. They are valid only after setupUi has run, so nothing,
    // retranslateUi included, may use them earlier.
    QVBoxLayout* dialogLayout;
    QWidget* topWidget;
    QFrame* frame;
    QWidget* settingsWidget;
    QGridLayout* settingsLayout;
    QLabel* radiusLabel;
    PreciseSlider* radiusSlider;
    QLabel* radiusValLabel;
    QWidget* bitdepthWidget;
    QLabel* bitdepthLabel;
    QComboBox* bitdepthCombo;
    QWidget* sizeWidget;
    QLabel* sizeLabel;
    QComboBox* sizeCombo;
    FlatGroupBox* groupBox;
    QPlainTextEdit* logTextEdit;
    QProgressBar* progressBar;
    FlatGroupBox* bestParametersGroupBox;
    QLabel* bestParametersLabel;
    QWidget* bottomWidget;
    QWidget* buttonsWidget;
    QPushButton* startButton;
    QPushButton* stopButton;
    QPushButton* acceptButton;
    QPushButton* cancelButton;
    QWidget* gripWidget;

    // Call once on a dialog that has no layout yet, since a QWidget accepts only one. Widgets are
    // added to their layouts in the order they appear on screen, so moving an addWidget call moves
    // the widget.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("detectBestParametersDialog");
        dialog->resize(426, 349);
        dialogLayout = new QVBoxLayout(dialog);
        // The outer layout adds no margin or spacing of its own; topWidget brings its own 6 px
        // border and the button row sets its margins separately.
        dialogLayout->setContentsMargins(0, 0, 0, 0);
        dialogLayout->setSpacing(0);

        topWidget = new QWidget(dialog);
        topWidget->setObjectName("topWidget");
        auto* topLayout = new QVBoxLayout(topWidget);
        topLayout->setContentsMargins(6, 6, 6, 6);
        frame = new QFrame(topWidget);
        frame->setObjectName("frame");
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(6, 6, 6, 6);

        settingsWidget = new QWidget(frame);
        settingsWidget->setObjectName("settingsWidget");
        // The grid has three columns: label, slider and value. Row 0 uses them one by one, while
        // rows 1 to 3 hold a single widget that spans all three.
        settingsLayout = new QGridLayout(settingsWidget);
        radiusLabel = new QLabel(settingsWidget);
        radiusLabel->setObjectName("radiusLabel");
        radiusLabel->setFixedWidth(50);
        radiusSlider = new PreciseSlider(Qt::Horizontal, settingsWidget);
        radiusSlider->setObjectName("radiusSlider");
        // The range is 0 to 5, so the value is one digit when shown as a whole number.
        // radiusValLabel is only 10 px wide and would cut off longer text.
        radiusSlider->setPreciseMinimum(0);
        radiusSlider->setPreciseMaximum(5);
        radiusSlider->setPageStep(1);
        radiusSlider->setTickPosition(QSlider::TicksBelow);
        radiusSlider->setFixedWidth(110);
        radiusValLabel = new QLabel(settingsWidget);
        radiusValLabel->setObjectName("radiusValLabel");
        radiusValLabel->setFixedWidth(10);
        settingsLayout->addWidget(radiusLabel, 0, 0);
        settingsLayout->addWidget(radiusSlider, 0, 1);
        settingsLayout->addWidget(radiusValLabel, 0, 2);

        // Label and combo box share this parent, so hiding or disabling bitdepthWidget acts on the
        // whole row at once. sizeWidget groups its row in the same way.
        bitdepthWidget = new QWidget(settingsWidget);
        bitdepthWidget->setObjectName("bitdepthWidget");
        auto* bitdepthLayout = new QHBoxLayout(bitdepthWidget);
        bitdepthLabel = new QLabel(bitdepthWidget);
        bitdepthLabel->setObjectName("bitdepthLabel");
        bitdepthLabel->setFixedWidth(50);
        bitdepthCombo = new QComboBox(bitdepthWidget);
        bitdepthCombo->setObjectName("bitdepthCombo");
        // The empty entry is a placeholder. retranslateUi writes its text with setItemText(0,
        // ...), which does nothing when index 0 doesn't exist, so this must stay ahead of that
        // call.
        bitdepthCombo->addItem(QString());
        bitdepthLayout->addWidget(bitdepthLabel);
        bitdepthLayout->addWidget(bitdepthCombo);
        settingsLayout->addWidget(bitdepthWidget, 1, 0, 1, 3);

        sizeWidget = new QWidget(settingsWidget);
        sizeWidget->setObjectName("sizeWidget");
        auto* sizeLayout = new QHBoxLayout(sizeWidget);
        sizeLabel = new QLabel(sizeWidget);
        sizeLabel->setObjectName("sizeLabel");
        sizeLabel->setFixedWidth(50);
        sizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The size list gets no entries here or in retranslateUi, which sets only its tool tip.
        // Until the user of the form adds some, its current index is -1.
        sizeCombo = new QComboBox(sizeWidget);
        sizeCombo->setObjectName("sizeCombo");
        sizeCombo->setMinimumWidth(120);
        sizeLayout->addWidget(sizeLabel);
        sizeLayout->addWidget(sizeCombo);
        settingsLayout->addWidget(sizeWidget, 2, 0, 1, 3);

        groupBox = new FlatGroupBox(settingsWidget);
        groupBox->setObjectName("groupBox");
        // At a fixed height of 3 px this box has no room for content and acts as a thin strip
        // closing the settings block in row 3.
        groupBox->setFixedHeight(3);
        settingsLayout->addWidget(groupBox, 3, 0, 1, 3);
        frameLayout->addWidget(settingsWidget);

        logTextEdit = new QPlainTextEdit(frame);
        logTextEdit->setObjectName("logTextEdit");
        // Read-only stops typing by the user, but text can still be added from code.
        logTextEdit->setReadOnly(true);
        // A scroll bar that is always present keeps the text width constant, so lines don't wrap
        // anew once the log grows past the visible height.
        logTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        logTextEdit->setMinimumHeight(120);
        frameLayout->addWidget(logTextEdit);
        progressBar = new QProgressBar(frame);
        progressBar->setObjectName("progressBar");
        // A new QProgressBar starts below its minimum, in the reset state. Setting 0 makes it
        // start at a real value of its default 0 to 100 range.
        progressBar->setValue(0);
        frameLayout->addWidget(progressBar);
        frameLayout->addSpacing(8);
        bestParametersGroupBox = new FlatGroupBox(frame);
        bestParametersGroupBox->setObjectName("bestParametersGroupBox");
        auto* bestLayout = new QVBoxLayout(bestParametersGroupBox);
        bestLayout->setContentsMargins(0, 6, 0, 0);
        bestParametersLabel = new QLabel(bestParametersGroupBox);
        bestParametersLabel->setObjectName("bestParametersLabel");
        // font() gives the current font, so a changed copy has to be set back for the label to
        // become bold.
        QFont bold = bestParametersLabel->font();
        bold.setBold(true);
        bestParametersLabel->setFont(bold);
        // The label gets no text in this class. The fixed height keeps its sunken panel visible at
        // the same size whether it is empty or filled.
        bestParametersLabel->setFixedHeight(22);
        bestParametersLabel->setFrameShape(QFrame::Panel);
        bestParametersLabel->setFrameShadow(QFrame::Sunken);
        bestLayout->addWidget(bestParametersLabel);
        frameLayout->addWidget(bestParametersGroupBox);
        topLayout->addWidget(frame);
        dialogLayout->addWidget(topWidget);

        bottomWidget = new QWidget(dialog);
        bottomWidget->setObjectName("bottomWidget");
        auto* bottomLayout = new QHBoxLayout(bottomWidget);
        bottomLayout->setContentsMargins(0, 0, 0, 0);
        buttonsWidget = new QWidget(bottomWidget);
        buttonsWidget->setObjectName("buttonsWidget");
        auto* buttonsLayout = new QHBoxLayout(buttonsWidget);
        buttonsLayout->setContentsMargins(16, 0, 0, 6);
        startButton = new QPushButton(buttonsWidget);
        startButton->setObjectName("startButton");
        stopButton = new QPushButton(buttonsWidget);
        stopButton->setObjectName("stopButton");
        acceptButton = new QPushButton(buttonsWidget);
        acceptButton->setObjectName("acceptButton");
        cancelButton = new QPushButton(buttonsWidget);
        cancelButton->setObjectName("cancelButton");
        buttonsLayout->addWidget(startButton);
        buttonsLayout->addWidget(stopButton);
        // The expanding spacer takes up the free width, keeping Start and Stop at the left and
        // Accept and Cancel at the right. The layout owns it.
        buttonsLayout->addItem(new QSpacerItem(133, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonsLayout->addWidget(acceptButton);
        buttonsLayout->addWidget(cancelButton);
        gripWidget = new QWidget(bottomWidget);
        gripWidget->setObjectName("gripWidget");
        // Reserves 16 px at the right end of the bottom row. buttonsLayout has a right margin of
        // 0, so this strip is what keeps Cancel away from the edge.
        gripWidget->setFixedWidth(16);
        bottomLayout->addWidget(buttonsWidget);
        bottomLayout->addWidget(gripWidget);
        dialogLayout->addWidget(bottomWidget);

        // Each call places the second widget right after the first, so the chain must be built
        // from front to back, once the widgets exist.
        QWidget::setTabOrder(radiusSlider, logTextEdit);
        QWidget::setTabOrder(logTextEdit, startButton);
        QWidget::setTabOrder(startButton, stopButton);
        QWidget::setTabOrder(stopButton, acceptButton);
        QWidget::setTabOrder(acceptButton, cancelButton);
        // Runs last because it writes to widgets and to a combo entry created above.
        retranslateUi(dialog);
    }

    // Can be called again after a language change, but it also puts radiusValLabel back to "0".
    // With the slider at 3, for example, the caller must then write the label anew.
    void retranslateUi(QDialog* dialog)
    {
        // The translation context. It must match the context in the translation files, otherwise
        // translate() returns the English source text.
        const char* c = "detectBestParametersDialog";
        dialog->setWindowTitle(QCoreApplication::translate(c, "Optimizing performance settings"));
        radiusLabel->setText(QCoreApplication::translate(c, "Radius:"));
        radiusSlider->setToolTip(QCoreApplication::translate(c, "Temporal filter radius"));
        radiusValLabel->setText(QCoreApplication::translate(c, "0"));
        bitdepthLabel->setText(QCoreApplication::translate(c, "Bitdepth:"));
        bitdepthCombo->setItemText(0, QCoreApplication::translate(c, "8 bits per channel"));
        bitdepthCombo->setToolTip(QCoreApplication::translate(c, "Rendering bitdepth"));
        sizeLabel->setText(QCoreApplication::translate(c, "Size:"));
        sizeCombo->setToolTip(QCoreApplication::translate(c, "Frame size"));
        startButton->setText(QCoreApplication::translate(c, "Start"));
        stopButton->setText(QCoreApplication::translate(c, "Stop"));
        acceptButton->setText(QCoreApplication::translate(c, " Accept best combination "));
        cancelButton->setText(QCoreApplication::translate(c, "Cancel"));
    }
};
