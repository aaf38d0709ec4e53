/*
 * Fills a dialog with read-only instructions and the buttons that go with them, but connects no
 * signals, so the buttons trigger nothing until the using code connects them. setupUi builds the
 * three pages through one local lambda, with blank titles and empty edits. retranslateUi, called
 * at its end, then sets the titles and takes the page contents from the three static text
 * functions. Repeating retranslateUi is enough to switch the language, since the widgets
 * themselves stay as they are.
 */
#pragma once
// The form of the calibration-target dialog, built in code: three tabs of
// shooting and scanning instructions, a link to the profiling web page, the
// display and save buttons and Close.

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/FlatGroupBox.h"
#include "widgets/LinkLabel.h"

// None of the pointers is set until setupUi runs, which is why retranslateUi must not be called
// first.
class Ui_calibrationTargetDialog {
public:
    QVBoxLayout* verticalLayout;
    QTabWidget* tabs;
    QWidget* digitalCameraTab;
    QPlainTextEdit* digitalCameraProfilingEdit;
    QWidget* flatbedScannerTab;
    QPlainTextEdit* flatbedScannerProfilingEdit;
    QWidget* filmScannerTab;
    QPlainTextEdit* filmScannerProfilingEdit;
    LinkLabel* moreInfoLabel;
    QHBoxLayout* buttonsLayout;
    QPushButton* displayTargetButton;
    QWidget* buttonSeparatorWidget;
    QPushButton* saveTargetButton;
    FlatGroupBox* closeButtonGroupBox;
    QPushButton* closeButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("calibrationTargetDialog");
        dialog->resize(624, 348);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setSpacing(4);
        verticalLayout->setContentsMargins(4, 4, 4, 4);

        tabs = new QTabWidget(dialog);
        tabs->setObjectName("tabs");
        // tab and edit are references to pointer fields, so each call fills in two of them. The
        // first call, for example, sets digitalCameraTab and digitalCameraProfilingEdit and adds
        // page 0. The captured this gives access to tabs, which must already exist.
        auto addTab = [this](const char* tabName, const char* editName, QWidget*& tab, QPlainTextEdit*& edit) {
            tab = new QWidget();
            tab->setObjectName(tabName);
            auto* layout = new QVBoxLayout(tab);
            layout->setContentsMargins(4, 4, 4, 4);
            edit = new QPlainTextEdit(tab);
            edit->setObjectName(editName);
            edit->setReadOnly(true);
            layout->addWidget(edit);
            // The page was created without a parent; adding it hands it over to tabs. The title
            // stays blank until retranslateUi sets it.
            tabs->addTab(tab, QString());
        };
        addTab("digitalCameraTab", "digitalCameraProfilingEdit", digitalCameraTab, digitalCameraProfilingEdit);
        addTab("flatbedScannerTab", "flatbedScannerProfilingEdit", flatbedScannerTab, flatbedScannerProfilingEdit);
        addTab("filmScannerTab", "filmScannerProfilingEdit", filmScannerTab, filmScannerProfilingEdit);
        verticalLayout->addWidget(tabs);

        moreInfoLabel = new LinkLabel(dialog);
        moreInfoLabel->setObjectName("moreInfoLabel");
        // font() and palette() give read-only access to the current settings, so each is copied,
        // changed and set back. The label keeps its font family and size.
        QFont linkFont = moreInfoLabel->font();
        linkFont.setBold(true);
        linkFont.setUnderline(true);
        moreInfoLabel->setFont(linkFont);
        moreInfoLabel->setAlignment(Qt::AlignCenter);
        moreInfoLabel->setCursor(Qt::PointingHandCursor);
        QPalette linkPalette = moreInfoLabel->palette();
        // A palette stores its colours per state. Active and Inactive get the same dark blue, so
        // the text keeps its colour when the window loses focus; the disabled state gets a grey.
        linkPalette.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 128));
        linkPalette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 0, 128));
        linkPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(118, 116, 108));
        moreInfoLabel->setPalette(linkPalette);
        verticalLayout->addWidget(moreInfoLabel);

        // Has no parent until addLayout below, so the widgets in it are given the dialog as parent
        // directly. Equal expanding spacers at both ends centre the buttons.
        buttonsLayout = new QHBoxLayout();
        buttonsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        displayTargetButton = new QPushButton(dialog);
        displayTargetButton->setObjectName("displayTargetButton");
        // The leading colon points into Qt's resource system, so the image must be registered
        // under exactly this path; without it the button would show its text alone.
        displayTargetButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/CalibrationTarget.png")));
        buttonsLayout->addWidget(displayTargetButton);
        // An empty widget with no size set. Its presence gives the row a second layout spacing
        // between the two buttons, which widens the gap.
        buttonSeparatorWidget = new QWidget(dialog);
        buttonSeparatorWidget->setObjectName("buttonSeparatorWidget");
        buttonsLayout->addWidget(buttonSeparatorWidget);
        saveTargetButton = new QPushButton(dialog);
        saveTargetButton->setObjectName("saveTargetButton");
        saveTargetButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/SaveOutputImage.png")));
        buttonsLayout->addWidget(saveTargetButton);
        buttonsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(buttonsLayout);

        closeButtonGroupBox = new FlatGroupBox(dialog);
        closeButtonGroupBox->setObjectName("closeButtonGroupBox");
        auto* closeLayout = new QHBoxLayout(closeButtonGroupBox);
        closeLayout->setContentsMargins(0, 4, 0, 0);
        closeLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        closeButton = new QPushButton(closeButtonGroupBox);
        closeButton->setObjectName("closeButton");
        closeLayout->addWidget(closeButton);
        closeLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(closeButtonGroupBox);

        tabs->setCurrentIndex(0);
        retranslateUi(dialog);
    }

    // The instruction texts, line by line.
    static QString digitalCameraText()
    {
        // The whole text, line breaks included, is one key for the translation lookup, so changing
        // a single character detaches it from its translations. The menu path and F3 are plain
        // words here and in the other two texts; if that command moves, all three need the same
        // edit.
        return tr("To build a device noise profile for a specific shooting mode of your digital camera:\n"
                  "\n"
                  "1) Display on monitor or print out the Calibration Target on a sheet of white matte paper;\n"
                  "2) Set the camera to a specific shooting mode (ISO level, compression, etc.);\n"
                  "3) Set the camera focus on infinity (you have to get an out of focus image);\n"
                  "4) Make sure the Calibration Target fills the whole frame and make a shot;\n"
                  "5) Download this image from the camera and open it in Dovrin;\n"
                  "6) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.");
    }
    static QString flatbedScannerText()
    {
        // Ends with a line break, unlike the other two texts, which gives the edit an empty last
        // line. That break is part of the lookup key as well.
        return tr("To build a device noise profile for a specific scanning mode of your flatbed scanner:\n"
                  "\n"
                  "1) Print out the Calibration Target on a sheet of white matte paper;\n"
                  "2) Set the scanner to a specific mode (resolution, light level, etc.);\n"
                  "3) If possible set the scanner out of focus (an out of focus scan is preferred for profiling);\n"
                  "4) Scan the Calibration Target and open the scan in Dovrin;\n"
                  "5) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.\n");
    }
    static QString filmScannerText()
    {
        // Two devices are involved: steps 2 to 4 concern the camera, 6 and 7 the scanner, with the
        // slide developed in between. The numbers are part of the text, so inserting a step means
        // renumbering by hand.
        return tr("To build a device noise profile for a specific scanning mode of your film scanner:\n"
                  "\n"
                  "1) Print out the Calibration Target on a sheet of white matte paper or open it on the screen;\n"
                  "2) Set your camera to a specific shooting mode (film type, ISO rate, etc.);\n"
                  "3) Set the camera focus on infinity (you have to get an out of focus shot);\n"
                  "4) Make sure the Calibration Target fills the whole frame and make a shot;\n"
                  "5) Develop the slide and put it into the scanner;\n"
                  "6) Set the scanner to a specific mode (resolution, light level, etc.);\n"
                  "7) Scan the slide and open the scan in Dovrin;\n"
                  "8) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.");
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Profiling with Calibration Target"));
        // indexOf finds each page by its widget, so the titles stay right even if the order of the
        // addTab calls changes.
        tabs->setTabText(tabs->indexOf(digitalCameraTab), tr("Digital Camera Profiling"));
        tabs->setTabText(tabs->indexOf(flatbedScannerTab), tr("Flatbed Scanner Profiling"));
        tabs->setTabText(tabs->indexOf(filmScannerTab), tr("Film Scanner Profiling"));
        // setPlainText shows the > and the quotation marks literally. It replaces the whole
        // content, so a repeat call takes the reader back to the top.
        digitalCameraProfilingEdit->setPlainText(digitalCameraText());
        flatbedScannerProfilingEdit->setPlainText(flatbedScannerText());
        filmScannerProfilingEdit->setPlainText(filmScannerText());
        moreInfoLabel->setText(tr("More information about noise profiling at Dovrin webpage"));
        displayTargetButton->setText(tr("Display target..."));
        displayTargetButton->setToolTip(tr("Display Calibration Target to shoot it off screen"));
        saveTargetButton->setText(tr("Save target..."));
        saveTargetButton->setToolTip(
            tr("Save Calibration Target image to hard drive to print out on paper and shoot the hardcopy"));
        closeButton->setText(tr("Close"));
    }

private:
    // Lookup goes by context and source text together, so "Close" here and "Close" under
    // batchProfilerDialog are separate entries and can be translated differently.
    static QString tr(const char* text) { return QCoreApplication::translate("calibrationTargetDialog", text); }
};
