/*
 * Stacks the controls in one column and connects no signals, so starting, stopping and closing are
 * up to the code that uses the form. setupUi creates the widgets in the order in which they are
 * stacked, sets the keyboard order once they all exist and ends with retranslateUi, which fetches
 * the texts through the private tr. Fonts are set on containers and inherited by what lies inside,
 * so the parent given to a new widget decides its looks as well as its ownership.
 */
#pragma once
// The form of the batch profiler, built in code: the source folder, where
// the profiles go, the progress bar, the log and the Start and Stop/Close
// buttons.

#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/DirEdit.h"

// The inner layouts are kept in no field; each belongs to the widget it was constructed on and can
// be reached through that widget's layout().
class Ui_batchProfilerDialog {
public:
    QVBoxLayout* verticalLayout;
    QLabel* descriptionLabel;
    QGroupBox* sourceFolderGroupBox;
    DirEdit* sourceFolderEdit;
    QGroupBox* outputFolderGroupBox;
    QWidget* outputFolderWidget;
    QRadioButton* outputToSourceFolderRB;
    QRadioButton* outputToSpecifiedFolderRB;
    QWidget* outputToSpecifiedFolderWidget;
    DirEdit* outputFolderEdit;
    QProgressBar* profileProgressBar;
    QPlainTextEdit* logTextEdit;
    QWidget* widget_4;
    QPushButton* startButton;
    QPushButton* stopOrCloseButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("batchProfilerDialog");
        dialog->resize(456, 469);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setSpacing(10);
        verticalLayout->setContentsMargins(6, 6, 6, 6);

        descriptionLabel = new QLabel(dialog);
        descriptionLabel->setObjectName("descriptionLabel");
        descriptionLabel->setWordWrap(true);
        verticalLayout->addWidget(descriptionLabel);

        sourceFolderGroupBox = new QGroupBox(dialog);
        sourceFolderGroupBox->setObjectName("sourceFolderGroupBox");
        // A group box draws its title in its own font, so this makes the title bold. Children
        // inherit the font too, which is why the controls inside are set back to normal weight.
        QFont bold = sourceFolderGroupBox->font();
        bold.setBold(true);
        sourceFolderGroupBox->setFont(bold);
        auto* sourceLayout = new QVBoxLayout(sourceFolderGroupBox);
        sourceFolderEdit = new DirEdit(sourceFolderGroupBox);
        sourceFolderEdit->setObjectName("sourceFolderEdit");
        // The edit has already inherited bold from its parent. setBold(false) marks the weight as
        // set explicitly, so the group box no longer decides it.
        QFont normalEdit = sourceFolderEdit->font();
        normalEdit.setBold(false);
        sourceFolderEdit->setFont(normalEdit);
        sourceFolderEdit->setMinimumHeight(20);
        sourceLayout->addWidget(sourceFolderEdit);
        verticalLayout->addWidget(sourceFolderGroupBox);

        outputFolderGroupBox = new QGroupBox(dialog);
        outputFolderGroupBox->setObjectName("outputFolderGroupBox");
        outputFolderGroupBox->setFont(bold);
        auto* outputGroupLayout = new QVBoxLayout(outputFolderGroupBox);
        outputGroupLayout->setContentsMargins(0, 0, 0, 0);
        // Carries the normal weight for everything under it, so the radio buttons and
        // outputFolderEdit need no font of their own.
        outputFolderWidget = new QWidget(outputFolderGroupBox);
        outputFolderWidget->setObjectName("outputFolderWidget");
        QFont normal = outputFolderWidget->font();
        normal.setBold(false);
        outputFolderWidget->setFont(normal);
        auto* outputLayout = new QVBoxLayout(outputFolderWidget);
        outputLayout->setContentsMargins(8, 8, 8, 0);
        outputToSourceFolderRB = new QRadioButton(outputFolderWidget);
        outputToSourceFolderRB->setObjectName("outputToSourceFolderRB");
        // Radio buttons with the same parent exclude each other by default in Qt. Both must stay
        // direct children of outputFolderWidget, or checking one would no longer clear the other.
        outputToSourceFolderRB->setChecked(true);
        outputLayout->addWidget(outputToSourceFolderRB);
        outputToSpecifiedFolderRB = new QRadioButton(outputFolderWidget);
        outputToSpecifiedFolderRB->setObjectName("outputToSpecifiedFolderRB");
        outputLayout->addWidget(outputToSpecifiedFolderRB);
        // Holds the edit and a fixed 10-pixel spacer that indents it below the second radio
        // button, so both can be disabled or hidden with one call.
        outputToSpecifiedFolderWidget = new QWidget(outputFolderWidget);
        outputToSpecifiedFolderWidget->setObjectName("outputToSpecifiedFolderWidget");
        auto* specifiedLayout = new QHBoxLayout(outputToSpecifiedFolderWidget);
        specifiedLayout->setContentsMargins(0, 0, 0, 0);
        specifiedLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
        outputFolderEdit = new DirEdit(outputToSpecifiedFolderWidget);
        outputFolderEdit->setObjectName("outputFolderEdit");
        outputFolderEdit->setMinimumHeight(20);
        specifiedLayout->addWidget(outputFolderEdit);
        outputLayout->addWidget(outputToSpecifiedFolderWidget);
        outputGroupLayout->addWidget(outputFolderWidget);
        verticalLayout->addWidget(outputFolderGroupBox);

        profileProgressBar = new QProgressBar(dialog);
        profileProgressBar->setObjectName("profileProgressBar");
        // The range stays at Qt's default of 0 to 100, so percentages can be passed without a
        // setRange call.
        profileProgressBar->setValue(0);
        profileProgressBar->setTextVisible(false);
        verticalLayout->addWidget(profileProgressBar);

        logTextEdit = new QPlainTextEdit(dialog);
        logTextEdit->setObjectName("logTextEdit");
        logTextEdit->setReadOnly(true);
        // A bar that is always visible keeps the text width constant; otherwise wrapped lines
        // could reflow when the log first outgrows the view.
        logTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        verticalLayout->addWidget(logTextEdit);

        widget_4 = new QWidget(dialog);
        widget_4->setObjectName("widget_4");
        auto* buttonsLayout = new QHBoxLayout(widget_4);
        buttonsLayout->setContentsMargins(0, 0, 0, 0);
        startButton = new QPushButton(widget_4);
        startButton->setObjectName("startButton");
        buttonsLayout->addWidget(startButton);
        buttonsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        stopOrCloseButton = new QPushButton(widget_4);
        stopOrCloseButton->setObjectName("stopOrCloseButton");
        buttonsLayout->addWidget(stopOrCloseButton);
        verticalLayout->addWidget(widget_4);

        // Each call puts its second widget right after its first, so the chain is built front to
        // back and needs all these widgets to exist already.
        QWidget::setTabOrder(sourceFolderEdit, outputToSourceFolderRB);
        QWidget::setTabOrder(outputToSourceFolderRB, outputToSpecifiedFolderRB);
        QWidget::setTabOrder(outputToSpecifiedFolderRB, outputFolderEdit);
        QWidget::setTabOrder(outputFolderEdit, logTextEdit);
        QWidget::setTabOrder(logTextEdit, startButton);
        QWidget::setTabOrder(startButton, stopOrCloseButton);

        retranslateUi(dialog);
    }

    // Each call puts the second button back to "Close", so a caller that gave it another label
    // must set that label again afterwards.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Batch Profiler"));
        // Adjacent literals join with nothing between them, so the space after "Select" has to
        // stay. The joined text is also the key for the translation lookup, and rewording it
        // detaches it from existing translations.
        descriptionLabel->setText(
            tr("Batch Profiler creates device noise profiles using shots or scans of the Calibration Target. Select "
               "the folder where shots or scans are stored and specify the folder to save the resulting profiles."));
        sourceFolderGroupBox->setTitle(tr("Folder with Calibration Target images"));
        sourceFolderGroupBox->setToolTip(
            tr("Folder (and all its subfolders) that contains the Calibration Target images to be used for profiling"));
        sourceFolderEdit->setToolTip(tr("Folder with photos or scans of the Calibration Target"));
        outputFolderGroupBox->setTitle(tr("Save profiles to"));
        outputToSourceFolderRB->setText(tr("Folder of Calibration Target images"));
        outputToSourceFolderRB->setToolTip(
            tr("Save each profile beside the Calibration Target image used to build this profile"));
        outputToSpecifiedFolderRB->setText(tr("Specified folder"));
        outputToSpecifiedFolderRB->setToolTip(tr("Save profiles in specified folder and its subfolders\n(reproduce "
                                                 "the folder structure of the Calibration Target images)"));
        outputFolderEdit->setToolTip(tr("Folder where Dovrin will save the device noise profiles built using the "
                                        "images of the Calibration Target"));
        startButton->setText(tr("Start"));
        startButton->setToolTip(tr("Start building profiles"));
        stopOrCloseButton->setText(tr("Close"));
        stopOrCloseButton->setToolTip(tr("Close Batch Profiler"));
    }

private:
    // The class is not a QObject and inherits no tr, so this one supplies the context, which must
    // match the translation files. When no entry is found, translate returns the source text.
    static QString tr(const char* text) { return QCoreApplication::translate("batchProfilerDialog", text); }
};
